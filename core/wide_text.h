// Where the program's text meets Windows' own (UTF-16), on Windows only.
// Schedules, labels and every text the program shows are GBK byte strings
// (code page 936, whatever the system's code page is: the table and its
// neighbours rely on those bytes); paths are UTF-8 byte strings, so that a
// folder may be named with any character. Both turn into UTF-16 here and
// nowhere else, for the wide functions of Windows.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tabrino {

// A zero-terminated UTF-16 text. (A vector rather than std::wstring, which
// would pull the whole wide-string library into the release.)
class WideText {
public:
    WideText() : chars_(1, L'\0') {}
    // The first length characters of chars (all of them up to a zero when
    // length is npos).
    WideText(const wchar_t* chars, std::size_t length = std::string::npos);
    const wchar_t* c_str() const { return chars_.data(); }
    // Writable, for the calls that want it so (the text stays as long).
    wchar_t* data() { return chars_.data(); }
    std::size_t size() const { return chars_.size() - 1; }
    bool empty() const { return size() == 0; }

private:
    std::vector<wchar_t> chars_;
};

// The code page of the program's text, named outright: the system's own
// (CP_ACP) may be any other.
constexpr unsigned kTextCodePage = 936;

// Between a code page and UTF-16. strict: false for bytes the code page
// does not have (to UTF-16) or a character it lacks (from UTF-16; no best
// fit, no default character); else such are replaced.
bool ToWideText(unsigned codePage, bool strict, const std::string& in, WideText& out);
bool FromWideText(unsigned codePage, bool strict, const WideText& in, std::string& out);

// GBK text for Windows.
WideText Wide(const std::string& text);
// Text from Windows as GBK; false when a character has no place in GBK
// (an emoji, say): nothing is ever turned into a question mark.
bool Narrow(const WideText& wide, std::string& text);
// Text from Windows that is only shown again (a "?" for what GBK lacks).
std::string NarrowShown(const WideText& wide);

// A path for Windows, and a path from Windows.
WideText WidePath(const std::string& path);
std::string PathFromWide(const WideText& wide);
// A path as GBK text, to be shown ("?" for what GBK lacks).
std::string PathShown(const std::string& path);

}  // namespace tabrino
