/*
 * Finds a resource in a module and gives out either a pointer to its bytes or a copy of them. For
 * an icon, the group resource goes to IconFileFromGroup together with a callback that fetches an
 * image by its id.
 */
#include "resource_bytes.h"

#include "icon_file.h"

namespace tabrino {
namespace {

std::vector<std::uint8_t> ResourceCopy(HINSTANCE instance, LPCWSTR id, LPCWSTR type) {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    if (!ResourceBytes(instance, id, type, data, size)) return {};
    return std::vector<std::uint8_t>(data, data + size);
}

}  // namespace

bool ResourceBytes(HINSTANCE instance, LPCWSTR id, LPCWSTR type, const std::uint8_t*& data,
                   std::size_t& size) {
    HRSRC res = FindResourceW(instance, id, type);
    HGLOBAL loaded = res ? LoadResource(instance, res) : nullptr;
    data = loaded ? static_cast<const std::uint8_t*>(LockResource(loaded)) : nullptr;
    size = res ? SizeofResource(instance, res) : 0;
    return data != nullptr && size > 0;
}

std::vector<std::uint8_t> IconFileFromResource(HINSTANCE instance, int groupId) {
    const std::vector<std::uint8_t> group =
        ResourceCopy(instance, MAKEINTRESOURCEW(groupId), MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
    // A missing group goes in with size 0, and an image that cannot be found comes back from the
    // callback as an empty vector.
    return IconFileFromGroup(group.data(), group.size(), [&](int id) {
        return ResourceCopy(instance, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(3));  // RT_ICON
    });
}

}  // namespace tabrino
