#include "registry_text.h"

#include <vector>

#include "unique_handle_win.h"

namespace tabrino {

std::string RegistryText(HKEY root, const std::string& subkey, const char* value) {
    UniqueRegKey key;
    if (RegOpenKeyExA(root, subkey.c_str(), 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS) {
        return std::string();
    }
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key.get(), value, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ) || size == 0) {
        return std::string();
    }
    std::vector<char> buf(size + 1, '\0');
    if (RegQueryValueExA(key.get(), value, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()),
                         &size) != ERROR_SUCCESS) {
        return std::string();
    }
    return std::string(buf.data());
}

}  // namespace tabrino
