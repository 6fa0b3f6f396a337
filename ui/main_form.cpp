#include "main_form.h"

#include "form_dialog.h"

#include <algorithm>

#include <commctrl.h>

#include "accessible_part.h"
#include "control_ids.h"
#include "dpi.h"
#include "unique_handle_win.h"
#include "window_text.h"

namespace tabrino {

using namespace controls;

namespace {

constexpr int kWidth = 357;
constexpr int kHeight = 299;
constexpr int kClientHeight = 244;

// A static control made wide enough for its whole text on one line.
void WidenToText(HWND control) {
    const WideText text = Wide(WindowText(control));
    const WindowDc dc(control);
    const SelectedObject font(dc.get(),
                              reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
    SIZE extent = {};
    if (!GetTextExtentPoint32W(dc.get(), text.c_str(), static_cast<int>(text.size()), &extent))
        return;
    RECT rc;
    GetClientRect(control, &rc);
    if (extent.cx <= rc.right) return;
    SetWindowPos(control, nullptr, 0, 0, extent.cx, rc.bottom,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The group boxes paint their own background (the window clips its
// children).
LRESULT CALLBACK GroupProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id,
                           DWORD_PTR) noexcept {
    if (msg == WM_NCDESTROY) RemoveWindowSubclass(hwnd, GroupProc, id);
    if (msg == WM_ERASEBKGND) {
        RECT rc;
        GetClientRect(hwnd, &rc);
        FillRect(reinterpret_cast<HDC>(wp), &rc, GetSysColorBrush(COLOR_BTNFACE));
        return TRUE;
    }
    return DefSubclassProc(hwnd, msg, wp, lp);
}

}  // namespace

void InitFormControls() {
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_LISTVIEW_CLASSES | ICC_DATE_CLASSES |
                                                ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);
}

bool RegisterMainFormClass(HINSTANCE instance, const char* className, WNDPROC proc) {
    const WideText name = Wide(className);
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = proc;
    wc.hInstance = instance;
    wc.hIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXICON),
                                             GetSystemMetrics(SM_CYICON), LR_SHARED));
    wc.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = name.c_str();
    return RegisterClassExW(&wc) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

HWND CreateMainFormWindow(HINSTANCE instance, const char* className, const char* title,
                          void* param) {
    // Centred on the main screen, so made for its DPI.
    const UINT dpi = ScreenDpi();
    const int width = Scaled(kWidth, dpi), height = Scaled(kHeight, dpi);
    const int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    const DWORD style = WS_CAPTION | WS_SYSMENU | WS_DLGFRAME | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
    return CreateWindowGbk(0, className, title, style, x, y, width, height, nullptr, nullptr,
                           instance, param);
}

namespace {

// What follows the controls' places and font at dpi: the link box and the
// captions as wide as their text, and the window's height for its client
// area. (The list fits its columns to what it shows: ListViewRows.)
void FitToDpi(HWND window, const MainForm& form, UINT dpi) {
    // The captions beside the inputs have room up to the inputs whatever the
    // scale; a font a little wider than the scale (the system rounds its
    // size) still shows them whole.
    WidenToText(form.超级链接框);
    WidenToText(form.标签2);
    WidenToText(form.标签1);
    RECT client, outer;
    GetClientRect(window, &client);
    GetWindowRect(window, &outer);
    const int height =
        (outer.bottom - outer.top) - (client.bottom - client.top) + Scaled(kClientHeight, dpi);
    SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left, height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

void CreateMainForm(HWND window, MainForm& form) {
    const UINT dpi = WindowDpi(window);
    form.dpi = dpi;
    const HFONT font = FormFont(dpi);
    SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    const HINSTANCE instance =
        reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window, GWLP_HINSTANCE));
    form.placedCount = 0;
    // Placed by the 96-DPI layout, scaled; the layout is kept for a move to
    // a monitor of another DPI.
    auto make = [&](DWORD exStyle, const char* cls, const char* text, DWORD style, int x, int y,
                    int w, int h, int id) {
        const RECT at = Scaled(RECT{x, y, x + w, y + h}, dpi);
        HWND c =
            CreateWindowGbk(exStyle, cls, text, WS_CHILD | style, at.left, at.top,
                            at.right - at.left, at.bottom - at.top, window,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
        SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        if (form.placedCount < MainForm::kControls) {
            form.placed[form.placedCount++] = {c, {x, y, x + w, y + h}};
        }
        return c;
    };
    // Controls inside a group box are placed relative to the box's corner;
    // they are children of the window itself, so their notifications come here.
    const int g2x = 8, g2y = 152;  // 分组框2
    const int g1x = 8, g1y = 8;    // 分组框1

    // In the form's order, which is also the order the Tab key walks backwards.
    form.标签_热键 = make(0, "STATIC", "", 0, 152, 224, 56, 16, k标签_热键);
    form.按钮_默认 = make(0, "BUTTON", "按",
                          BS_DEFPUSHBUTTON | BS_MULTILINE | BS_CENTER | BS_VCENTER | WS_TABSTOP,
                          624, 240, 56, 16, k按钮_默认);
    // One line, never wrapped; widened when the font needs more than the
    // form's 88 pixels, so the last character is not lost.
    form.超级链接框 = make(0, "STATIC", "访问Morvane博客",
                           WS_VISIBLE | SS_NOTIFY | SS_LEFTNOWORDWRAP, 6, 226, 88, 16, k超级链接框);
    form.选择框1 = make(0, "BUTTON", "开机启动",
                        WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX | BS_MULTILINE | BS_VCENTER, 272,
                        5, 68, 16, k选择框1);
    form.按钮 =
        make(0, "BUTTON", "添加",
             WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_MULTILINE | BS_CENTER | BS_VCENTER,
             g2x + 288, g2y + 16, 40, 44, k按钮);
    // Each caption is made just before its input: a screen reader names an
    // input by the caption before it (the Tab key follows its own order, and
    // none of them overlap, so nothing else changes). The captions are
    // clipped rather than wrapped: a font wider than the box would otherwise
    // push half of a caption below its bottom edge.
    form.标签2 = make(0, "STATIC", "日程名称：", WS_VISIBLE | SS_LEFTNOWORDWRAP, g2x + 8, g2y + 16,
                      56, 20, k标签2);
    form.编辑框1 = make(WS_EX_CLIENTEDGE, "EDIT", "", WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL,
                        g2x + 72, g2y + 16, 208, 20, k编辑框1);
    form.标签1 = make(0, "STATIC", "提醒时间：", WS_VISIBLE | SS_LEFTNOWORDWRAP, g2x + 9, g2y + 41,
                      56, 20, k标签1);
    form.日期框1 = make(WS_EX_CLIENTEDGE, DATETIMEPICK_CLASSA, "",
                        WS_VISIBLE | WS_TABSTOP | DTS_LONGDATEFORMAT | DTS_UPDOWN, g2x + 72,
                        g2y + 40, 112, 20, k日期框1);
    form.编辑框2 = make(WS_EX_CLIENTEDGE, "EDIT", "", WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL,
                        g2x + 192, g2y + 40, 88, 20, k编辑框2);
    // A date picker is read by its date unless it is given its caption.
    NameForReaders(form.日期框1, "提醒时间：");
    // The list's text is never shown; it is the name a screen reader reads.
    form.超级列表框 =
        make(WS_EX_CLIENTEDGE, WC_LISTVIEWA, "日程目录", WS_VISIBLE | WS_TABSTOP | LVS_REPORT,
             g1x + 8, g1y + 16, 320, 112, k超级列表框);
    // The window clips its children, so the boxes paint their own background;
    // clipping their siblings keeps that from covering the controls inside.
    form.分组框2 = make(0, "BUTTON", "添加日程：", WS_VISIBLE | WS_CLIPSIBLINGS | BS_GROUPBOX, g2x,
                        g2y, 336, 72, k分组框2);
    form.分组框1 = make(0, "BUTTON", "日程目录：", WS_VISIBLE | WS_CLIPSIBLINGS | BS_GROUPBOX, g1x,
                        g1y, 336, 136, k分组框1);
    SetWindowSubclass(form.分组框1, GroupProc, 1, 0);
    SetWindowSubclass(form.分组框2, GroupProc, 1, 0);

    SendMessageW(form.日期框1, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(kDatePickerFormat));
    SendMessageW(form.编辑框1, EM_LIMITTEXT, 0, 0);
    SendMessageW(form.编辑框2, EM_LIMITTEXT, 0, 0);

    SendMessageW(form.超级列表框, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                 LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_INFOTIP | LVS_EX_SUBITEMIMAGES |
                     LVS_EX_HEADERDRAGDROP);
    struct Column {
        const char* text;
        int width;
    };
    const Column columns[] = {{"日程名称", 100}, {"提醒时间", 170}, {"重复", 46}};
    for (int i = 0; i < 3; ++i) {
        WideText text = Wide(columns[i].text);
        LVCOLUMNW col = {};
        col.mask = LVCF_FMT | LVCF_TEXT | LVCF_WIDTH;
        col.fmt = LVCFMT_LEFT;
        col.cx = Scaled(columns[i].width, dpi);
        col.pszText = text.data();
        SendMessageW(form.超级列表框, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i),
                     reinterpret_cast<LPARAM>(&col));
    }
    // The client area is the form's whatever the frame's size.
    FitToDpi(window, form, dpi);
}

void ScaleMainForm(HWND window, MainForm& form, UINT dpi, const RECT* suggested) {
    if (suggested != nullptr) {
        SetWindowPos(window, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    form.dpi = dpi;
    const HFONT font = FormFont(dpi);
    SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    for (int i = 0; i < form.placedCount; ++i) {
        const RECT at = Scaled(form.placed[i].at, dpi);
        SetWindowPos(form.placed[i].control, nullptr, at.left, at.top, at.right - at.left,
                     at.bottom - at.top, SWP_NOZORDER | SWP_NOACTIVATE);
        SendMessageW(form.placed[i].control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
    FitToDpi(window, form, dpi);
    InvalidateRect(window, nullptr, TRUE);
}

}  // namespace tabrino
