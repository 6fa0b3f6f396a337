// The generated pictures and chime, read back: what the pop-up and the
// window expect of them.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdint>
#include <string>
#include <vector>

#include "test_support.h"
#include "wave.h"

namespace tabrino {
namespace {

std::vector<std::uint8_t> Resource(const std::string& name) {
    return test::ReadAll(std::string(TABRINO_RESOURCE_DIR) + "/generated/" + name);
}

// Puts four bytes together, lowest first: 22 27 00 00 in hex is 0x2722, or 10018. The top byte is
// widened before its shift because a byte of 128 or more would not fit a signed int there. The
// caller makes sure that at + 3 lies within b.
std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
           (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::uint16_t Le16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

// The cut of a rounded corner, row by row from the outer edge: 4, 2, 1 and 1 pixels, mirrored left
// to right and top to bottom. In row 0 that is x 0 to 3 and 254 to 257.
bool IsCorner(int x, int y) {
    const int w = 258, h = 159;
    auto edge = [&](int row, int width) { return y == row && (x < width || x >= w - width); };
    return edge(0, 4) || edge(h - 1, 4) || edge(1, 2) || edge(h - 2, 2) || edge(2, 1) ||
           edge(3, 1) || edge(h - 4, 1) || edge(h - 3, 1);
}

struct Bmp {
    int width = 0, height = 0, bits = 0;
    std::uint32_t compression = 0;
    std::vector<std::uint32_t> palette;  // 0x00RRGGBB
    std::vector<std::uint8_t> bytes;     // the file
    std::vector<std::uint8_t> indices;   // the pixels, top-down, row after row
    std::uint32_t Pixel(int x, int y) const {
        return palette.at(indices.at(static_cast<std::size_t>(y * width + x)));
    }
};

// The rows of an uncompressed or BI_RLE8 8-bit picture, as a reader of the
// format (not our writer) sees them: every code must stay inside the picture.
bool DecodeRows(Bmp& b, std::size_t at) {
    b.indices.assign(static_cast<std::size_t>(b.width * b.height), 0);
    auto put = [&b](int x, int bottomUpY, std::uint8_t v) {
        if (x >= b.width || bottomUpY >= b.height) return false;
        b.indices[static_cast<std::size_t>((b.height - 1 - bottomUpY) * b.width + x)] = v;
        return true;
    };
    if (b.compression == 0) {
        const int stride = ((b.width * b.bits + 31) / 32) * 4;
        for (int y = 0; y < b.height; ++y) {
            for (int x = 0; x < b.width; ++x) {
                const std::size_t i = at + static_cast<std::size_t>(y * stride + x);
                if (i >= b.bytes.size() || !put(x, y, b.bytes[i])) return false;
            }
        }
        return true;
    }
    int x = 0, y = 0;
    while (at + 1 < b.bytes.size()) {
        const std::uint8_t n = b.bytes[at], v = b.bytes[at + 1];
        at += 2;
        if (n > 0) {
            for (int i = 0; i < n; ++i) {
                if (!put(x++, y, v)) return false;
            }
        } else if (v == 0) {  // end of line
            x = 0;
            ++y;
        } else if (v == 1) {  // end of bitmap
            return true;
        } else if (v == 2) {  // a move: our pictures have none
            return false;
        } else {  // absolute run, padded to a word
            for (int i = 0; i < v; ++i) {
                if (at >= b.bytes.size() || !put(x++, y, b.bytes[at++])) return false;
            }
            at += v & 1;
        }
    }
    return false;  // no end of bitmap
}

Bmp ReadBmp(const std::string& name) {
    Bmp b;
    b.bytes = Resource(name);
    EXPECT_GE(b.bytes.size(), 54u) << name;
    if (b.bytes.size() < 54) return b;
    EXPECT_EQ(b.bytes[0], 'B');
    EXPECT_EQ(b.bytes[1], 'M');
    EXPECT_EQ(Le32(b.bytes, 2), b.bytes.size()) << name;
    b.width = static_cast<int>(Le32(b.bytes, 18));
    b.height = static_cast<int>(Le32(b.bytes, 22));
    b.bits = Le16(b.bytes, 28);
    b.compression = Le32(b.bytes, 30);
    EXPECT_TRUE(b.compression == 0 || (b.compression == 1 && b.bits == 8))
        << name << ": uncompressed or BI_RLE8";
    std::uint32_t colours = Le32(b.bytes, 46);
    if (colours == 0) colours = 256;
    for (std::uint32_t i = 0; i < colours; ++i) {
        const std::size_t at = 54 + i * 4;
        b.palette.push_back((b.bytes[at + 2] << 16) | (b.bytes[at + 1] << 8) | b.bytes[at]);
    }
    if (b.compression == 1) {
        EXPECT_EQ(Le32(b.bytes, 34), b.bytes.size() - Le32(b.bytes, 10)) << name << ": coded size";
    }
    EXPECT_TRUE(DecodeRows(b, Le32(b.bytes, 10))) << name << ": rows";
    return b;
}

TEST(ResourcesTest, PopupBackgroundIsAnEightBitPictureWithMagentaCorners) {
    const Bmp b = ReadBmp("popup_background.bmp");
    EXPECT_EQ(b.width, 258);
    EXPECT_EQ(b.height, 159);
    EXPECT_EQ(b.bits, 8);
    EXPECT_LE(b.palette.size(), 256u);
    // Run-length coded: its large even areas would cost the program some
    // 40 KB as plain rows.
    EXPECT_EQ(b.compression, 1u);
    EXPECT_LT(b.bytes.size(), 8u * 1024);
    int magenta = 0;
    for (int y = 0; y < b.height; ++y) {
        for (int x = 0; x < b.width; ++x) {
            const bool isMagenta = b.Pixel(x, y) == 0xFF00FF;
            magenta += isMagenta;
            EXPECT_EQ(isMagenta, IsCorner(x, y)) << x << "," << y;
        }
    }
    EXPECT_EQ(magenta, 32);
    EXPECT_EQ(b.Pixel(100, 80), 0xB6E6F2u) << "the light cyan body";
}

TEST(ResourcesTest, CloseButtonPicturesDifferInBrightness) {
    auto brightness = [](const Bmp& b) {
        const std::uint32_t p = b.Pixel(3, 9);  // red, beside the cross
        return ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
    };
    const Bmp normal = ReadBmp("close_normal.bmp");
    const Bmp hover = ReadBmp("close_hover.bmp");
    const Bmp pressed = ReadBmp("close_pressed.bmp");
    for (const Bmp* b : {&normal, &hover, &pressed}) {
        EXPECT_EQ(b->width, 18);
        EXPECT_EQ(b->height, 18);
        EXPECT_EQ(b->bits, 8);
        EXPECT_EQ(b->Pixel(9, 9), 0xFFFFFFu) << "the white cross";
    }
    // Only the order pressed, normal, hover is fixed, so the shades may change without touching
    // this test.
    EXPECT_GT(brightness(hover), brightness(normal));
    EXPECT_LT(brightness(pressed), brightness(normal));
}

TEST(ResourcesTest, PopupShapeIsATwoColourGifWithoutTransparency) {
    const auto g = Resource("popup_shape.gif");
    // The exact size also makes the fixed offsets below valid to read.
    ASSERT_EQ(g.size(), 327u);
    EXPECT_EQ(std::string(g.begin(), g.begin() + 6), "GIF89a");
    EXPECT_EQ(Le16(g, 6), 258);
    EXPECT_EQ(Le16(g, 8), 159);
    // The top bit says that a global table is there; the low three bits hold n for 2^(n+1)
    // entries, so 0 means two. At three bytes each, they fill bytes 13 to 18, and the next block
    // starts at 19.
    EXPECT_EQ(g[10] & 0x87, 0x80) << "a global table of two entries";
    const std::vector<std::uint8_t> table(g.begin() + 13, g.begin() + 19);
    EXPECT_EQ(table, (std::vector<std::uint8_t>{255, 0, 255, 255, 255, 255}));
    // The graphic control block names no transparent colour.
    ASSERT_EQ(g[19], 0x21);
    ASSERT_EQ(g[20], 0xF9);
    EXPECT_EQ(g[22] & 0x01, 0);
    ASSERT_EQ(g[27], 0x2C);
    EXPECT_EQ(g[36] & 0xC0, 0) << "not interlaced, no local table";
    EXPECT_EQ(g.back(), 0x3B);
}

TEST(ResourcesTest, ChimeIsShortEightBitMonoPcm) {
    const auto w = Resource("chime.wav");
    // 44 bytes of header, 9981 samples and one padding byte, since chunks are kept to even
    // lengths. The RIFF size leaves out its own first 8 bytes: 10026 - 8 = 10018.
    ASSERT_EQ(w.size(), 10026u);
    EXPECT_EQ(Le32(w, 4), 10018u);
    WaveClip clip;
    ASSERT_TRUE(ParseWave(w.data(), w.size(), clip));
    EXPECT_EQ(clip.formatTag, 1);
    EXPECT_EQ(clip.channels, 1);
    EXPECT_EQ(clip.samplesPerSecond, 11025u);
    EXPECT_EQ(clip.bytesPerSecond, 11025u);
    EXPECT_EQ(clip.blockAlign, 1);
    EXPECT_EQ(clip.bitsPerSample, 8);
    EXPECT_EQ(clip.dataSize, 9981u);
    // The clip points into the bytes of w and holds no copy, so w has to outlive it.
    EXPECT_EQ(clip.data - w.data(), 44);
    // Not silence, and no clipping.
    int low = 255, high = 0;
    for (std::size_t i = 0; i < clip.dataSize; ++i) {
        low = std::min<int>(low, clip.data[i]);
        high = std::max<int>(high, clip.data[i]);
    }
    EXPECT_LT(low, 90);
    EXPECT_GT(high, 170);
    EXPECT_GT(low, 0);
    EXPECT_LT(high, 255);
}

TEST(WaveTest, RefusesWhatIsNotAWave) {
    WaveClip clip;
    const std::uint8_t junk[] = "RIFF\x04\x00\x00\x00WAVE";
    // The - 1 drops the literal's closing zero. What remains is a proper 12-byte RIFF header with
    // no chunks behind it.
    EXPECT_FALSE(ParseWave(junk, sizeof junk - 1, clip));
    EXPECT_FALSE(ParseWave(nullptr, 0, clip));
    auto w = test::ReadAll(std::string(TABRINO_RESOURCE_DIR) + "/generated/chime.wav");
    // The data chunk's length is in bytes 40 to 43; this makes it 65535 in a file of 10026 bytes.
    w[40] = 0xFF;  // a data chunk longer than the file
    w[41] = 0xFF;
    EXPECT_FALSE(ParseWave(w.data(), w.size(), clip));
}

}  // namespace
}  // namespace tabrino
