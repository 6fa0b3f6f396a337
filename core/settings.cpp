/*
 * Cuts the directory out of a path, builds the table's path and supplies its password.
 */
#include "settings.h"

#include <cstdlib>

#include "time_text.h"

namespace tabrino {

std::string DirectoryOfPath(const std::string& path) {
    std::size_t last = std::string::npos;
    for (std::size_t i = 0; i < path.size(); i += CharLength(path, i)) {
        if (path[i] == '\\') last = i;
    }
    // The separator itself is dropped: "C:\a\b.exe" gives "C:\a", while "b.exe" gives the empty
    // text.
    return last == std::string::npos ? std::string() : path.substr(0, last);
}

const std::string& TablePassword() {
    static const std::string password = [] {
        const char* value = std::getenv("TABRINO_TABLE_PASSWORD");
        return std::string(value != nullptr ? value : "4096130");
    }();
    return password;
}

std::string TablePath(const std::string& programDirectory) {
    return programDirectory + "\\Date.Edb";
}

}  // namespace tabrino
