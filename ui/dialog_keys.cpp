/*
 * Handles Enter, Esc and Tab ahead of normal dispatch for one window and its descendants. Attach
 * has to run first, since without a window PreTranslate declines every message. A true result
 * means the key is used up and the message should not be dispatched; false leaves it to the
 * focused control.
 */
#include "dialog_keys.h"

#include <utility>

namespace tabrino {

void DialogKeys::Attach(HWND window, HWND defaultButton, int defaultId, std::vector<HWND> order) {
    window_ = window;
    defaultButton_ = defaultButton;
    defaultId_ = defaultId;
    order_ = std::move(order);
}

bool DialogKeys::PreTranslate(const MSG& msg) const {
    if (msg.message != WM_KEYDOWN || window_ == nullptr ||
        (msg.hwnd != window_ && !IsChild(window_, msg.hwnd))) {
        return false;
    }
    switch (msg.wParam) {
    case VK_RETURN: {
        // Asks the focused control whether it wants this Enter for itself, as a multi-line edit
        // box does.
        const LRESULT code =
            SendMessageW(msg.hwnd, WM_GETDLGCODE, msg.wParam, reinterpret_cast<LPARAM>(&msg));
        if (code & (DLGC_WANTALLKEYS | DLGC_WANTMESSAGE)) return false;
        if (!IsWindowEnabled(defaultButton_)) return false;
        // The default button takes Enter as a click.
        SendMessageW(window_, WM_COMMAND, MAKEWPARAM(defaultId_, BN_CLICKED),
                     reinterpret_cast<LPARAM>(defaultButton_));
        return true;
    }
    case VK_ESCAPE:
        // Posted, not sent, so the window closes only after this key has been dealt with.
        PostMessageW(window_, WM_CLOSE, 0, 0);
        return true;
    case VK_TAB:
        MoveFocus(GetKeyState(VK_SHIFT) >= 0);
        return true;
    default:
        return false;
    }
}

void DialogKeys::MoveFocus(bool forward) const {
    const int n = static_cast<int>(order_.size());
    const HWND focus = GetFocus();
    int at = -1;
    for (int i = 0; i < n; ++i) {
        // The focus may sit in an inner window of a listed control, such as the edit part of a
        // combo box.
        if (order_[static_cast<std::size_t>(i)] == focus ||
            IsChild(order_[static_cast<std::size_t>(i)], focus)) {
            at = i;
        }
    }
    const int step = forward ? -1 : 1;
    // With no listed control focused, start just outside the list: for n = 3, forward gives (3 - 1
    // + 3) % 3 = 2, the last control, and backward gives (-1 + 1 + 3) % 3 = 0.
    int i = at < 0 ? (forward ? n : -1) : at;
    for (int tries = 0; tries < n; ++tries) {
        i = (i + step + n) % n;
        const HWND c = order_[static_cast<std::size_t>(i)];
        if (IsWindowVisible(c) && IsWindowEnabled(c) &&
            (GetWindowLongW(c, GWL_STYLE) & WS_TABSTOP)) {
            SetFocus(c);
            // An edit box is entered with its text selected, as in a dialog.
            if (SendMessageW(c, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) {
                SendMessageW(c, EM_SETSEL, 0, -1);
            }
            return;
        }
    }
}

}  // namespace tabrino
