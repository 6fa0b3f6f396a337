// What a screen reader is told without the user going to the window.
#pragma once

#include <windows.h>

#include <string>

namespace tabrino {

// window has appeared as an alert (a reminder): the system's alert event
// for it, which screen readers read through its accessible object, and
// where the system has UI Automation's notifications, one with text (GBK)
// besides. Neither takes the focus from where the user is typing.
void AnnounceAlert(HWND window, const std::string& text);

}  // namespace tabrino
