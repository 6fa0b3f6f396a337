#include "text_codec.h"

#include "code_page.h"

namespace tabrino {

std::string TableToUtf8OrQuestionMarks(const std::string& in) {
    std::string out;
    if (TableToUtf8(in, out)) return out;
    // Character by character: whole characters where they convert.
    out.clear();
    for (std::size_t i = 0; i < in.size();) {
        const std::size_t n = CharLength(in, i);
        std::string piece;
        out += TableToUtf8(in.substr(i, n), piece) ? piece : "?";
        i += n;
    }
    return out;
}

}  // namespace tabrino
