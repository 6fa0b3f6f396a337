/*
 * Runs a modal dialog from a template built in memory and hands its messages to the caller's
 * handler. RunFormDialog packs title, size and handler into a Running, whose address reaches
 * Procedure as the parameter of WM_INITDIALOG. Procedure keeps it in DWLP_USER, lets the handler
 * make its controls through MakeControl, then sizes and places the window. Later messages find the
 * handler through the same pointer.
 */
#include "form_dialog.h"

#include <cstring>

#include "dpi.h"
#include "window_text.h"

namespace tabrino {
namespace {

struct Running {
    const char* title;
    int width, height;
    const DialogHandler* handler;
};

// The client area asked for, centred over the owner (the work area when it
// is hidden in the tray).
void PlaceOverOwner(HWND dialog, int width, int height) {
    const UINT dpi = WindowDpi(dialog);
    // Starts as the client area alone, say 296 wide becoming 444 at 144 DPI; AdjustWindowRectEx
    // then grows it by the caption and borders of the dialog's own styles.
    RECT frame = {0, 0, Scaled(width, dpi), Scaled(height, dpi)};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_EXSTYLE)));
    const int w = frame.right - frame.left, h = frame.bottom - frame.top;
    RECT owner = {};
    const HWND parent = GetWindow(dialog, GW_OWNER);
    // A minimized owner has no useful place on the screen either, so it too gives way to the work
    // area.
    if (parent == nullptr || !IsWindowVisible(parent) || IsIconic(parent) ||
        !GetWindowRect(parent, &owner)) {
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &owner, 0);
    }
    // The middle of the owner less half the dialog: an owner from 100 to 500 and a width of 300
    // give (600 - 300) / 2 = 150, which leaves 50 on both sides.
    SetWindowPos(dialog, nullptr, (owner.left + owner.right - w) / 2,
                 (owner.top + owner.bottom - h) / 2, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK Procedure(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG) {
        // Stored before anything else, as the calls below send messages that come back through
        // this procedure and need it. The handler can therefore see a message such as WM_SETFONT
        // before its own WM_INITDIALOG.
        SetWindowLongPtrW(dialog, DWLP_USER, lp);
        const auto* r = reinterpret_cast<const Running*>(lp);
        SetWindowTextGbk(dialog, r->title);
        SendMessageW(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(FormFont(WindowDpi(dialog))),
                     FALSE);
        const INT_PTR result = (*r->handler)(dialog, msg, wp, lp);
        PlaceOverOwner(dialog, r->width, r->height);
        // The handler's answer decides the focus: FALSE says it has set the focus itself, TRUE
        // leaves that to the dialog manager.
        return result;
    }
    const auto* r = reinterpret_cast<const Running*>(GetWindowLongPtrW(dialog, DWLP_USER));
    // Messages that arrive before WM_INITDIALOG find no pointer yet and get the default handling.
    return r == nullptr ? FALSE : (*r->handler)(dialog, msg, wp, lp);
}

}  // namespace

HWND MakeControl(HWND dialog, DWORD exStyle, const char* cls, const char* text, DWORD style, int x,
                 int y, int w, int h, int id) {
    const UINT dpi = WindowDpi(dialog);
    const RECT at = Scaled(RECT{x, y, x + w, y + h}, dpi);
    const HWND c = CreateWindowGbk(
        exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, at.left, at.top, at.right - at.left,
        at.bottom - at.top, dialog, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
        reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(dialog, GWLP_HINSTANCE)), nullptr);
    SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(FormFont(dpi)), FALSE);
    return c;
}

INT_PTR RunFormDialog(HWND owner, const char* title, int clientWidth, int clientHeight,
                      const DialogHandler& handler) {
    // DLGTEMPLATE's 18 bytes (its style first), then no menu, the dialog
    // class and no title: the controls are made at its start, as the
    // form's are. (A template's strings are UTF-16; this one has none.)
    alignas(4) WORD words[12] = {};
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    std::memcpy(words, &style, sizeof style);
    // This can live on the stack and point at the caller's handler because the call below returns
    // only once the dialog is closed.
    Running running{title, clientWidth, clientHeight, &handler};
    return DialogBoxIndirectParamW(
        reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(owner, GWLP_HINSTANCE)),
        reinterpret_cast<const DLGTEMPLATE*>(words), owner, Procedure,
        reinterpret_cast<LPARAM>(&running));
}

}  // namespace tabrino
