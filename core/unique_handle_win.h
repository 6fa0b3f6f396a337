// One move-only owner for every kind of Windows handle: the handle type, its
// "none" value and how it is closed are the traits; each kind is a typedef.
// Windows-only; portable headers never include it.
#pragma once

#include <windows.h>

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

#undef TABRINO_HANDLE_TRAITS

}  // namespace tabrino
