// The parts of a RIFF/WAVE file a player needs: its PCM format and where its
// sample data lies.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tabrino {

struct WaveClip {
    std::uint16_t formatTag = 0;
    std::uint16_t channels = 0;
    std::uint32_t samplesPerSecond = 0;
    std::uint32_t bytesPerSecond = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
    const std::uint8_t* data = nullptr;  // the data chunk's samples, inside the file's bytes
    std::size_t dataSize = 0;
};

// False when bytes are not a RIFF/WAVE file with a format and a data chunk
// that lie within it.
bool ParseWave(const std::uint8_t* bytes, std::size_t size, WaveClip& clip);

}  // namespace tabrino
