#include "sync_settings_dialog.h"

#include <utility>

#include "accessible_part.h"
#include "control_ids.h"
#include "crypto.h"
#include "file_io.h"
#include "form_dialog.h"
#include "message_box.h"
#include "secret_store.h"
#include "sync_report.h"
#include "sync_runner.h"
#include "sync_settings.h"
#include "text_codec.h"
#include "window_text.h"

namespace tabrino {

using namespace controls;

namespace {

// The runner's answer to 测试 has come.
constexpr UINT kMsgTrialDone = WM_APP + 20;

// The destructor wipes the typed password on whichever path a handler returns, early refusals
// included. Copying is deleted so that no second Fields holds the password.
struct Fields {
    std::string url, user, password;
    Fields() = default;
    Fields(const Fields&) = delete;
    Fields& operator=(const Fields&) = delete;
    ~Fields() { crypto::Wipe(password); }
};

// The fields, with an address; without one the box says so and the focus
// goes there.
bool Read(HWND dialog, Fields& f) {
    // The loop stops at the first field that cannot be stored, so one box appears at a time and
    // the focus lands on the field it is about. An empty field passes here.
    for (const auto& [id, field] : {std::pair<int, std::string*>{k同步_地址, &f.url},
                                    {k同步_用户, &f.user},
                                    {k同步_密码, &f.password}}) {
        if (!TypedText(GetDlgItem(dialog, id), *field)) {
            ShowBox("其中有无法保存的字符（例如表情符号），请修改后再试。", "错误",
                    MB_ICONEXCLAMATION);
            SetFocus(GetDlgItem(dialog, id));
            return false;
        }
    }
    // Spaces around an address are never meant.
    while (!f.url.empty() && f.url.back() == ' ') f.url.pop_back();
    while (!f.url.empty() && f.url.front() == ' ') f.url.erase(0, 1);
    // Tested after the trimming, so an address of spaces alone is refused like an empty one. The
    // user name and the password are taken as typed, spaces included.
    if (!f.url.empty()) return true;
    ShowBox("请输入服务器地址！", "错误", MB_ICONEXCLAMATION);
    SetFocus(GetDlgItem(dialog, k同步_地址));
    return false;
}

void CreateControls(HWND dialog, const SyncSettings& now, bool kept) {
    const auto label = [&](const char* text, int y) {
        MakeControl(dialog, 0, "STATIC", text, SS_LEFTNOWORDWRAP, 8, y + 2, 72, 20, -1);
    };
    label("服务器地址：", 10);
    const HWND url =
        MakeControl(dialog, WS_EX_CLIENTEDGE, "EDIT", now.url.c_str(),
                    WS_TABSTOP | WS_GROUP | ES_AUTOHSCROLL, 80, 10, 232, 20, k同步_地址);
    label("日历：", 36);
    const HWND calendars =
        MakeControl(dialog, 0, "COMBOBOX", "", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 80, 36,
                    232, 160, k同步_日历);
    EnableWindow(calendars, FALSE);
    NameForReaders(calendars, "日历：");  // else read by the calendar it shows
    label("用户名：", 62);
    MakeControl(dialog, WS_EX_CLIENTEDGE, "EDIT", now.user.c_str(), WS_TABSTOP | ES_AUTOHSCROLL, 80,
                62, 232, 20, k同步_用户);
    label("密码：", 88);
    MakeControl(dialog, WS_EX_CLIENTEDGE, "EDIT", "", WS_TABSTOP | ES_AUTOHSCROLL | ES_PASSWORD, 80,
                88, 232, 20, k同步_密码);
    MakeControl(dialog, 0, "STATIC", kept ? "密码已保存（不显示）；不改就留空。" : "",
                SS_LEFTNOWORDWRAP, 8, 116, 304, 16, k同步_状态);
    MakeControl(dialog, 0, "BUTTON", "测试", WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON, 8, 140, 64, 24,
                k同步_测试);
    const HWND stop = MakeControl(dialog, 0, "BUTTON", "停止同步", WS_TABSTOP | BS_PUSHBUTTON, 80,
                                  140, 72, 24, k同步_停止);
    EnableWindow(stop, !now.url.empty());
    MakeControl(dialog, 0, "BUTTON", "确定", WS_TABSTOP | BS_DEFPUSHBUTTON, 168, 140, 68, 24, IDOK);
    MakeControl(dialog, 0, "BUTTON", "取消", WS_TABSTOP | BS_PUSHBUTTON, 244, 140, 68, 24,
                IDCANCEL);
    SetFocus(url);
    // All of it selected, to be typed over, with the caret (and so the view)
    // at its start: the server's name shows, whatever the address's length.
    SendMessageW(url, EM_SETSEL, static_cast<WPARAM>(GetWindowTextLengthW(url)), 0);
    SendMessageW(url, EM_SCROLLCARET, 0, 0);
}

}  // namespace

SyncSetupOutcome RunSyncSettingsDialog(HWND owner, const std::string& cli,
                                       const std::string& table) {
    FileSystem& fs = RealFileSystem();
    const std::string iniPath = SettingsPathBeside(table);
    std::string ini;
    ReadSmallFile(fs, iniPath, ini);
    const SyncSettings before = ReadSyncSettings(ini, table);
    const bool kept = !before.url.empty() && HasSecret(SyncPasswordTarget(before.url, before.user));
    SyncSetupOutcome outcome = SyncSetupOutcome::kUnchanged;
    SyncRunner runner;
    SyncRun trialRun;
    std::vector<std::pair<std::string, std::string>> found;

    const auto trial = [&](HWND dialog) {
        Fields f;
        if (!Read(dialog, f)) return;
        // The companion's line is UTF-8, as the table's path is.
        std::vector<std::string> args = {"--table",
                                         table,
                                         "sync",
                                         "--dry-run",
                                         "--report=json",
                                         "--url",
                                         TableToUtf8OrQuestionMarks(f.url)};
        if (!f.user.empty()) {
            args.insert(args.end(), {"--user", TableToUtf8OrQuestionMarks(f.user)});
        }
        // A password typed here goes on the companion's standard input,
        // never on its command line; else it takes the one kept.
        if (!f.password.empty()) args.push_back("--password-stdin");
        const bool started =
            runner.Start(cli, args, f.password, [&trialRun, dialog](const SyncRun& r) {
                trialRun = r;
                PostMessageW(dialog, kMsgTrialDone, 0, 0);
            });
        if (!started) {
            SetDlgItemTextGbk(dialog, k同步_状态, "连接失败：找不到 tabrino-cli.exe。");
            return;
        }
        EnableWindow(GetDlgItem(dialog, k同步_测试), FALSE);
        SetDlgItemTextGbk(dialog, k同步_状态, "正在连接……");
    };
    const auto trialDone = [&](HWND dialog) {
        runner.Finish();
        EnableWindow(GetDlgItem(dialog, k同步_测试), TRUE);
        const SyncTrial t = ReadSyncTrial(trialRun.exitCode, trialRun.output);
        SetDlgItemTextGbk(dialog, k同步_状态, t.text);
        if (t.calendars.empty()) return;
        // The server's calendars, to pick one: its address becomes the one
        // kept.
        found = t.calendars;
        const HWND box = GetDlgItem(dialog, k同步_日历);
        SendMessageW(box, CB_RESETCONTENT, 0, 0);
        for (const auto& [address, name] : found) {
            const std::string item = name.empty() ? address : name + "  " + address;
            AddComboText(box, item);
        }
        EnableWindow(box, TRUE);
        SetFocus(box);
    };
    const auto save = [&](HWND dialog) {
        Fields f;
        if (!Read(dialog, f)) return false;
        std::string text;
        ReadSmallFile(fs, iniPath, text);
        if (!WriteSmallFile(fs, iniPath, WithSyncSettings(text, table, {f.url, f.user})) ||
            (!f.password.empty() && !KeepSecret(SyncPasswordTarget(f.url, f.user), f.password))) {
            ShowBox("同步设置保存失败！", "提示", MB_ICONERROR);
            return false;
        }
        return true;
    };
    const auto stopSyncing = [&] {
        std::string text;
        ReadSmallFile(fs, iniPath, text);
        WriteSmallFile(fs, iniPath, WithSyncSettings(text, table, {}));
        ForgetSecret(SyncPasswordTarget(before.url, before.user));
    };

    RunFormDialog(
        owner, "同步设置", 320, 172, [&](HWND dialog, UINT msg, WPARAM wp, LPARAM) -> INT_PTR {
            switch (msg) {
            case WM_INITDIALOG:
                CreateControls(dialog, before, kept);
                return FALSE;  // the focus is set
            case kMsgTrialDone:
                trialDone(dialog);
                return TRUE;
            case WM_COMMAND:
                break;
            default:
                return FALSE;
            }
            switch (LOWORD(wp)) {
            case k同步_地址:
                // Left after typing, the address shows from its start again.
                if (HIWORD(wp) == EN_KILLFOCUS) {
                    const HWND url = GetDlgItem(dialog, k同步_地址);
                    SendMessageW(url, EM_SETSEL, 0, 0);
                    SendMessageW(url, EM_SCROLLCARET, 0, 0);
                }
                return TRUE;
            case k同步_测试:
                if (HIWORD(wp) == BN_CLICKED) trial(dialog);
                return TRUE;
            case k同步_日历:
                if (HIWORD(wp) == CBN_SELCHANGE) {
                    const LRESULT at = SendDlgItemMessageW(dialog, k同步_日历, CB_GETCURSEL, 0, 0);
                    if (at >= 0 && static_cast<std::size_t>(at) < found.size()) {
                        SetDlgItemTextGbk(dialog, k同步_地址,
                                          found[static_cast<std::size_t>(at)].first);
                    }
                }
                return TRUE;
            case k同步_停止:
                if (HIWORD(wp) != BN_CLICKED) return TRUE;
                runner.Stop(2000);
                stopSyncing();
                outcome = SyncSetupOutcome::kStopped;
                EndDialog(dialog, IDOK);
                return TRUE;
            case IDOK:
                if (!save(dialog)) return TRUE;
                runner.Stop(2000);
                outcome = SyncSetupOutcome::kSaved;
                EndDialog(dialog, IDOK);
                return TRUE;
            case IDCANCEL:
                runner.Stop(2000);
                EndDialog(dialog, IDCANCEL);
                return TRUE;
            default:
                return FALSE;
            }
        });
    return outcome;
}

}  // namespace tabrino
