#include "web_address.h"

#include <windows.h>

#include <shellapi.h>

#include "browser_command.h"
#include "ole_session.h"
#include "registry_text.h"
#include "wide_text.h"

namespace tabrino {

bool OpenWebAddress(const std::string& address) {
    // The shell may hand the address to an extension through COM.
    BeginOle();
    const auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(
        nullptr, L"open", WidePath(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (result > 32) return true;
    // No shell association answered: ask the registry for the browser that
    // opens web pages and start it directly.
    const std::string cls = RegistryText(HKEY_CLASSES_ROOT, ".htm", nullptr);
    if (cls.empty()) return false;
    const std::string command =
        RegistryText(HKEY_CLASSES_ROOT, cls + "\\shell\\open\\command", nullptr);
    if (command.empty()) return false;
    WideText line = WidePath(BrowserCommandLine(command, address));
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOW;
    PROCESS_INFORMATION started = {};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &started)) {
        return false;
    }
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return true;
}

}  // namespace tabrino
