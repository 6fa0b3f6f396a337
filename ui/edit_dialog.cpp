#include "edit_dialog.h"

#include <commctrl.h>

#include <cstring>

#include "control_ids.h"
#include "recurrence.h"
#include "repeat_presets.h"
#include "window_text.h"

namespace tabrino {

using namespace controls;

namespace {

constexpr int kClientWidth = 296;
constexpr int kClientHeight = 128;

struct DialogState {
    const EditFields* fields;
    bool customOffered;
    const std::function<int(const EditFields&)>* accept;
};

void SetControlFont(HWND control) {
    SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)),
                 FALSE);
}

HWND Make(HWND dialog, DWORD exStyle, const char* cls, const char* text, DWORD style, int x, int y,
          int w, int h, int id) {
    const HWND c = CreateWindowExA(
        exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, dialog,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
        reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(dialog, GWLP_HINSTANCE)), nullptr);
    SetControlFont(c);
    return c;
}

void CreateControls(HWND dialog, const DialogState& state) {
    const EditFields& f = *state.fields;
    // In the order Tab walks them; the name, date and time where the form's
    // 添加日程 has them.
    Make(dialog, 0, "STATIC", "日程名称：", SS_LEFTNOWORDWRAP, 8, 12, 56, 20, -1);
    const HWND name = Make(dialog, WS_EX_CLIENTEDGE, "EDIT", f.name.c_str(),
                           WS_TABSTOP | WS_GROUP | ES_AUTOHSCROLL, 72, 10, 216, 20, k修改_名称);
    SendMessageA(name, EM_LIMITTEXT, 0, 0);
    Make(dialog, 0, "STATIC", "提醒时间：", SS_LEFTNOWORDWRAP, 8, 38, 56, 20, -1);
    const HWND date =
        Make(dialog, WS_EX_CLIENTEDGE, DATETIMEPICK_CLASSA, "",
             WS_TABSTOP | DTS_LONGDATEFORMAT | DTS_UPDOWN, 72, 36, 112, 20, k修改_日期);
    SYSTEMTIME st = {};
    st.wYear = static_cast<WORD>(f.date.Year());
    st.wMonth = static_cast<WORD>(f.date.Month());
    st.wDay = static_cast<WORD>(f.date.Day());
    SendMessageA(date, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
    const HWND time = Make(dialog, WS_EX_CLIENTEDGE, "EDIT", f.typed.c_str(),
                           WS_TABSTOP | ES_AUTOHSCROLL, 192, 36, 96, 20, k修改_时间);
    SendMessageA(time, EM_LIMITTEXT, 0, 0);
    Make(dialog, 0, "STATIC", "重复：", SS_LEFTNOWORDWRAP, 8, 64, 56, 20, -1);
    const HWND repeat = Make(dialog, 0, "COMBOBOX", "", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST,
                             72, 62, 120, 200, k修改_重复);
    const int last = static_cast<int>(state.customOffered ? recurrence::Preset::kCustom
                                                          : recurrence::Preset::kYearly);
    for (int p = 0; p <= last; ++p) {
        const char* word =
            p == 0 ? "不重复" : recurrence::PresetLabel(static_cast<recurrence::Preset>(p));
        const LRESULT at = SendMessageA(repeat, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(word));
        SendMessageA(repeat, CB_SETITEMDATA, static_cast<WPARAM>(at), p);
        if (p == f.repeat) SendMessageA(repeat, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
    }
    Make(dialog, 0, "BUTTON", "确定", WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 136, 96, 72, 24,
         IDOK);
    Make(dialog, 0, "BUTTON", "取消", WS_TABSTOP | BS_PUSHBUTTON, 216, 96, 72, 24, IDCANCEL);
    SetFocus(name);
    SendMessageA(name, EM_SETSEL, 0, -1);
}

// The client area of the form's size, centred over the owner.
void PlaceOverOwner(HWND dialog) {
    RECT frame = {0, 0, kClientWidth, kClientHeight};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrA(dialog, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrA(dialog, GWL_EXSTYLE)));
    const int w = frame.right - frame.left, h = frame.bottom - frame.top;
    RECT owner = {};
    const HWND parent = GetWindow(dialog, GW_OWNER);
    if (parent == nullptr || !IsWindowVisible(parent) || !GetWindowRect(parent, &owner)) {
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &owner, 0);
    }
    SetWindowPos(dialog, nullptr, (owner.left + owner.right - w) / 2,
                 (owner.top + owner.bottom - h) / 2, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

EditFields Read(HWND dialog) {
    EditFields f;
    f.name = WindowText(GetDlgItem(dialog, k修改_名称));
    f.typed = WindowText(GetDlgItem(dialog, k修改_时间));
    SYSTEMTIME st = {};
    if (SendMessageA(GetDlgItem(dialog, k修改_日期), DTM_GETSYSTEMTIME, 0,
                     reinterpret_cast<LPARAM>(&st)) != GDT_VALID ||
        !DateTime::FromParts(st.wYear, st.wMonth, st.wDay, 0, 0, 0, f.date)) {
        f.date = EarliestDateTime();
    }
    const HWND repeat = GetDlgItem(dialog, k修改_重复);
    const LRESULT at = SendMessageA(repeat, CB_GETCURSEL, 0, 0);
    f.repeat =
        at == CB_ERR
            ? 0
            : static_cast<int>(SendMessageA(repeat, CB_GETITEMDATA, static_cast<WPARAM>(at), 0));
    return f;
}

INT_PTR CALLBACK Procedure(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG: {
        SetWindowLongPtrA(dialog, DWLP_USER, lp);
        SetWindowTextA(dialog, "修改日程");
        SetControlFont(dialog);
        CreateControls(dialog, *reinterpret_cast<const DialogState*>(lp));
        PlaceOverOwner(dialog);
        return FALSE;  // the focus is set
    }
    case WM_COMMAND: {
        const auto* state =
            reinterpret_cast<const DialogState*>(GetWindowLongPtrA(dialog, DWLP_USER));
        if (LOWORD(wp) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        if (LOWORD(wp) == IDOK && state != nullptr) {
            const int wrong = (*state->accept)(Read(dialog));
            if (wrong == 0) {
                EndDialog(dialog, IDOK);
            } else {
                const HWND control = GetDlgItem(dialog, wrong);
                SetFocus(control);
                SendMessageA(control, EM_SETSEL, 0, -1);
            }
            return TRUE;
        }
        return FALSE;
    }
    default:
        return FALSE;
    }
}

}  // namespace

bool RunEditDialog(HWND owner, const EditFields& fields, bool customOffered,
                   const std::function<int(const EditFields&)>& accept) {
    // An empty template: the controls are made at its start, as the form's
    // are, in the form's font. (A dialog template's strings are UTF-16; it
    // has none.)
    // DLGTEMPLATE's 18 bytes (its style first), then no menu, the dialog
    // class and no title.
    alignas(4) WORD words[12] = {};
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    std::memcpy(words, &style, sizeof style);
    DialogState state{&fields, customOffered, &accept};
    return DialogBoxIndirectParamA(
               reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(owner, GWLP_HINSTANCE)),
               reinterpret_cast<const DLGTEMPLATE*>(words), owner, Procedure,
               reinterpret_cast<LPARAM>(&state)) == IDOK;
}

}  // namespace tabrino
