/*
 * Starting at login rests on one shortcut in the user's Startup folder: its presence is the state,
 * writing it turns the start on and deleting it turns it off.
 */
#include "autostart.h"

#include <windows.h>

#include <shlobj.h>

#include "main_window.h"
#include "shortcut_writer.h"

namespace tabrino {
// Gives an empty string on failure, otherwise the folder with a trailing backslash, so that a bare
// file name can be appended.
std::string StartupFolderPath() {
    LPITEMIDLIST items = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_STARTUP, &items)) || items == nullptr) {
        return std::string();
    }
    char path[MAX_PATH] = "";
    const BOOL ok = SHGetPathFromIDListA(items, path);
    // The shell allocated the list for the caller, so it is freed before either return below.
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

bool ToggleAutostart(bool checked, const std::string& programDirectory) {
    if (!checked) {
        DeleteFileA(AutostartShortcut().c_str());
        return false;
    }
    const std::string target = AutostartTarget(programDirectory);
    // The shortcut points at a fixed file name, so a renamed program is refused before anything is
    // written.
    if (!PathExists(target)) {
        ShowBox("请将本程序名称改为\"Tabrino\"，不然无法设置开机启动。", "提示",
                MB_ICONINFORMATION);
        return false;
    }
    Shortcut s;
    s.link = AutostartShortcut();
    s.target = target;
    s.windowStyle = 7;  // minimised: a start at login goes straight to the tray
    s.description = "Morvane博客出品";
    s.hotkey = "Ctrl+A";
    // A box left ticked over a shortcut that is not there would lie.
    return WriteShortcut(s);
}

}  // namespace tabrino
