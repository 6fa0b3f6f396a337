// Any bytes as a time text: the parser never fails unsafely, and whatever it
// reads as a time is written back by the date formatting and read the same.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "time_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tabrino;
    const std::string text(reinterpret_cast<const char*>(data), size);
    FoldFullWidth(text);
    const DateTime t = ParseTimeText(text);
    if (t < EarliestDateTime()) std::abort();
    if (!(t == EarliestDateTime()) && !(ParseTimeText(FormatDateTime(t)) == t)) std::abort();
    return 0;
}
