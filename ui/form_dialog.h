// The program's small modal dialogs (修改…, 同步设置…): no template
// controls, the controls made at the start in the form's font, the client
// area of a given size centred over the owner. Enter, Esc and Tab work as
// in any dialog box.
#pragma once

#include <windows.h>

#include <functional>

namespace tabrino {

// Runs for every message of the dialog; WM_INITDIALOG is where the controls
// are made. Returns TRUE when it handled the message, as a dialog procedure.
using DialogHandler = std::function<INT_PTR(HWND dialog, UINT msg, WPARAM wp, LPARAM lp)>;

// Shows the dialog, modal over owner, until EndDialog; its result.
INT_PTR RunFormDialog(HWND owner, const char* title, int clientWidth, int clientHeight,
                      const DialogHandler& handler);

// A control of the dialog, visible, in the form's font, placed by the 96-DPI
// layout (x, y, w, h) scaled to the dialog's DPI; the client size likewise.
HWND MakeControl(HWND dialog, DWORD exStyle, const char* cls, const char* text, DWORD style, int x,
                 int y, int w, int h, int id);

// The date pickers' format, in the list's words ("2027年1月5日"), so the
// whole date shows whatever the system's long date format and the scaling.
// (Set with DTM_SETFORMATW.)
constexpr wchar_t kDatePickerFormat[] = L"yyyy'年'M'月'd'日'";

}  // namespace tabrino
