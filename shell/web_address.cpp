#include "web_address.h"

#include <windows.h>

#include <shellapi.h>

#include <vector>

#include "browser_command.h"
#include "ole_session.h"
#include "unique_handle_win.h"

namespace tabrino {
namespace {

// The default value of a registry key, or the empty text.
std::string DefaultValue(HKEY root, const std::string& subkey) {
    UniqueRegKey key;
    if (RegOpenKeyExA(root, subkey.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS) {
        return std::string();
    }
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key.get(), nullptr, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ) || size == 0) {
        return std::string();
    }
    std::vector<char> buf(size + 1, '\0');
    if (RegQueryValueExA(key.get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()),
                         &size) != ERROR_SUCCESS) {
        return std::string();
    }
    return std::string(buf.data());
}

}  // namespace

bool OpenWebAddress(const std::string& address) {
    // The shell may hand the address to an extension through COM.
    BeginOle();
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteA(nullptr, "open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (result > 32) return true;
    // No shell association answered: ask the registry for the browser that
    // opens web pages and start it directly.
    const std::string cls = DefaultValue(HKEY_CLASSES_ROOT, ".htm");
    if (cls.empty()) return false;
    const std::string command = DefaultValue(HKEY_CLASSES_ROOT, cls + "\\shell\\open\\command");
    if (command.empty()) return false;
    return WinExec(BrowserCommandLine(command, address).c_str(), SW_SHOW) > 31;
}

}  // namespace tabrino
