// The keys a dialog box answers, for a plain window with controls: Enter
// presses the default button, Esc closes the window, Tab and Shift+Tab move
// the focus along the controls' order.
#pragma once

#include <windows.h>

#include <vector>

namespace tabrino {

class DialogKeys {
public:
    // order: the controls as the form lists them; Tab walks it backwards,
    // Shift+Tab forwards, over the visible, enabled tab stops.
    void Attach(HWND window, HWND defaultButton, int defaultId, std::vector<HWND> order);

    // Looks at a key before the focused control does; true when it was one
    // of the window-wide keys and has been handled.
    bool PreTranslate(const MSG& msg) const;

private:
    void MoveFocus(bool forward) const;

    HWND window_ = nullptr;
    HWND defaultButton_ = nullptr;
    int defaultId_ = 0;
    std::vector<HWND> order_;
};

}  // namespace tabrino
