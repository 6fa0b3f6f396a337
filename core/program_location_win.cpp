#include <windows.h>

#include <vector>

#include "product.h"
#include "program_location.h"
#include "wide_text.h"

namespace tabrino {

std::string ProgramDirectory() {
    std::vector<wchar_t> buf(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return std::string();
        if (n < buf.size()) {
            // In UTF-8 a backslash is never part of another character.
            return DirectoryOfPath(PathFromWide(WideText(buf.data(), n)), IsUtf8PathLeadByte);
        }
        buf.resize(buf.size() * 2);  // long path: try again with room for it
    }
}

std::string TablePath(const std::string& programDirectory) {
    return programDirectory + "\\" + kTableFileName;
}

}  // namespace tabrino
