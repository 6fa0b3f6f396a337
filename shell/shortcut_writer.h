// Writes a shortcut (.lnk) file through the Windows Script Host shell object,
// every call and property by name through IDispatch. Needs COM on the
// calling thread; the objects live only within the call.
#pragma once

#include <string>

namespace tabrino {

// Paths and arguments are UTF-8, the description and hotkey GBK text.
struct Shortcut {
    std::string link;  // ".lnk" is added when it has none
    std::string target;
    std::string arguments;
    std::string icon;  // empty: target + ",0"
    int windowStyle = 1;
    std::string description;
    std::string hotkey;
};

// Whether path names something that is there, a file or a folder.
bool PathExists(const std::string& path);

// True when the shortcut is written: its object made, its target set, and
// saved as the shell says and the file shows. An old file of the same name
// is deleted first, whatever follows.
bool WriteShortcut(const Shortcut& shortcut);

}  // namespace tabrino
