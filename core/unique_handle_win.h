// One move-only owner for every kind of Windows handle: the handle type, its
// "none" value and how it is closed are the traits; each kind is a typedef.
// Windows-only; portable headers never include it.
#pragma once

#include <windows.h>

#include <bcrypt.h>
#include <mmsystem.h>
#include <oleauto.h>
#include <unknwn.h>

#include <utility>

namespace tabrino {

template <typename Traits>
class UniqueAny {
public:
    using Type = typename Traits::Type;

    UniqueAny() = default;
    explicit UniqueAny(Type value) : value_(value) {}
    ~UniqueAny() { reset(); }
    UniqueAny(UniqueAny&& other) noexcept : value_(other.release()) {}
    UniqueAny& operator=(UniqueAny&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueAny(const UniqueAny&) = delete;
    UniqueAny& operator=(const UniqueAny&) = delete;

    Type get() const { return value_; }
    explicit operator bool() const { return value_ != Traits::Invalid(); }
    Type release() { return std::exchange(value_, Traits::Invalid()); }
    void reset(Type value = Traits::Invalid()) {
        Type old = std::exchange(value_, value);
        if (old != Traits::Invalid()) Traits::Close(old);
    }
    // For APIs that hand a new handle out through a pointer.
    Type* put() {
        reset();
        return &value_;
    }

private:
    Type value_ = Traits::Invalid();
};

#define TABRINO_HANDLE_TRAITS(Name, HandleType, InvalidValue, CloseCall) \
    struct Name##Traits {                                                \
        using Type = HandleType;                                         \
        static Type Invalid() { return InvalidValue; }                   \
        static void Close(Type h) { CloseCall; }                         \
    };                                                                   \
    using Name = UniqueAny<Name##Traits>

TABRINO_HANDLE_TRAITS(UniqueFile, HANDLE, INVALID_HANDLE_VALUE, ::CloseHandle(h));
TABRINO_HANDLE_TRAITS(UniqueHandle, HANDLE, nullptr, ::CloseHandle(h));
TABRINO_HANDLE_TRAITS(UniqueWindow, HWND, nullptr, ::DestroyWindow(h));
TABRINO_HANDLE_TRAITS(UniqueIcon, HICON, nullptr, ::DestroyIcon(h));
TABRINO_HANDLE_TRAITS(UniqueMenu, HMENU, nullptr, ::DestroyMenu(h));
TABRINO_HANDLE_TRAITS(UniqueGdiObject, HGDIOBJ, nullptr, ::DeleteObject(h));
TABRINO_HANDLE_TRAITS(UniqueRegion, HRGN, nullptr, ::DeleteObject(h));
TABRINO_HANDLE_TRAITS(UniqueBitmap, HBITMAP, nullptr, ::DeleteObject(h));
TABRINO_HANDLE_TRAITS(UniqueDc, HDC, nullptr, ::DeleteDC(h));
TABRINO_HANDLE_TRAITS(UniqueRegKey, HKEY, nullptr, ::RegCloseKey(h));
TABRINO_HANDLE_TRAITS(UniqueHGlobal, HGLOBAL, nullptr, ::GlobalFree(h));
TABRINO_HANDLE_TRAITS(UniqueAlgorithm, BCRYPT_ALG_HANDLE, nullptr,
                      ::BCryptCloseAlgorithmProvider(h, 0));
TABRINO_HANDLE_TRAITS(UniqueCngKey, BCRYPT_KEY_HANDLE, nullptr, ::BCryptDestroyKey(h));
TABRINO_HANDLE_TRAITS(UniqueCngHash, BCRYPT_HASH_HANDLE, nullptr, ::BCryptDestroyHash(h));
TABRINO_HANDLE_TRAITS(UniqueWaveOut, HWAVEOUT, nullptr, ::waveOutClose(h));
TABRINO_HANDLE_TRAITS(UniqueBstr, BSTR, nullptr, ::SysFreeString(h));

#undef TABRINO_HANDLE_TRAITS

// A COM interface pointer, released once.
template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    explicit ComPtr(T* p) : p_(p) {}
    ~ComPtr() { reset(); }
    ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other) reset(std::exchange(other.p_, nullptr));
        return *this;
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    void reset(T* p = nullptr) {
        if (T* old = std::exchange(p_, p)) old->Release();
    }
    T** put() {
        reset();
        return &p_;
    }
    void** put_void() { return reinterpret_cast<void**>(put()); }

private:
    T* p_ = nullptr;
};

// A VARIANT, cleared once.
class UniqueVariant {
public:
    UniqueVariant() { ::VariantInit(&v_); }
    ~UniqueVariant() { ::VariantClear(&v_); }
    UniqueVariant(const UniqueVariant&) = delete;
    UniqueVariant& operator=(const UniqueVariant&) = delete;
    VARIANT* get() { return &v_; }
    const VARIANT& operator*() const { return v_; }

private:
    VARIANT v_;
};

// The device context of BeginPaint, ended once.
class PaintDc {
public:
    explicit PaintDc(HWND hwnd) : hwnd_(hwnd), dc_(::BeginPaint(hwnd, &ps_)) {}
    ~PaintDc() { ::EndPaint(hwnd_, &ps_); }
    PaintDc(const PaintDc&) = delete;
    PaintDc& operator=(const PaintDc&) = delete;
    HDC get() const { return dc_; }

private:
    HWND hwnd_;
    PAINTSTRUCT ps_ = {};
    HDC dc_;
};

// A window's (or, for null, the screen's) device context from GetDC.
class WindowDc {
public:
    explicit WindowDc(HWND hwnd) : hwnd_(hwnd), dc_(::GetDC(hwnd)) {}
    ~WindowDc() {
        if (dc_ != nullptr) ::ReleaseDC(hwnd_, dc_);
    }
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;
    HDC get() const { return dc_; }

private:
    HWND hwnd_;
    HDC dc_;
};

// A GDI object selected into a device context for a scope; the object that
// was selected before goes back in at its end, so neither is deleted while
// selected.
class SelectedObject {
public:
    SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), old_(::SelectObject(dc, object)) {}
    ~SelectedObject() {
        if (old_ != nullptr && old_ != HGDI_ERROR) ::SelectObject(dc_, old_);
    }
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;

private:
    HDC dc_;
    HGDIOBJ old_;
};

}  // namespace tabrino
