/*
 * Finds a WAVE file's format and samples by walking its chunks from byte 12, and leaves clip.data
 * pointing into the caller's bytes, which must outlive the clip.
 */
#include "wave.h"

#include <cstring>

namespace tabrino {

namespace {

std::uint32_t Le32(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t Le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

}  // namespace

bool ParseWave(const std::uint8_t* bytes, std::size_t size, WaveClip& clip) {
    if (bytes == nullptr || size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 ||
        std::memcmp(bytes + 8, "WAVE", 4) != 0) {
        return false;
    }
    bool haveFormat = false, haveData = false;
    std::size_t at = 12;
    while (at + 8 <= size && !(haveFormat && haveData)) {
        const std::uint32_t length = Le32(bytes + at + 4);
        const std::uint8_t* body = bytes + at + 8;
        // The loop condition keeps at + 8 within size, so this subtraction cannot wrap, as at + 8
        // + length might where size_t has 32 bits.
        if (length > size - at - 8) return false;
        if (std::memcmp(bytes + at, "fmt ", 4) == 0 && length >= 16) {
            clip.formatTag = Le16(body);
            clip.channels = Le16(body + 2);
            clip.samplesPerSecond = Le32(body + 4);
            clip.bytesPerSecond = Le32(body + 8);
            clip.blockAlign = Le16(body + 12);
            clip.bitsPerSample = Le16(body + 14);
            haveFormat = true;
        } else if (std::memcmp(bytes + at, "data", 4) == 0) {
            clip.data = body;
            clip.dataSize = length;
            haveData = true;
        }
        // A chunk of 5 bytes moves at by 8 + 5 + 1 = 14; the pad byte is not counted in its
        // length.
        at += 8 + length + (length & 1);  // chunks are word-aligned
    }
    return haveFormat && haveData && clip.channels > 0 && clip.blockAlign > 0;
}

}  // namespace tabrino
