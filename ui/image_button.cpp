#include "image_button.h"

#include <windowsx.h>

#include "accessible_part.h"
#include "unique_handle_win.h"
#include "window_text.h"

namespace tabrino {
namespace {

const char kClassName[] = "TabrinoImageButton";

}  // namespace

HWND ImageButton::Create(HWND parent, int id, RECT place, const HBITMAP (&pictures)[3],
                         std::function<void()> onClick) {
    const HINSTANCE instance =
        reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE));
    const WideText name = Wide(kClassName);
    // Without CS_DBLCLKS in the style, the second press of a quick pair arrives as a plain
    // WM_LBUTTONDOWN and so counts as a click of its own.
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.hInstance = instance;
    wc.lpfnWndProc = Procedure;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = name.c_str();
    // From the second button on the class is already there, which is no failure.
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return nullptr;
    for (int i = 0; i < 3; ++i) pictures_[i] = pictures[i];
    onClick_ = std::move(onClick);
    // Whatever the last button went through (a click, a close while held),
    // a new one looks untouched.
    look_ = Look::kNormal;
    hwnd_ = CreateWindowGbk(0, kClassName, "", WS_CHILD | WS_VISIBLE, place.left, place.top,
                            place.right - place.left, place.bottom - place.top, parent,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, this);
    return hwnd_;
}

void ImageButton::DrawAsCrossInSystemColours(bool on) {
    if (systemColours_ == on) return;
    systemColours_ = on;
    if (hwnd_ != nullptr) InvalidateRect(hwnd_, nullptr, FALSE);
}

void ImageButton::SetLook(Look look) {
    if (look_ == look) return;
    look_ = look;
    InvalidateRect(hwnd_, nullptr, FALSE);
}

bool ImageButton::Inside(LPARAM lp) const {
    RECT rc;
    GetClientRect(hwnd_, &rc);
    // The signed macros matter: with the mouse captured the pointer can be left of or above the
    // window, and -3 read as unsigned would be 65533.
    const POINT pt = {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    return PtInRect(&rc, pt) != FALSE;
}

void ImageButton::Paint() {
    const PaintDc dc(hwnd_);
    if (systemColours_) {
        // Drawn here rather than by a themed caption button, whose own
        // colours a theme may keep.
        RECT rc;
        GetClientRect(hwnd_, &rc);
        const bool lit = look_ != Look::kNormal;
        const int ink = lit ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT;
        FillRect(dc.get(), &rc, GetSysColorBrush(lit ? COLOR_HIGHLIGHT : COLOR_WINDOW));
        FrameRect(dc.get(), &rc, GetSysColorBrush(ink));
        const int w = rc.right - rc.left, inset = w / 4;
        const UniqueGdiObject pen(CreatePen(PS_SOLID, w >= 18 ? w / 9 : 1, GetSysColor(ink)));
        const SelectedObject selected(dc.get(), pen.get());
        MoveToEx(dc.get(), inset, inset, nullptr);
        LineTo(dc.get(), w - inset, rc.bottom - inset);
        MoveToEx(dc.get(), w - inset - 1, inset, nullptr);
        LineTo(dc.get(), inset - 1, rc.bottom - inset);
    } else {
        const HBITMAP picture = pictures_[static_cast<int>(look_)];
        if (picture == nullptr) return;
        BITMAP bm = {};
        GetObjectW(picture, sizeof bm, &bm);
        const UniqueDc mem(CreateCompatibleDC(dc.get()));
        const SelectedObject selected(mem.get(), picture);
        BitBlt(dc.get(), 0, 0, bm.bmWidth, bm.bmHeight, mem.get(), 0, 0, SRCCOPY);
    }
    // Reached from the keyboard: the system's focus mark.
    if (GetFocus() == hwnd_) {
        RECT rc;
        GetClientRect(hwnd_, &rc);
        InflateRect(&rc, -1, -1);
        DrawFocusRect(dc.get(), &rc);
    }
}

LRESULT ImageButton::Handle(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_PAINT:
        Paint();
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        InvalidateRect(hwnd_, nullptr, FALSE);
        return 0;
    case WM_GETOBJECT:
        // Read as the push button it is, and pressed by a screen reader.
        return AccessibleObjectOrDefault(hwnd_, msg, wp, lp, {ROLE_SYSTEM_PUSHBUTTON, "按下"});
    case BM_CLICK:
        if (onClick_) onClick_();
        return 0;
    case WM_KEYDOWN:
        // The keys are the parent's to handle (Esc, Tab, Enter, Space).
        return SendMessageW(GetParent(hwnd_), msg, wp, lp);
    case WM_MOUSEMOVE:
        if (GetCapture() == hwnd_) {
            SetLook(Inside(lp) ? Look::kPressed : Look::kNormal);
        } else if (look_ == Look::kNormal) {
            TRACKMOUSEEVENT tme = {sizeof tme, TME_LEAVE, hwnd_, 0};
            TrackMouseEvent(&tme);
            SetLook(Look::kHover);
        }
        return 0;
    case WM_MOUSELEAVE:
        if (GetCapture() != hwnd_) SetLook(Look::kNormal);
        return 0;
    case WM_LBUTTONDOWN:
        SetCapture(hwnd_);
        SetLook(Look::kPressed);
        return 0;
    case WM_LBUTTONUP: {
        const bool captured = GetCapture() == hwnd_;
        if (captured) ReleaseCapture();
        const bool inside = Inside(lp);
        SetLook(inside ? Look::kHover : Look::kNormal);
        // Clicked: released over the button it was pressed on.
        if (captured && inside && onClick_) onClick_();
        return 0;
    }
    default:
        return DefWindowProcW(hwnd_, msg, wp, lp);
    }
}

}  // namespace tabrino
