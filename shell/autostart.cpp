#include "autostart.h"

#include <windows.h>

#include <shlobj.h>

#include "registry_text.h"
#include "shortcut_writer.h"

namespace tabrino {
namespace {

constexpr char kUserShellFolders[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
constexpr char kShortcutName[] = "Tabrino.lnk";

}  // namespace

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

std::string StartupFolderFromSettings() {
    const std::string raw = RegistryText(HKEY_CURRENT_USER, kUserShellFolders, "Startup");
    if (raw.empty()) return std::string();
    char path[MAX_PATH] = "";
    const DWORD length = ExpandEnvironmentStringsA(raw.c_str(), path, MAX_PATH);
    if (length == 0 || length > MAX_PATH) return std::string();
    std::string folder(path);
    while (!folder.empty() && folder.back() == '\\') folder.pop_back();
    // Only a whole place: a drive's ("C:\...") or a share's ("\\server\...").
    const bool drive = folder.size() > 2 && folder[1] == ':' && folder[2] == '\\';
    const bool share = folder.size() > 2 && folder[0] == '\\' && folder[1] == '\\';
    if (!drive && !share) return std::string();
    return folder + "\\";
}

std::string AutostartShortcut() {
    return StartupFolderPath() + kShortcutName;
}

std::string AutostartTarget(const std::string& programDirectory) {
    return programDirectory + "\\Tabrino.exe";
}

bool AutostartPresent() {
    const std::string folder = StartupFolderFromSettings();
    return PathExists(folder.empty() ? AutostartShortcut() : folder + kShortcutName);
}

bool AutostartPresentAsShellSays() {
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
