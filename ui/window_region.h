// A window region made from a picture: every pixel that is not the
// transparent colour belongs to the region.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "unique_handle_win.h"

namespace tabrino {

// picture is a file the system's picture decoder reads (a GIF here). Empty
// when it cannot be decoded or has no pixel outside the transparent colour.
UniqueRegion RegionFromPicture(const std::uint8_t* picture, std::size_t size, COLORREF transparent);

}  // namespace tabrino
