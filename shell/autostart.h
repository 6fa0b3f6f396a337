// Start at login: a shortcut "Tabrino.lnk" in the user's Startup folder that
// starts Tabrino.exe from the program's directory, minimised. Its presence is
// the whole setting.
#pragma once

#include <string>

namespace tabrino {

// The user's Startup folder followed by "\", or the empty text when it cannot
// be found (the shortcut then lands in the current directory).
std::string StartupFolderPath();
// The same folder as the shell's settings hold it (a moved or redirected
// folder included), read without loading the shell; the empty text when the
// settings do not give an absolute place.
std::string StartupFolderFromSettings();
std::string AutostartShortcut();
std::string AutostartTarget(const std::string& programDirectory);

// Whether the shortcut is there (a file or a folder of its name). Asked at
// every start before the window shows, so it asks the settings first and
// loads the shell only when they say nothing.
bool AutostartPresent();
// The same asked of the shell, where ToggleAutostart writes and deletes the
// shortcut; asked once the window is drawn, which has the last word.
bool AutostartPresentAsShellSays();

// What became of the start-at-login setting.
enum class AutostartResult {
    kOff,              // the shortcut is gone
    kOn,               // the shortcut is written
    kNotNamedTabrino,  // the program file is not Tabrino.exe: nothing written
    kNotWritten,       // the shortcut could not be written
};

// The click on the start-at-login box, with the box's new state: cleared,
// the shortcut is deleted; ticked, it is written, with hotkey as the
// shell's hotkey text ("Ctrl+Alt+T"; empty for none).
AutostartResult ToggleAutostart(bool checked, const std::string& programDirectory,
                                const std::string& hotkey);

}  // namespace tabrino
