#include "sync_settings.h"

#include "http_client.h"

namespace tabrino {
std::vector<std::string> TextLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    // A final line end adds no empty line, but empty lines in between are kept: "a\r\n\r\nb" gives
    // "a", "" and "b".
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

std::string SettingsPathBeside(const std::string& tablePath) {
    // Takes either kind of slash; a path without one gives the bare file name.
    const std::size_t slash = tablePath.find_last_of("/\\");
    return (slash == std::string::npos ? std::string() : tablePath.substr(0, slash + 1)) +
           "Tabrino.ini";
}

std::map<std::string, std::string> ReadSection(const std::string& iniText,
                                               const std::string& name) {
    std::map<std::string, std::string> out;
    bool inside = false;
    for (std::string line : TextLines(iniText)) {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        if (!line.empty() && line[0] == '[') {
            // The name must match exactly, including case; any other bracketed line ends the
            // section.
            inside = line == "[" + name + "]";
            continue;
        }
        const std::size_t eq = line.find('=');
        // Splits at the first '=', so a value may contain more of them, and emplace keeps the
        // first of two entries with the same key.
        if (inside && eq != std::string::npos) out.emplace(line.substr(0, eq), line.substr(eq + 1));
    }
    return out;
}

std::string WithSection(const std::string& iniText, const std::string& name,
                        const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string kept;
    bool inside = false;
    for (const std::string& line : TextLines(iniText)) {
        if (!line.empty() && line[0] == '[') inside = line == "[" + name + "]";
        // Drops the old section with its heading, and blank lines everywhere; the new section then
        // goes at the end, whatever its place was.
        if (!inside && !line.empty()) kept += line + "\r\n";
    }
    // No entries means the section is removed, without leaving an empty heading.
    if (entries.empty()) return kept;
    // A line end typed into a field would start a line of its own.
    const auto oneLine = [](std::string v) {
        for (char& c : v) {
            if (c == '\r' || c == '\n') c = ' ';
        }
        return v;
    };
    kept += "[" + name + "]\r\n";
    for (const auto& [key, value] : entries) kept += key + "=" + oneLine(value) + "\r\n";
    return kept;
}

std::string SyncSectionOf(const std::string& tablePath) {
    const std::size_t slash = tablePath.find_last_of("/\\");
    std::string name = slash == std::string::npos ? tablePath : tablePath.substr(slash + 1);
    // File names are told apart as Windows does, whatever the case.
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c == '\r' || c == '\n') c = ' ';
    }
    return name == "date.edb" ? "sync" : "sync " + name;
}

SyncSettings ReadSyncSettings(const std::string& iniText, const std::string& tablePath) {
    const std::map<std::string, std::string> section =
        ReadSection(iniText, SyncSectionOf(tablePath));
    SyncSettings s;
    const auto url = section.find("url");
    const auto user = section.find("user");
    if (url != section.end()) s.url = url->second;
    if (user != section.end()) s.user = user->second;
    return s;
}

std::string WithSyncSettings(const std::string& iniText, const std::string& tablePath,
                             const SyncSettings& settings) {
    const std::string name = SyncSectionOf(tablePath);
    if (settings.url.empty()) return WithSection(iniText, name, {});
    return WithSection(iniText, name, {{"url", settings.url}, {"user", settings.user}});
}

std::string SyncPasswordTarget(const std::string& url, const std::string& user) {
    sync::Url where;
    sync::ParseUrl(url, where);
    // Of the address only the host goes into the name, so a different path on the same host leads
    // to the same entry for a user.
    return "Tabrino sync " + user + "@" + where.host;
}

}  // namespace tabrino
