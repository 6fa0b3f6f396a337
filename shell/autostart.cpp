#include "autostart.h"

#include <windows.h>

#include <shlobj.h>

#include "shortcut_writer.h"

namespace tabrino {

std::string StartupFolderPath() {
    LPITEMIDLIST items = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_STARTUP, &items)) || items == nullptr) {
        return std::string();
    }
    char path[MAX_PATH] = "";
    const BOOL ok = SHGetPathFromIDListA(items, path);
    CoTaskMemFree(items);
    if (!ok || path[0] == '\0') return std::string();
    return std::string(path) + "\\";
}

std::string AutostartShortcut() {
    return StartupFolderPath() + "Tabrino.lnk";
}

std::string AutostartTarget(const std::string& programDirectory) {
    return programDirectory + "\\Tabrino.exe";
}

bool AutostartPresent() {
    return PathExists(AutostartShortcut());
}

AutostartResult ToggleAutostart(bool checked, const std::string& programDirectory) {
    if (!checked) {
        DeleteFileA(AutostartShortcut().c_str());
        return AutostartResult::kOff;
    }
    const std::string target = AutostartTarget(programDirectory);
    if (!PathExists(target)) return AutostartResult::kNotNamedTabrino;
    Shortcut s;
    s.link = AutostartShortcut();
    s.target = target;
    s.windowStyle = 7;  // minimised: a start at login goes straight to the tray
    s.description = "Morvane博客出品";
    s.hotkey = "Ctrl+A";
    return WriteShortcut(s) ? AutostartResult::kOn : AutostartResult::kNotWritten;
}

}  // namespace tabrino
