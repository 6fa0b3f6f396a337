/*
 * Cuts Windows paths at their backslashes byte by byte, stepping over two-byte characters by the
 * caller's lead-byte rule, because in code page 936 a second byte can itself be 0x5C and a plain
 * search would cut that character in half.
 */
#include "program_location.h"

#include <vector>

namespace tabrino {

std::string DirectoryOfPath(const std::string& path, LeadByteRule isLeadByte) {
    std::size_t last = std::string::npos;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '\\') {
            last = i;
        } else if (isLeadByte(static_cast<unsigned char>(path[i])) && i + 1 < path.size()) {
            ++i;  // the second byte, whatever it is
        }
    }
    return last == std::string::npos ? std::string() : path.substr(0, last);
}

bool ShortcutWorkingDirectory(const std::string& target, std::string& out,
                              LeadByteRule isLeadByte) {
    std::vector<std::string> pieces(1);
    for (std::size_t i = 0; i < target.size();) {
        const std::size_t n =
            isLeadByte(static_cast<unsigned char>(target[i])) && i + 1 < target.size() ? 2 : 1;
        if (target[i] == '\\') {
            if (i + 1 < target.size()) pieces.emplace_back();
        } else {
            pieces.back().append(target, i, n);
        }
        i += n;
    }
    if (pieces.size() < 2) return false;
    out.clear();
    for (std::size_t k = 0; k + 1 < pieces.size(); ++k) out += pieces[k] + "\\";
    return true;
}

}  // namespace tabrino
