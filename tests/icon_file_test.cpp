// The window icon's file: which image the tray takes, and the file put
// together again from an icon group.
#include "icon_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>

namespace tabrino {
namespace {

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened comes back as an
// empty vector, not as an error.
std::vector<std::uint8_t> WindowIconFile() {
    std::ifstream in(std::string(TABRINO_RESOURCE_DIR) + "/generated/tabrino.ico",
                     std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A small icon file: entries of (width byte, colour-count byte), each image a
// bare bitmap header of width x width.
std::vector<std::uint8_t> MakeIcon(const std::vector<std::pair<int, int>>& entries) {
    // Type 1 marks an icon. The entry count goes into its low byte alone, so 255 entries is the
    // limit here.
    std::vector<std::uint8_t> f = {0, 0, 1, 0, static_cast<std::uint8_t>(entries.size()), 0};
    // Images start right after the 6-byte header and the 16-byte entries, 40 bytes apart: with
    // three entries at 54, 94 and 134.
    const std::size_t base = 6 + 16 * entries.size();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::size_t offset = base + 40 * i;
        // The first value serves as both width and height. Then come one plane, 32 bits a pixel, a
        // size of 40 and the offset, low byte first; its upper two bytes stay 0, which is enough
        // for files this small.
        const std::uint8_t e[16] = {static_cast<std::uint8_t>(entries[i].first),
                                    static_cast<std::uint8_t>(entries[i].first),
                                    static_cast<std::uint8_t>(entries[i].second),
                                    0,
                                    1,
                                    0,
                                    32,
                                    0,
                                    40,
                                    0,
                                    0,
                                    0,
                                    static_cast<std::uint8_t>(offset),
                                    static_cast<std::uint8_t>(offset >> 8),
                                    0,
                                    0};
        f.insert(f.end(), e, e + 16);
    }
    for (const auto& entry : entries) {
        std::uint8_t h[40] = {40};
        h[4] = static_cast<std::uint8_t>(entry.first);
        // An icon's bitmap header counts the colour rows and the mask rows together, hence twice
        // the height; 48 gives 96, still within a byte.
        h[8] = static_cast<std::uint8_t>(entry.first * 2);
        f.insert(f.end(), h, h + 40);
    }
    return f;
}

TEST(IconFileTest, TheWindowIconGivesItsLastImageSixteenPixelsSquare) {
    const std::vector<std::uint8_t> ico = WindowIconFile();
    ASSERT_GT(ico.size(), 6u);
    const std::size_t count = ico[4];
    IconImage image;
    ASSERT_TRUE(PickIconImage(ico.data(), ico.size(), 16, image));
    // Entries are 16 bytes each after the header, and bytes 12 to 14 hold the image's offset, low
    // byte first.
    const std::uint8_t* last = &ico[6 + 16 * (count - 1)];
    EXPECT_EQ(image.offset, last[12] | last[13] << 8 | last[14] << 16);
    EXPECT_EQ(image.width, 16);
    EXPECT_EQ(image.height, 16);
}

TEST(IconFileTest, FirstSixteenWideEntryWithSixteenColoursOrMore) {
    struct Case {
        std::vector<std::pair<int, int>> entries;
        int width;
        std::size_t picked;
    };
    // In the first case the 16-colour entry wins over the later one with 255, so order decides,
    // not depth. In the third, a colour byte of 0 does not count as enough, and the 16-wide entry
    // is passed over.
    const Case cases[] = {
        {{{32, 0}, {16, 16}, {16, 255}}, 16, 1},
        {{{32, 0}, {16, 8}, {16, 16}}, 16, 2},
        {{{16, 0}, {32, 0}, {48, 0}}, 16, 2},  // none: the last
        {{{16, 16}, {32, 16}}, 32, 1},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> ico = MakeIcon(c.entries);
        IconImage image;
        ASSERT_TRUE(PickIconImage(ico.data(), ico.size(), c.width, image));
        // For the first case: 6 + 48 + 40 = 94, the second image.
        EXPECT_EQ(image.offset, 6 + 16 * c.entries.size() + 40 * c.picked);
        EXPECT_EQ(image.width, c.entries[c.picked].first);
    }
}

TEST(IconFileTest, WhatIsNoIconFileGivesNoImage) {
    const std::vector<std::uint8_t> good = MakeIcon({{16, 16}});
    IconImage image;
    std::vector<std::uint8_t> bad = good;
    bad[2] = 3;  // neither icon nor cursor
    EXPECT_FALSE(PickIconImage(bad.data(), bad.size(), 16, image));
    bad = good;
    bad[4] = 0;  // no entries
    EXPECT_FALSE(PickIconImage(bad.data(), bad.size(), 16, image));
    bad = good;
    // The offset goes from 22 to 240, while the whole file is 62 bytes long.
    bad[6 + 12] = 0xF0;  // the image lies outside the file
    EXPECT_FALSE(PickIconImage(bad.data(), bad.size(), 16, image));
    // The image ends exactly at byte 62, so one byte less cuts it short; 5 bytes do not even hold
    // the header.
    EXPECT_FALSE(PickIconImage(good.data(), good.size() - 1, 16, image));
    EXPECT_FALSE(PickIconImage(good.data(), 5, 16, image));
}

TEST(IconFileTest, TheFileIsPutTogetherAgainFromItsGroup) {
    const std::vector<std::uint8_t> ico = WindowIconFile();
    const std::size_t count = ico[4];
    // The group as a resource compiler stores it: 14-byte entries with ids.
    std::vector<std::uint8_t> group(ico.begin(), ico.begin() + 6);
    std::map<int, std::vector<std::uint8_t>> images;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* e = &ico[6 + 16 * i];
        const std::size_t size = e[8] | e[9] << 8 | e[10] << 16;
        const std::size_t offset = e[12] | e[13] << 8 | e[14] << 16;
        // Both entry forms share their first 12 bytes; the group then has a 2-byte id where the
        // file has a 4-byte offset.
        group.insert(group.end(), e, e + 12);
        group.push_back(static_cast<std::uint8_t>(i + 1));
        group.push_back(0);
        images[static_cast<int>(i + 1)].assign(ico.begin() + offset, ico.begin() + offset + size);
    }
    // An unknown id gives empty bytes, which stands for an image that cannot be found.
    auto lookup = [&](int id) {
        return images.count(id) ? images[id] : std::vector<std::uint8_t>();
    };
    // The group carries no offsets, so they must be worked out anew; equality to the byte needs
    // the images packed in entry order.
    EXPECT_EQ(IconFileFromGroup(group.data(), group.size(), lookup), ico);
    // This needs an icon of at least three images, or nothing would be removed.
    images.erase(3);
    EXPECT_TRUE(IconFileFromGroup(group.data(), group.size(), lookup).empty());
    // The header still announces every entry, but the length given covers just the first.
    EXPECT_TRUE(IconFileFromGroup(group.data(), 6 + 14, lookup).empty());
}

}  // namespace
}  // namespace tabrino
