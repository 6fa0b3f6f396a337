// Byte-string helpers for the code page of the program's text (GBK, code
// page 936): a byte from 0x81 to 0xFE begins a two-byte character (0x80 and
// 0xFF stand alone), and no helper here ever splits one. Used by the time
// text, the table and the path helpers alike.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tabrino {

// Whether b begins a two-byte character of code page 936.
inline bool IsLeadByte936(unsigned char b) {
    return b >= 0x81 && b <= 0xFE;
}

// The byte length of the character starting at text[i] (1 or 2); a lead byte
// at the very end counts as 1.
inline std::size_t CharLength(const std::string& text, std::size_t i) {
    return (IsLeadByte936(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) ? 2 : 1;
}

// The byte offset of the first occurrence of needle in text that begins on a
// character boundary, or std::string::npos.
std::size_t FindOnCharBoundary(const std::string& text, const std::string& needle);

// value cut to at most width bytes without splitting a two-byte character.
std::string CutToWidth(const std::string& value, std::size_t width);

// The parts of text between each `by` and the next (as many as there are
// separators, plus one). by is an ASCII character below 0x40, which is never
// the second byte of a two-byte character, so no character is split.
std::vector<std::string> Split(const std::string& text, char by);

}  // namespace tabrino
