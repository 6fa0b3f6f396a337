#include "program_location.h"

#include "code_page.h"
#include "product.h"

namespace tabrino {

std::string DirectoryOfPath(const std::string& path) {
    std::size_t last = std::string::npos;
    for (std::size_t i = 0; i < path.size(); i += CharLength(path, i)) {
        if (path[i] == '\\') last = i;
    }
    return last == std::string::npos ? std::string() : path.substr(0, last);
}

std::string TablePath(const std::string& programDirectory) {
    return programDirectory + "\\" + kTableFileName;
}

}  // namespace tabrino
