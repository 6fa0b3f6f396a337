#include "hotkey_dialog.h"

#include <commctrl.h>

#include "accessible_part.h"
#include "control_ids.h"
#include "form_dialog.h"
#include "window_text.h"

namespace tabrino {

using namespace controls;

void RunHotkeyDialog(HWND owner, const HotkeyChoice& current,
                     const std::function<bool(const HotkeyChoice&)>& apply) {
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_HOTKEY_CLASS};
    InitCommonControlsEx(&icc);
    RunFormDialog(
        owner, "设置热键", 296, 96, [&](HWND dialog, UINT msg, WPARAM wp, LPARAM) -> INT_PTR {
            const HWND key = GetDlgItem(dialog, k热键_键);
            switch (msg) {
            case WM_INITDIALOG: {
                MakeControl(dialog, 0, "STATIC", "热键：", SS_LEFTNOWORDWRAP, 8, 12, 48, 20, -1);
                const HWND box = MakeControl(dialog, WS_EX_CLIENTEDGE, HOTKEY_CLASSA, "",
                                             WS_TABSTOP | WS_GROUP, 56, 10, 160, 20, k热键_键);
                NameForReaders(box, "热键：");  // else read by the keys it shows
                // A key without Ctrl or Alt would be taken from every program's
                // typing: such a choice becomes Ctrl+Alt with it.
                SendMessageW(box, HKM_SETRULES, HKCOMB_NONE | HKCOMB_S,
                             MAKELPARAM(HOTKEYF_CONTROL | HOTKEYF_ALT, 0));
                if (current.key != 0) {
                    SendMessageW(box, HKM_SETHOTKEY, MAKEWORD(current.key, current.modifiers), 0);
                }
                const HWND none =
                    MakeControl(dialog, 0, "BUTTON", "无", WS_TABSTOP | BS_AUTOCHECKBOX, 232, 10,
                                56, 20, k热键_无);
                if (current.key == 0) {
                    SendMessageW(none, BM_SETCHECK, BST_CHECKED, 0);
                    EnableWindow(box, FALSE);
                }
                MakeControl(dialog, 0, "STATIC", "按下新的组合键，或选“无”不用热键。",
                            SS_LEFTNOWORDWRAP, 8, 40, 280, 16, -1);
                MakeControl(dialog, 0, "BUTTON", "确定", WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON,
                            136, 64, 72, 24, IDOK);
                MakeControl(dialog, 0, "BUTTON", "取消", WS_TABSTOP | BS_PUSHBUTTON, 216, 64, 72,
                            24, IDCANCEL);
                SetFocus(current.key == 0 ? none : box);
                return FALSE;  // the focus is set
            }
            case WM_COMMAND:
                break;
            default:
                return FALSE;
            }
            switch (LOWORD(wp)) {
            case k热键_无:
                EnableWindow(
                    key, SendDlgItemMessageW(dialog, k热键_无, BM_GETCHECK, 0, 0) != BST_CHECKED);
                return TRUE;
            case IDOK: {
                HotkeyChoice choice{0, 0};
                if (SendDlgItemMessageW(dialog, k热键_无, BM_GETCHECK, 0, 0) != BST_CHECKED) {
                    const auto word = static_cast<WORD>(SendMessageW(key, HKM_GETHOTKEY, 0, 0));
                    choice = {LOBYTE(word), HIBYTE(word)};
                    // Nothing pressed yet: the key it had stays.
                    if (choice.key == 0) choice = current;
                }
                if (apply(choice)) {
                    EndDialog(dialog, IDOK);
                } else {
                    SetFocus(key);
                }
                return TRUE;
            }
            case IDCANCEL:
                EndDialog(dialog, IDCANCEL);
                return TRUE;
            default:
                return FALSE;
            }
        });
}

}  // namespace tabrino
