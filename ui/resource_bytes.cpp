#include "resource_bytes.h"

#include "icon_file.h"

namespace tabrino {
namespace {

std::vector<std::uint8_t> ResourceCopy(HINSTANCE instance, LPCSTR id, LPCSTR type) {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    if (!ResourceBytes(instance, id, type, data, size)) return {};
    return std::vector<std::uint8_t>(data, data + size);
}

}  // namespace

bool ResourceBytes(HINSTANCE instance, LPCSTR id, LPCSTR type, const std::uint8_t*& data,
                   std::size_t& size) {
    HRSRC res = FindResourceA(instance, id, type);
    HGLOBAL loaded = res ? LoadResource(instance, res) : nullptr;
    data = loaded ? static_cast<const std::uint8_t*>(LockResource(loaded)) : nullptr;
    size = res ? SizeofResource(instance, res) : 0;
    return data != nullptr && size > 0;
}

std::vector<std::uint8_t> IconFileFromResource(HINSTANCE instance, int groupId) {
    const std::vector<std::uint8_t> group =
        ResourceCopy(instance, MAKEINTRESOURCEA(groupId), MAKEINTRESOURCEA(14));  // RT_GROUP_ICON
    return IconFileFromGroup(group.data(), group.size(), [&](int id) {
        return ResourceCopy(instance, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(3));  // RT_ICON
    });
}

}  // namespace tabrino
