#include "shortcut_writer.h"

#include <windows.h>

#include <ole2.h>
#include <oleauto.h>

#include <vector>

#include "ole_session.h"
#include "program_location.h"
#include "unique_handle_win.h"
#include "wide_text.h"

namespace tabrino {
namespace {

bool ContainsLnk(const std::string& link) {
    // Adding 4 to i, rather than subtracting it from the unsigned size, keeps names shorter than
    // four characters out of the loop.
    for (std::size_t i = 0; i + 4 <= link.size(); ++i) {
        bool match = true;
        for (std::size_t k = 0; k < 4 && match; ++k) {
            char c = link[i + k];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            match = c == ".lnk"[k];
        }
        if (match) return true;
    }
    return false;
}

// The member id of name on the object's type information, bound as the call
// kind flags says (INVOKE_FUNC or INVOKE_PROPERTYPUT).
bool BindName(IDispatch* object, const char* name, WORD flags, MEMBERID& member) {
    ComPtr<ITypeInfo> info;
    ComPtr<ITypeComp> comp;
    if (FAILED(object->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.put())) || !info ||
        FAILED(info->GetTypeComp(comp.put())) || !comp) {
        return false;
    }
    WideText wide = WidePath(name);  // an ASCII name
    const ULONG hash = LHashValOfNameSys(SYS_WIN32, LOCALE_USER_DEFAULT, wide.data());
    ComPtr<ITypeInfo> bound;
    DESCKIND kind = DESCKIND_NONE;
    BINDPTR ptr = {};
    // Bind also succeeds when the name is unknown; kind then stays DESCKIND_NONE and the default
    // case below reports failure.
    if (FAILED(comp->Bind(wide.data(), hash, flags, bound.put(), &kind, &ptr))) return false;
    switch (kind) {
    case DESCKIND_FUNCDESC:
        // The id is copied before the description is released, and the release goes through the
        // type information that Bind returned, which owns the description.
        member = ptr.lpfuncdesc->memid;
        bound->ReleaseFuncDesc(ptr.lpfuncdesc);
        return true;
    case DESCKIND_VARDESC:
        member = ptr.lpvardesc->memid;
        bound->ReleaseVarDesc(ptr.lpvardesc);
        return true;
    case DESCKIND_TYPECOMP:
        if (ptr.lptcomp) ptr.lptcomp->Release();
        return false;
    default:
        return false;
    }
}

// A method call with at most one argument; result may be null.
bool Call(IDispatch* object, const char* name, VARIANT* argument, VARIANT* result) {
    MEMBERID member = 0;
    if (!BindName(object, name, INVOKE_FUNC, member)) return false;
    DISPPARAMS params = {argument, nullptr, argument ? 1u : 0u, 0};
    return SUCCEEDED(object->Invoke(member, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                                    result, nullptr, nullptr));
}

bool Put(IDispatch* object, const char* name, VARIANT& value) {
    MEMBERID member = 0;
    if (!BindName(object, name, INVOKE_PROPERTYPUT, member)) return false;
    // Invoke expects the new value of a property as an argument named DISPID_PROPERTYPUT; a plain
    // positional argument is not enough.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params = {&value, &named, 1, 1};
    return SUCCEEDED(object->Invoke(member, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT,
                                    &params, nullptr, nullptr, nullptr));
}

// A text argument (a BSTR).
class TextArgument {
public:
    explicit TextArgument(const WideText& text) {
        V_VT(value_.get()) = VT_BSTR;
        V_BSTR(value_.get()) = SysAllocString(text.c_str());
    }
    VARIANT& get() { return *value_.get(); }

private:
    UniqueVariant value_;
};

bool PutText(IDispatch* object, const char* name, const WideText& text) {
    TextArgument argument(text);
    return Put(object, name, argument.get());
}

// The running WshShell object from the type library wshom.ocx.
ComPtr<IDispatch> CreateShellObject() {
    ComPtr<ITypeLib> library;
    if (FAILED(LoadTypeLib(L"wshom.ocx", library.put())) || !library) return {};
    // FindName takes a writable buffer, so the name is an array and not a literal. On entry count
    // is the room for matches, on return the number found, so 0 means the library has no such
    // name.
    wchar_t name[] = L"WshShell";
    ITypeInfo* found = nullptr;
    MEMBERID member = 0;
    USHORT count = 1;
    if (FAILED(library->FindName(name, 0, &found, &member, &count)) || count != 1) return {};
    const ComPtr<ITypeInfo> info(found);
    ComPtr<IUnknown> object;
    // The type information creates the object itself, so no class id needs to be written here.
    // OleRun then makes sure it is running before its IDispatch is asked for.
    if (!info || FAILED(info->CreateInstance(nullptr, IID_IUnknown, object.put_void())) ||
        !object || FAILED(OleRun(object.get()))) {
        return {};
    }
    ComPtr<IDispatch> dispatch;
    if (FAILED(object->QueryInterface(IID_IDispatch, dispatch.put_void()))) return {};
    return dispatch;
}

}  // namespace

bool PathExists(const std::string& path) {
    WIN32_FIND_DATAW data;
    // The search finds files and folders alike, but a path ending in a backslash finds nothing.
    const HANDLE find = FindFirstFileW(WidePath(path).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return false;
    FindClose(find);
    return true;
}

bool WriteShortcut(const Shortcut& s) {
    std::string link = s.link;
    if (!ContainsLnk(link)) link += ".lnk";
    if (PathExists(link)) DeleteFileW(WidePath(link).c_str());
    std::string workingDirectory;
    if (!ShortcutWorkingDirectory(s.target, workingDirectory, IsUtf8PathLeadByte)) {
        return false;
    }

    BeginOle();
    ComPtr<IDispatch> shortcut;
    {
        const ComPtr<IDispatch> shell = CreateShellObject();
        if (!shell) return false;
        TextArgument path(WidePath(link));
        UniqueVariant result;
        if (!Call(shell.get(), "CreateShortcut", &path.get(), result.get()) ||
            V_VT(result.get()) != VT_DISPATCH || V_DISPATCH(result.get()) == nullptr) {
            return false;
        }
        V_DISPATCH(result.get())->AddRef();
        shortcut.reset(V_DISPATCH(result.get()));
    }  // the shell object is released here

    if (!PutText(shortcut.get(), "TargetPath", WidePath(s.target))) return false;
    PutText(shortcut.get(), "WorkingDirectory", WidePath(workingDirectory));
    PutText(shortcut.get(), "IconLocation", WidePath(s.icon.empty() ? s.target + ",0" : s.icon));
    UniqueVariant style;
    V_VT(style.get()) = VT_I4;
    V_I4(style.get()) = s.windowStyle;
    Put(shortcut.get(), "WindowStyle", *style.get());
    PutText(shortcut.get(), "Description", Wide(s.description));
    PutText(shortcut.get(), "Arguments", WidePath(s.arguments));
    // Some shells' objects do not implement the hotkey; that is no failure.
    // None is none: an empty one takes away what the file had.
    PutText(shortcut.get(), "Hotkey", Wide(s.hotkey));
    // Written only when the shell says it saved it and the file is there (a
    // folder gone or read-only refuses the save).
    return Call(shortcut.get(), "Save", nullptr, nullptr) && PathExists(link);
}

}  // namespace tabrino
