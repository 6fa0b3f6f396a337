#include <windows.h>

#include <vector>

#include "program_location.h"

namespace tabrino {

std::string ProgramDirectory() {
    std::vector<char> buf(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameA(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return std::string();
        if (n < buf.size()) return DirectoryOfPath(std::string(buf.data(), n));
        buf.resize(buf.size() * 2);  // long path: try again with room for it
    }
}

}  // namespace tabrino
