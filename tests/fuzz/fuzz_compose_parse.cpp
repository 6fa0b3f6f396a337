// Compose followed by parse: for every date and time in range, the text the
// main window composes (the date box's date and a typed time of day) and the
// one the companion and "remind me later" compose read back as that time.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "time_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tabrino;
    if (size < 8) return 0;
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | data[i];
    const std::int64_t span = DateTime::kMaxSeconds - DateTime::kMinSeconds + 1;
    const DateTime t =
        DateTime::FromSeconds(DateTime::kMinSeconds + static_cast<std::int64_t>(v % span));
    // The default typed form, 9时5分: the seconds are the appended 00.
    const std::string typed = std::to_string(t.Hour()) + "时" + std::to_string(t.Minute()) + "分";
    const DateTime minute = DateTime::FromSeconds(t.Seconds() - t.Second());
    if (!(ParseTimeText(ComposeTimeText(t, typed)) == minute)) std::abort();
    if (!(ParseTimeText(TimeTextAt(t)) == t)) std::abort();
    if (!(ParseTimeText(FormatDateTime(t)) == t)) std::abort();
    // The rest of the input as a typed time of day: never unsafe.
    ParseTimeText(
        ComposeTimeText(t, std::string(reinterpret_cast<const char*>(data) + 8, size - 8)));
    return 0;
}
