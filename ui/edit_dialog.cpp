#include "edit_dialog.h"

#include <commctrl.h>

#include "accessible_part.h"
#include "control_ids.h"
#include "form_dialog.h"
#include "recurrence.h"
#include "repeat_presets.h"
#include "window_text.h"

namespace tabrino {

using namespace controls;

namespace {

void CreateControls(HWND dialog, const EditFields& f, bool customOffered) {
    // In the order Tab walks them; the name, date and time where the form's
    // 添加日程 has them.
    MakeControl(dialog, 0, "STATIC", "日程名称：", SS_LEFTNOWORDWRAP, 8, 12, 56, 20, -1);
    const HWND name =
        MakeControl(dialog, WS_EX_CLIENTEDGE, "EDIT", f.name.c_str(),
                    WS_TABSTOP | WS_GROUP | ES_AUTOHSCROLL, 72, 10, 216, 20, k修改_名称);
    SendMessageW(name, EM_LIMITTEXT, 0, 0);
    MakeControl(dialog, 0, "STATIC", "提醒时间：", SS_LEFTNOWORDWRAP, 8, 38, 56, 20, -1);
    const HWND date =
        MakeControl(dialog, WS_EX_CLIENTEDGE, DATETIMEPICK_CLASSA, "",
                    WS_TABSTOP | DTS_LONGDATEFORMAT | DTS_UPDOWN, 72, 36, 112, 20, k修改_日期);
    SendMessageW(date, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(kDatePickerFormat));
    // Read by their captions, not by the date or the choice they show.
    NameForReaders(date, "提醒时间：");
    SYSTEMTIME st = {};
    st.wYear = static_cast<WORD>(f.date.Year());
    st.wMonth = static_cast<WORD>(f.date.Month());
    st.wDay = static_cast<WORD>(f.date.Day());
    SendMessageW(date, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
    const HWND time = MakeControl(dialog, WS_EX_CLIENTEDGE, "EDIT", f.typed.c_str(),
                                  WS_TABSTOP | ES_AUTOHSCROLL, 192, 36, 96, 20, k修改_时间);
    SendMessageW(time, EM_LIMITTEXT, 0, 0);
    MakeControl(dialog, 0, "STATIC", "重复：", SS_LEFTNOWORDWRAP, 8, 64, 56, 20, -1);
    const HWND repeat =
        MakeControl(dialog, 0, "COMBOBOX", "", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 72, 62,
                    120, 200, k修改_重复);
    NameForReaders(repeat, "重复：");
    const int last =
        static_cast<int>(customOffered ? recurrence::Preset::kCustom : recurrence::Preset::kYearly);
    for (int p = 0; p <= last; ++p) {
        const char* word =
            p == 0 ? "不重复" : recurrence::PresetLabel(static_cast<recurrence::Preset>(p));
        const LRESULT at = AddComboText(repeat, word);
        SendMessageW(repeat, CB_SETITEMDATA, static_cast<WPARAM>(at), p);
        if (p == f.repeat) SendMessageW(repeat, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
    }
    MakeControl(dialog, 0, "BUTTON", "确定", WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 136, 96, 72,
                24, IDOK);
    MakeControl(dialog, 0, "BUTTON", "取消", WS_TABSTOP | BS_PUSHBUTTON, 216, 96, 72, 24, IDCANCEL);
    SetFocus(name);
    SendMessageW(name, EM_SETSEL, 0, -1);
}

// Collects the controls' contents. unsavable holds the id of the first text field that TypedText
// refused, the name before the time, and stays 0 when both were taken.
EditFields Read(HWND dialog) {
    EditFields f;
    if (!TypedText(GetDlgItem(dialog, k修改_名称), f.name)) f.unsavable = k修改_名称;
    if (!TypedText(GetDlgItem(dialog, k修改_时间), f.typed) && f.unsavable == 0) {
        f.unsavable = k修改_时间;
    }
    SYSTEMTIME st = {};
    if (SendMessageW(GetDlgItem(dialog, k修改_日期), DTM_GETSYSTEMTIME, 0,
                     reinterpret_cast<LPARAM>(&st)) != GDT_VALID ||
        !DateTime::FromParts(st.wYear, st.wMonth, st.wDay, 0, 0, 0, f.date)) {
        // A date that the picker or DateTime rejects becomes the earliest one instead of staying
        // unset.
        f.date = EarliestDateTime();
    }
    const HWND repeat = GetDlgItem(dialog, k修改_重复);
    const LRESULT at = SendMessageW(repeat, CB_GETCURSEL, 0, 0);
    f.repeat =
        at == CB_ERR
            ? 0
            : static_cast<int>(SendMessageW(repeat, CB_GETITEMDATA, static_cast<WPARAM>(at), 0));
    return f;
}

}  // namespace

// accept returns 0 to let the dialog close, or the id of the control at fault to keep it open. The
// result is true only after an accepted OK; cancelling gives false.
bool RunEditDialog(HWND owner, const EditFields& fields, bool customOffered,
                   const std::function<int(const EditFields&)>& accept) {
    return RunFormDialog(owner, "修改日程", 296, 128,
                         [&](HWND dialog, UINT msg, WPARAM wp, LPARAM) -> INT_PTR {
                             if (msg == WM_INITDIALOG) {
                                 CreateControls(dialog, fields, customOffered);
                                 // TRUE would let the dialog manager move the focus to its own
                                 // choice, away from the name box.
                                 return FALSE;  // the focus is set
                             }
                             if (msg != WM_COMMAND) return FALSE;
                             if (LOWORD(wp) == IDCANCEL) {
                                 EndDialog(dialog, IDCANCEL);
                                 return TRUE;
                             }
                             if (LOWORD(wp) != IDOK) return FALSE;
                             const int wrong = accept(Read(dialog));
                             if (wrong == 0) {
                                 EndDialog(dialog, IDOK);
                             } else {
                                 // The entry was refused: the dialog stays open with the control
                                 // at fault focused and its text selected, ready to be typed over.
                                 const HWND control = GetDlgItem(dialog, wrong);
                                 SetFocus(control);
                                 SendMessageW(control, EM_SETSEL, 0, -1);
                             }
                             return TRUE;
                         }) == IDOK;
}

}  // namespace tabrino
