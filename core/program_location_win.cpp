#include <windows.h>

#include <vector>

#include "product.h"
#include "program_location.h"

namespace tabrino {

std::string ProgramDirectory() {
    std::vector<char> buf(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameA(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return std::string();
        if (n < buf.size()) {
            // The path is in the system's code page, so its lead bytes are
            // the system's to say.
            return DirectoryOfPath(std::string(buf.data(), n),
                                   [](unsigned char b) { return IsDBCSLeadByte(b) != FALSE; });
        }
        buf.resize(buf.size() * 2);  // long path: try again with room for it
    }
}

std::string TablePath(const std::string& programDirectory) {
    return programDirectory + "\\" + kTableFileName;
}

}  // namespace tabrino
