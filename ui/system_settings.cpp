#include "system_settings.h"

#include <windows.h>

#include <cstdlib>
#include <string>

#include "registry_text.h"
#include "wide_text.h"

namespace tabrino {
namespace {

// Where the system keeps the accessibility settings it applies at sign-in.
const char kAccessibilityKey[] = "Control Panel\\Accessibility";

}  // namespace

bool SystemAnimations() {
    BOOL on = TRUE;
    return !SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &on, 0) || on;
}

bool HighContrast() {
    HIGHCONTRASTW hc = {};
    hc.cbSize = sizeof hc;
    if (SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof hc, &hc, 0) &&
        (hc.dwFlags & HCF_HIGHCONTRASTON) != 0) {
        return true;
    }
    // A system that answers "off" whatever the user chose (Wine does) still
    // keeps the choice where Windows keeps it; that holds then.
    const std::string flags =
        RegistryText(HKEY_CURRENT_USER, std::string(kAccessibilityKey) + "\\HighContrast", "Flags");
    // Decimal, as Windows writes it.
    return (std::strtoul(flags.c_str(), nullptr, 10) & HCF_HIGHCONTRASTON) != 0;
}

unsigned NotificationSeconds() {
    ULONG seconds = 0;
    if (SystemParametersInfoW(SPI_GETMESSAGEDURATION, 0, &seconds, 0)) return seconds;
    // Not answered (older systems, Wine): the value the setting is stored as.
    DWORD stored = 0, size = sizeof stored;
    if (RegGetValueW(HKEY_CURRENT_USER, WidePath(kAccessibilityKey).c_str(), L"MessageDuration",
                     RRF_RT_REG_DWORD, nullptr, &stored, &size) == ERROR_SUCCESS) {
        return stored;
    }
    return 0;
}

}  // namespace tabrino
