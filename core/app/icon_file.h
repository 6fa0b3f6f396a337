// Icon files (.ico): a 6-byte header whose type is 1 or 2 and whose count is
// not 0, then 16-byte directory entries, then the images. The tray needs
// the window icon's file, which a program holds only as an icon group and
// its images; the file is put together again from those.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace tabrino {

struct IconImage {
    std::size_t offset = 0;  // of the image's bytes in the file
    std::size_t size = 0;
    int width = 0;   // from the image's bitmap header
    int height = 0;  // half the bitmap header's height (the colour part)
};

// The image to make an icon of, width pixels wide: the first entry that is
// width wide with a colour-count byte of 16 or more; when there is none, the
// last entry. False for data that is not a whole icon file or whose picked
// image has no readable bitmap header.
bool PickIconImage(const std::uint8_t* data, std::size_t size, int width, IconImage& out);

// The icon file of an icon group resource: group is the group's directory
// (a 6-byte header and 14-byte entries ending in the image's resource id),
// image(id) the bytes of one image resource (empty when missing). Empty when
// the group is malformed or an image is missing.
std::vector<std::uint8_t> IconFileFromGroup(
    const std::uint8_t* group, std::size_t size,
    const std::function<std::vector<std::uint8_t>(int id)>& image);

}  // namespace tabrino
