/*
 * Reads and builds icon files held in memory, with every multi-byte number little-endian. Both
 * public functions first have the header and directory checked by EntryCount, and go on only when
 * the whole directory lies within the data. One then picks an image and reports where it lies; the
 * other turns group entries into file entries and appends the images.
 */
#include "icon_file.h"

#include <cstring>

namespace tabrino {
namespace {

constexpr std::size_t kHeaderSize = 6;
constexpr std::size_t kFileEntrySize = 16;
constexpr std::size_t kGroupEntrySize = 14;

std::uint32_t Le(const std::uint8_t* p, int bytes) {
    std::uint32_t v = 0;
    // Starts at the highest byte, so the bytes 28 01 read as 0x0128.
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

void PutLe(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The entry count of a valid header, or 0.
std::size_t EntryCount(const std::uint8_t* data, std::size_t size, std::size_t entrySize) {
    if (size < kHeaderSize) return 0;
    const std::uint32_t type = Le(data + 2, 2);
    const std::size_t count = Le(data + 4, 2);
    if ((type != 1 && type != 2) || count == 0) return 0;
    // The count comes from two bytes, so the largest sum is 6 + 65535 * 16 = 1048566 and cannot
    // overflow.
    if (size < kHeaderSize + count * entrySize) return 0;
    return count;
}

}  // namespace

bool PickIconImage(const std::uint8_t* data, std::size_t size, int width, IconImage& out) {
    const std::size_t count = EntryCount(data, size, kFileEntrySize);
    if (count == 0) return false;
    std::size_t pick = count - 1;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* e = data + kHeaderSize + i * kFileEntrySize;
        // The directory holds the width in one byte, so a width above 255 matches no entry and the
        // last one is used.
        if (e[0] == width && e[2] >= 16) {
            pick = i;
            break;
        }
    }
    const std::uint8_t* e = data + kHeaderSize + pick * kFileEntrySize;
    const std::size_t bytes = Le(e + 8, 4);
    const std::size_t offset = Le(e + 12, 4);
    // The image must lie inside the file and begin with a bitmap header.
    if (offset > size || bytes > size - offset || bytes < 40 || Le(data + offset, 4) < 40) {
        return false;
    }
    const auto w = static_cast<std::int32_t>(Le(data + offset + 4, 4));
    const auto h = static_cast<std::int32_t>(Le(data + offset + 8, 4));
    if (w <= 0 || h <= 0) return false;
    out.offset = offset;
    out.size = bytes;
    out.width = w;
    out.height = h / 2;
    return true;
}

std::vector<std::uint8_t> IconFileFromGroup(
    const std::uint8_t* group, std::size_t size,
    const std::function<std::vector<std::uint8_t>(int id)>& image) {
    const std::size_t count = EntryCount(group, size, kGroupEntrySize);
    if (count == 0) return {};
    std::vector<std::vector<std::uint8_t>> images(count);
    std::vector<std::uint8_t> file(group, group + kHeaderSize);
    // The first image follows the whole directory: with two entries, at 6 + 2 * 16 = 38.
    std::size_t offset = kHeaderSize + count * kFileEntrySize;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* e = group + kHeaderSize + i * kGroupEntrySize;
        // The id is the entry's last two bytes; the size stored in bytes 8 to 11 is not used.
        images[i] = image(static_cast<int>(Le(e + 12, 2)));
        if (images[i].empty()) return {};
        // Width, height, colour count, reserved, planes, bits per pixel as
        // they are; then the real size and where the image lies in the file.
        file.insert(file.end(), e, e + 8);
        PutLe(file, static_cast<std::uint32_t>(images[i].size()), 4);
        PutLe(file, static_cast<std::uint32_t>(offset), 4);
        offset += images[i].size();
    }
    // Same order as the loop above, since the offsets written there were summed in that order.
    for (const auto& bytes : images) file.insert(file.end(), bytes.begin(), bytes.end());
    return file;
}

}  // namespace tabrino
