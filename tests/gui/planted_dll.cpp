// A DLL that somebody left beside the program under a system DLL's name:
// loaded, it leaves a mark beside itself (its own path with ".loaded").
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        char path[MAX_PATH];
        const DWORD n = GetModuleFileNameA(self, path, MAX_PATH - 8);
        if (n > 0 && n < MAX_PATH - 8) {
            lstrcatA(path, ".loaded");
            const HANDLE mark = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                            FILE_ATTRIBUTE_NORMAL, nullptr);
            if (mark != INVALID_HANDLE_VALUE) CloseHandle(mark);
        }
    }
    return TRUE;
}
