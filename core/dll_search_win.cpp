#include <windows.h>

#include <delayimp.h>

#include "dll_search.h"
#include "late_function_win.h"

#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

namespace {

// The DLLs the program loads at their first call, by the runtime's delay-load
// helper, which would otherwise ask for them by bare name.
FARPROC WINAPI LoadDelayedFromTheSystemFolder(unsigned notify, PDelayLoadInfo info) {
    if (notify != dliNotePreLoadLibrary || info == nullptr || info->szDll == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(tabrino::LoadSystemLibrary(info->szDll));
}

}  // namespace

// The delay-load helper's notification hook, looked up by this name.
extern "C" {
PfnDliHook __pfnDliNotifyHook2 = LoadDelayedFromTheSystemFolder;
}

namespace tabrino {

HMODULE LoadSystemLibrary(const char* dll) {
    // Wide: the system folder's name may hold any character. The DLL's own
    // name is ASCII.
    wchar_t path[MAX_PATH + 64];
    const UINT n = GetSystemDirectoryW(path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return nullptr;
    UINT at = n;
    path[at++] = L'\\';
    for (const char* c = dll; *c != '\0' && at + 1 < sizeof path / sizeof path[0]; ++c) {
        path[at++] = static_cast<wchar_t>(*c);
    }
    path[at] = L'\0';
    const HMODULE loaded = GetModuleHandleW(path);
    return loaded != nullptr ? loaded
                             : LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

void LoadDllsFromTheSystemFolderOnly() {
    // Windows 8 and later, and 7 with its update: resolved by name, since a
    // system without it has to start all the same.
    const auto setDefault =
        LateFunction<BOOL WINAPI(DWORD)>("kernel32.dll", "SetDefaultDllDirectories");
    if (setDefault == nullptr || !setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) {
        // At least the current folder goes out of the search.
        SetDllDirectoryW(L"");
    }
    // Keeps the hook above in the program: the helper finds it by name only.
    static volatile PfnDliHook keep = __pfnDliNotifyHook2;
    (void)keep;
}

}  // namespace tabrino
