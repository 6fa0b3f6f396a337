// Tabrino.ini beside the table, shared by the window and the companion: the
// sync's settings ([sync] url= and user=, one section per table) and the
// window's hotkey ([hotkey]); each writer changes its own section and keeps
// every other line. The password is never here: the system's credential
// store holds it under SyncPasswordTarget.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tabrino {

struct SyncSettings {
    std::string url, user;
};

// Each line of a text without its line end (LF or CR LF).
std::vector<std::string> TextLines(const std::string& text);

// A section [name] of the file's text, key -> value (the first of each key).
std::map<std::string, std::string> ReadSection(const std::string& iniText, const std::string& name);
// The text with the section [name] set to entries, in their order (taken
// out when there are none), every other line kept; lines end in CR LF.
std::string WithSection(const std::string& iniText, const std::string& name,
                        const std::vector<std::pair<std::string, std::string>>& entries);

// Tabrino.ini in the folder of the table at tablePath.
std::string SettingsPathBeside(const std::string& tablePath);

// The section that holds the sync settings of the table at tablePath:
// [sync] for the program's own Date.Edb, [sync NAME] for a table of
// another file name (in lower case), so that two tables in one folder
// never share a calendar.
std::string SyncSectionOf(const std::string& tablePath);
// That table's sync section of the file's text (empty fields when there is
// none).
SyncSettings ReadSyncSettings(const std::string& iniText, const std::string& tablePath);
// The file's text with that section set to settings (taken out when its
// url is empty), every other line kept; lines end in CR LF.
std::string WithSyncSettings(const std::string& iniText, const std::string& tablePath,
                             const SyncSettings& settings);

// The name the password of user at url's server is kept under in the
// credential store: "Tabrino sync USER@HOST" (host in lower case).
std::string SyncPasswordTarget(const std::string& url, const std::string& user);

}  // namespace tabrino
