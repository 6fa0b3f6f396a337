// The key that brings the window back from anywhere: Ctrl+A unless the user
// chose another, or none, with 设置热键…; kept in Tabrino.ini's [hotkey] as
// text ("Ctrl+A", "Ctrl+Alt+F5", "none").
#pragma once

#include <string>

namespace tabrino {

// The modifier bits, as the system's hotkey control gives them.
enum : unsigned { kHotkeyShift = 1, kHotkeyCtrl = 2, kHotkeyAlt = 4 };

struct HotkeyChoice {
    unsigned key = 'A';  // a virtual-key code; 0 for no hotkey
    unsigned modifiers = kHotkeyCtrl;
    bool operator==(const HotkeyChoice& o) const {
        return key == o.key && modifiers == o.modifiers;
    }
};

// "Ctrl+A", "Ctrl+Alt+F5", "Shift+#186" for a key without a name of its
// own; "none" for no hotkey.
std::string FormatHotkey(const HotkeyChoice& choice);
// Reads what FormatHotkey writes; false for anything else.
bool ParseHotkey(const std::string& text, HotkeyChoice& choice);

// The choice as the shell's shortcut files take a hotkey ("Ctrl+Alt+T",
// "Alt+F5"): empty for none, and for a key the shell has no name for.
std::string ShortcutHotkey(const HotkeyChoice& choice);

// The choice kept in the settings file's text: Ctrl+A when there is none or
// it does not read.
HotkeyChoice HotkeyFromSettings(const std::string& iniText);
// The file's text with the choice kept, and with the hotkey another program
// held told (told: the text of the one last told, or empty).
std::string WithHotkey(const std::string& iniText, const HotkeyChoice& choice,
                       const std::string& told);
// The hotkey last said to be held by another program, so that it is said
// once, not at every start.
std::string HotkeyToldBusy(const std::string& iniText);

}  // namespace tabrino
