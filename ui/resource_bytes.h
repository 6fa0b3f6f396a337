// The program's resources as bytes.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tabrino {

// A resource's bytes, which live as long as the program; false when there is
// no such resource.
bool ResourceBytes(HINSTANCE instance, LPCWSTR id, LPCWSTR type, const std::uint8_t*& data,
                   std::size_t& size);

// The icon file of the program's icon group resource (the tray makes its
// icon from the file's bytes); empty when the group cannot be read.
std::vector<std::uint8_t> IconFileFromResource(HINSTANCE instance, int groupId);

}  // namespace tabrino
