#include "hotkey_choice.h"

#include <map>

#include "sync_settings.h"

namespace tabrino {
namespace {

constexpr unsigned kF1 = 0x70, kF24 = 0x87;

struct Modifier {
    unsigned bit;
    const char* word;
};
// The order here is the order FormatHotkey writes; ParseHotkey takes the words in any order.
const Modifier kModifiers[] = {{kHotkeyCtrl, "Ctrl"}, {kHotkeyAlt, "Alt"}, {kHotkeyShift, "Shift"}};

}  // namespace

std::string FormatHotkey(const HotkeyChoice& choice) {
    if (choice.key == 0) return "none";
    std::string out;
    for (const Modifier& m : kModifiers) {
        if (choice.modifiers & m.bit) out += std::string(m.word) + "+";
    }
    const unsigned k = choice.key;
    if ((k >= 'A' && k <= 'Z') || (k >= '0' && k <= '9')) {
        out += static_cast<char>(k);
    } else if (k >= kF1 && k <= kF24) {
        out += "F" + std::to_string(k - kF1 + 1);
    } else {
        out += "#" + std::to_string(k);
    }
    return out;
}

std::string ShortcutHotkey(const HotkeyChoice& choice) {
    const std::string text = FormatHotkey(choice);
    return choice.key == 0 || text.find('#') != std::string::npos ? std::string() : text;
}

bool ParseHotkey(const std::string& text, HotkeyChoice& choice) {
    if (text == "none") {
        choice = HotkeyChoice{0, 0};
        return true;
    }
    HotkeyChoice c{0, 0};
    std::size_t at = 0;
    for (;;) {
        const std::size_t plus = text.find('+', at);
        // What follows the last '+' is the key: "Ctrl+Alt+F5" uses up Ctrl and Alt and leaves
        // "F5".
        if (plus == std::string::npos) break;
        const std::string word = text.substr(at, plus - at);
        bool known = false;
        for (const Modifier& m : kModifiers) {
            // The bit test refuses a word given twice, such as "Ctrl+Ctrl+A".
            if (word == m.word && !(c.modifiers & m.bit)) {
                c.modifiers |= m.bit;
                known = true;
            }
        }
        if (!known) return false;
        at = plus + 1;
    }
    const std::string key = text.substr(at);
    const auto number = [](const std::string& digits, unsigned& out) {
        // At most three digits keeps the value to 999, so the sum cannot overflow; leading zeros
        // pass, and "F05" reads as F5.
        if (digits.empty() || digits.size() > 3) return false;
        out = 0;
        for (const char d : digits) {
            if (d < '0' || d > '9') return false;
            out = out * 10 + static_cast<unsigned>(d - '0');
        }
        return true;
    };
    unsigned n = 0;
    if (key.size() == 1 && ((key[0] >= 'A' && key[0] <= 'Z') || (key[0] >= '0' && key[0] <= '9'))) {
        c.key = static_cast<unsigned char>(key[0]);
    } else if (key.size() >= 2 && key[0] == 'F' && number(key.substr(1), n) && n >= 1 && n <= 24) {
        c.key = kF1 + n - 1;
    } else if (key.size() >= 2 && key[0] == '#' && number(key.substr(1), n) && n >= 1 && n <= 254) {
        c.key = n;
    } else {
        return false;
    }
    // Written only once everything has been read, so a refused text leaves the caller's choice as
    // it was.
    choice = c;
    return true;
}

HotkeyChoice HotkeyFromSettings(const std::string& iniText) {
    const std::map<std::string, std::string> section = ReadSection(iniText, "hotkey");
    const auto key = section.find("key");
    HotkeyChoice choice;
    if (key != section.end() && ParseHotkey(key->second, choice)) return choice;
    return HotkeyChoice();
}

std::string HotkeyToldBusy(const std::string& iniText) {
    const std::map<std::string, std::string> section = ReadSection(iniText, "hotkey");
    const auto told = section.find("busy-told");
    return told == section.end() ? std::string() : told->second;
}

std::string WithHotkey(const std::string& iniText, const HotkeyChoice& choice,
                       const std::string& told) {
    std::vector<std::pair<std::string, std::string>> entries = {{"key", FormatHotkey(choice)}};
    // The section is replaced whole, so an empty told also drops a busy-told entry kept earlier.
    if (!told.empty()) entries.push_back({"busy-told", told});
    return WithSection(iniText, "hotkey", entries);
}

}  // namespace tabrino
