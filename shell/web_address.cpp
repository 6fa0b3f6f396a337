#include "web_address.h"

#include <windows.h>

#include <shellapi.h>

#include "browser_command.h"
#include "ole_session.h"
#include "registry_text.h"

namespace tabrino {

bool OpenWebAddress(const std::string& address) {
    // The shell may hand the address to an extension through COM.
    BeginOle();
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteA(nullptr, "open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (result > 32) return true;
    // No shell association answered: ask the registry for the browser that
    // opens web pages and start it directly.
    const std::string cls = RegistryText(HKEY_CLASSES_ROOT, ".htm", nullptr);
    if (cls.empty()) return false;
    const std::string command =
        RegistryText(HKEY_CLASSES_ROOT, cls + "\\shell\\open\\command", nullptr);
    if (command.empty()) return false;
    return WinExec(BrowserCommandLine(command, address).c_str(), SW_SHOW) > 31;
}

}  // namespace tabrino
