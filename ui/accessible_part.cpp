#include "accessible_part.h"

#include <commctrl.h>
#include <oleacc.h>
#include <oleauto.h>

#include "late_function_win.h"
#include "ole_session.h"
#include "wide_text.h"

namespace tabrino {
namespace {

// Written out: the import library's symbol is not there for every toolchain.
const IID kIAccessible = {
    0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

bool IsSelf(const VARIANT& child) {
    return child.vt == VT_I4 && child.lVal == CHILDID_SELF;
}

// The system's client object for the window with the part's role and
// action; everything else is the system's answer. A window without children
// of its own, so only CHILDID_SELF is answered differently.
class PartObject final : public IAccessible {
public:
    PartObject(HWND hwnd, IAccessible* system, const AccessiblePart& part)
        : hwnd_(hwnd), system_(system), part_(part) {}
    PartObject(const PartObject&) = delete;
    PartObject& operator=(const PartObject&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) ||
            IsEqualIID(iid, kIAccessible)) {
            *out = static_cast<IAccessible*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&refs_); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG left = InterlockedDecrement(&refs_);
        if (left == 0) delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        return system_->GetTypeInfoCount(count);
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT n, LCID lcid, ITypeInfo** info) override {
        return system_->GetTypeInfo(n, lcid, info);
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid,
                                            DISPID* ids) override {
        return system_->GetIDsOfNames(iid, names, count, lcid, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags,
                                     DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                                     UINT* bad) override {
        return system_->Invoke(id, iid, lcid, flags, params, result, exception, bad);
    }

    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
        return system_->get_accParent(parent);
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
        return system_->get_accChildCount(count);
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
        return system_->get_accChild(child, out);
    }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
        if (!IsSelf(child) || part_.name == nullptr) return system_->get_accName(child, name);
        if (name == nullptr) return E_POINTER;
        *name = SysAllocString(Wide(part_.name).c_str());
        return *name != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
        return system_->get_accValue(child, value);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) override {
        return system_->get_accDescription(child, text);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
        if (!IsSelf(child) || part_.role == 0) return system_->get_accRole(child, role);
        if (role == nullptr) return E_POINTER;
        role->vt = VT_I4;
        role->lVal = part_.role;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
        const HRESULT hr = system_->get_accState(child, state);
        if (SUCCEEDED(hr) && IsSelf(child) && state->vt == VT_I4 &&
            part_.role == ROLE_SYSTEM_LINK) {
            state->lVal |= STATE_SYSTEM_LINKED;
        }
        return hr;
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
        return system_->get_accHelp(child, help);
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) override {
        return system_->get_accHelpTopic(file, child, topic);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* keys) override {
        return system_->get_accKeyboardShortcut(child, keys);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
        return system_->get_accFocus(focus);
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
        return system_->get_accSelection(selection);
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
        if (!IsSelf(child) || part_.action == nullptr) {
            return system_->get_accDefaultAction(child, action);
        }
        if (action == nullptr) return E_POINTER;
        *action = SysAllocString(Wide(part_.action).c_str());
        return *action != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override {
        return system_->accSelect(flags, child);
    }
    HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height,
                                          VARIANT child) override {
        return system_->accLocation(left, top, width, height, child);
    }
    HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override {
        return system_->accNavigate(direction, start, end);
    }
    HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* child) override {
        return system_->accHitTest(x, y, child);
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
        if (!IsSelf(child) || part_.action == nullptr) return system_->accDoDefaultAction(child);
        // Carried out by the window's own thread, as a click would be.
        return PostMessageW(hwnd_, BM_CLICK, 0, 0) ? S_OK : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override {
        return system_->put_accName(child, name);
    }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
        return system_->put_accValue(child, value);
    }

private:
    ~PartObject() { system_->Release(); }

    LONG refs_ = 1;
    HWND hwnd_;
    IAccessible* system_;
    AccessiblePart part_;
};

}  // namespace

LRESULT AnswerAccessibleObject(HWND hwnd, WPARAM wp, LPARAM lp, const AccessiblePart& part) {
    if (static_cast<LONG>(lp) != OBJID_CLIENT) return 0;
    // oleacc is loaded only when a screen reader (or another reader of
    // windows) first asks.
    static const auto standard = LateFunction<decltype(CreateStdAccessibleObject)>(
        "oleacc.dll", "CreateStdAccessibleObject");
    static const auto answer =
        LateFunction<decltype(LresultFromObject)>("oleacc.dll", "LresultFromObject");
    if (standard == nullptr || answer == nullptr) return 0;
    IAccessible* system = nullptr;
    if (FAILED(standard(hwnd, OBJID_CLIENT, kIAccessible, reinterpret_cast<void**>(&system))) ||
        system == nullptr) {
        return 0;
    }
    // Out of memory ends the program here as everywhere in it.
    PartObject* object = new PartObject(hwnd, system, part);
    // The answer holds its own reference; ours goes.
    BeginOle();
    const LRESULT result = answer(kIAccessible, wp, object);
    object->Release();
    return result > 0 ? result : 0;
}

namespace {

LRESULT CALLBACK NamedProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id,
                           DWORD_PTR name) noexcept {
    if (msg == WM_GETOBJECT) {
        const LRESULT object =
            AnswerAccessibleObject(hwnd, wp, lp, {0, nullptr, reinterpret_cast<const char*>(name)});
        if (object != 0) return object;
    } else if (msg == WM_NCDESTROY) {
        RemoveWindowSubclass(hwnd, NamedProc, id);
    }
    return DefSubclassProc(hwnd, msg, wp, lp);
}

}  // namespace

void NameForReaders(HWND control, const char* name) {
    if (control != nullptr) {
        SetWindowSubclass(control, NamedProc, 0x4E414D45 /* "NAME" */,
                          reinterpret_cast<DWORD_PTR>(name));
    }
}

}  // namespace tabrino
