/*
 * Reads a registry text in two queries, one for its type and byte size and one for the data, with
 * each failure giving the empty text.
 */
#include "registry_text.h"

#include <vector>

#include "unique_handle_win.h"
#include "wide_text.h"

namespace tabrino {

std::string RegistryText(HKEY root, const std::string& subkey, const char* value) {
    UniqueRegKey key;
    if (RegOpenKeyExW(root, WidePath(subkey).c_str(), 0, KEY_QUERY_VALUE, key.put()) !=
        ERROR_SUCCESS) {
        return std::string();
    }
    const WideText name = value ? WidePath(value) : WideText();
    const wchar_t* valueName = value ? name.c_str() : nullptr;
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key.get(), valueName, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ) || size == 0) {
        return std::string();
    }
    // Stored text may lack its terminator; the extra zeroed element supplies one. Size counts
    // bytes, hence the division.
    std::vector<wchar_t> buf(size / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(key.get(), valueName, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()),
                         &size) != ERROR_SUCCESS) {
        return std::string();
    }
    return PathFromWide(WideText(buf.data()));
}

}  // namespace tabrino
