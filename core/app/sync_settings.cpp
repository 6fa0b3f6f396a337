#include "sync_settings.h"

#include "http_client.h"

namespace tabrino {
std::vector<std::string> TextLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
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
    const std::size_t slash = tablePath.find_last_of("/\\");
    return (slash == std::string::npos ? std::string() : tablePath.substr(0, slash + 1)) +
           "Tabrino.ini";
}

SyncSettings ReadSyncSettings(const std::string& iniText) {
    SyncSettings s;
    bool inSync = false;
    for (std::string line : TextLines(iniText)) {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        if (!line.empty() && line[0] == '[') {
            inSync = line == "[sync]";
            continue;
        }
        const std::size_t eq = line.find('=');
        if (!inSync || eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        if (key == "url") s.url = line.substr(eq + 1);
        if (key == "user") s.user = line.substr(eq + 1);
    }
    return s;
}

std::string WithSyncSettings(const std::string& iniText, const SyncSettings& settings) {
    std::string kept;
    bool inSync = false;
    for (const std::string& line : TextLines(iniText)) {
        if (!line.empty() && line[0] == '[') inSync = line == "[sync]";
        if (!inSync && !line.empty()) kept += line + "\r\n";
    }
    if (settings.url.empty()) return kept;
    // A line end typed into a field would start a line of its own.
    const auto oneLine = [](std::string v) {
        for (char& c : v) {
            if (c == '\r' || c == '\n') c = ' ';
        }
        return v;
    };
    return kept + "[sync]\r\nurl=" + oneLine(settings.url) + "\r\nuser=" + oneLine(settings.user) +
           "\r\n";
}

std::string SyncPasswordTarget(const std::string& url, const std::string& user) {
    sync::Url where;
    sync::ParseUrl(url, where);
    return "Tabrino sync " + user + "@" + where.host;
}

}  // namespace tabrino
