#include "schedule.h"

#include <cstdint>

#include "crypto.h"

namespace tabrino {

std::string NewScheduleUid() {
    // A random (version 4) UUID: unique without asking anyone, and what
    // calendar programs expect a UID to look like.
    std::uint8_t b[16];
    if (!crypto::RandomBytes(b, sizeof b)) return std::string();
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
    static const char kHex[] = "0123456789abcdef";
    std::string uid;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) uid += '-';
        uid += kHex[b[i] >> 4];
        uid += kHex[b[i] & 15];
    }
    return uid;
}

}  // namespace tabrino
