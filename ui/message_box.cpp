#include "message_box.h"
#include "window_text.h"

namespace tabrino {

int ShowBox(const char* text, const char* title, UINT flags) {
    // A task-modal box has disabled the active window while open, and some
    // systems then hand the activation to another program when the box goes.
    const HWND active = GetActiveWindow();
    const int answer = MessageBoxGbk(nullptr, text, title, flags | MB_TASKMODAL);
    if (active != nullptr && IsWindow(active) && IsWindowVisible(active) &&
        GetForegroundWindow() != active) {
        SetForegroundWindow(active);
    }
    return answer;
}

}  // namespace tabrino
