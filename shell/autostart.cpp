#include "autostart.h"

#include <windows.h>

#include <shlobj.h>

#include "registry_text.h"
#include "shortcut_writer.h"
#include "wide_text.h"

namespace tabrino {
namespace {

constexpr char kUserShellFolders[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
constexpr char kShortcutName[] = "Tabrino.lnk";

// Whether the system's ANSI code page holds every character of path.
bool FitsSystemCodePage(const WideText& path) {
    std::string bytes;
    return FromWideText(CP_ACP, true, path, bytes);
}

// The program's path as the shortcut names it. Some shells keep a link's
// path in the system's code page only (Wine's does); a folder named outside
// it is then named by its short form, which is ASCII, when the volume has
// one. Windows itself reads either.
std::string ShortcutTargetFor(const std::string& target) {
    const WideText wide = WidePath(target);
    if (FitsSystemCodePage(wide)) return target;
    wchar_t shortPath[MAX_PATH] = L"";
    const DWORD n = GetShortPathNameW(wide.c_str(), shortPath, MAX_PATH);
    if (n == 0 || n >= MAX_PATH || !FitsSystemCodePage(WideText(shortPath))) return target;
    return PathFromWide(WideText(shortPath));
}

}  // namespace

std::string StartupFolderPath() {
    LPITEMIDLIST items = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_STARTUP, &items)) || items == nullptr) {
        return std::string();
    }
    wchar_t path[MAX_PATH] = L"";
    const BOOL ok = SHGetPathFromIDListW(items, path);
    CoTaskMemFree(items);
    if (!ok || path[0] == L'\0') return std::string();
    return PathFromWide(WideText(path)) + "\\";
}

std::string StartupFolderFromSettings() {
    const std::string raw = RegistryText(HKEY_CURRENT_USER, kUserShellFolders, "Startup");
    if (raw.empty()) return std::string();
    wchar_t path[MAX_PATH] = L"";
    const DWORD length = ExpandEnvironmentStringsW(WidePath(raw).c_str(), path, MAX_PATH);
    if (length == 0 || length > MAX_PATH) return std::string();
    std::string folder = PathFromWide(WideText(path));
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

AutostartResult ToggleAutostart(bool checked, const std::string& programDirectory,
                                const std::string& hotkey) {
    if (!checked) {
        DeleteFileW(WidePath(AutostartShortcut()).c_str());
        return AutostartResult::kOff;
    }
    const std::string target = AutostartTarget(programDirectory);
    if (!PathExists(target)) return AutostartResult::kNotNamedTabrino;
    Shortcut s;
    s.link = AutostartShortcut();
    s.target = ShortcutTargetFor(target);
    s.windowStyle = 7;  // minimised: a start at login goes straight to the tray
    s.description = "Morvane博客出品";
    // The shell claims a shortcut's hotkey at login for the program it
    // starts: the one chosen in 设置热键…, none for 无.
    s.hotkey = hotkey;
    return WriteShortcut(s) ? AutostartResult::kOn : AutostartResult::kNotWritten;
}

}  // namespace tabrino
