#include <unistd.h>

#include <climits>

#include "product.h"
#include "program_location.h"

namespace tabrino {

// Used by the native build only (tools and tests); the program itself is
// Windows code, where the separator is "\".
std::string ProgramDirectory() {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return std::string();
    const std::string path(buf, static_cast<std::size_t>(n));
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string TablePath(const std::string& programDirectory) {
    return (programDirectory.empty() ? std::string(".") : programDirectory) + "/" + kTableFileName;
}

}  // namespace tabrino
