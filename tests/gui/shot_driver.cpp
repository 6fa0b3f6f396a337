// Puts the real program into the state a README screenshot shows, and leaves
// it running for the picture to be taken (tools/screenshots.sh).
//   shot_driver main FOLDER     the main window with a few schedules
//   shot_driver popup FOLDER    a reminder resting above the taskbar
//   shot_driver tray FOLDER     the window in the tray, its menu open
//   shot_driver late FOLDER     a reminder that came late, with its due time
//   shot_driver edit FOLDER     the main window with the dialog of 修改… open
//   shot_driver sync FOLDER     the dialog of 同步设置… filled in
//   shot_driver tip FOLDER      in the tray after a sync that failed (the tip shows on hover)
#include <cstdio>
#include <string>

#include "driver.h"

using namespace gui;

namespace {

bool Add(Tabrino& t, const std::string& name, int y, int m, int d, const std::string& time) {
    t.SetText(k编辑框1, name);
    t.SetDate(y, m, d);
    t.SetText(k编辑框2, time);
    const int before = t.RowCount();
    t.ClickControl(k按钮);
    const Box box = t.WaitForBox();
    if (!box) return false;
    t.Answer(box, IDOK);
    return WaitFor([&] { return t.RowCount() == before + 1; });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: shot_driver main|popup|tray|late|edit|sync|tip|box FOLDER\n");
        return 2;
    }
    const std::string mode = argv[1];
    const std::string exe = std::string(argv[2]) + "\\Tabrino.exe";
    CopyFileA(TABRINO_EXE, exe.c_str(), FALSE);
    auto t = Tabrino::Start(exe);
    if (!t || !t->WaitForWindow()) return 1;
    if (mode == "main" || mode == "edit") {
        if (!Add(*t, "项目周会", 2099, 1, 22, "9时30分") ||
            !Add(*t, "牙医预约", 2099, 2, 3, "15时") ||
            !Add(*t, "给妈妈打电话", 2099, 2, 14, "20时15分")) {
            return 1;
        }
        // The weekly meeting repeats: 重复 > 每周 from the list's menu.
        const RECT row0 = t->RowRect(0);
        t->ClickAt({row0.left + 20, (row0.top + row0.bottom) / 2}, true);
        if (!t->WaitForMenu()) return 1;
        for (const int key :
             {VK_DOWN, VK_DOWN, VK_DOWN, VK_RIGHT, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}) {
            t->Key(key);
        }
        if (!WaitFor([&] { return t->Cell(0, 2) == "每周"; })) return 1;
        t->SetText(k编辑框1, "");
        // Park the pointer away from the tooltips.
        t->MovePointer({900, 80});
    }
    if (mode == "edit") {
        // 修改… on the weekly meeting, its time being changed.
        const RECT row0 = t->RowRect(0);
        t->ClickAt({row0.left + 20, (row0.top + row0.bottom) / 2});
        t->Key(VK_F2);
        const HWND dialog = t->WaitForEditDialog();
        if (!dialog) return 1;
        gui::SetTextOf(GetDlgItem(dialog, k修改_时间), "14时");
        t->MovePointer({900, 80});
    }
    if (mode == "popup" || mode == "late") {
        SYSTEMTIME now;
        GetLocalTime(&now);
        // This minute, early enough in it that the reminder is not late.
        while (now.wSecond > 40) {
            Sleep(1000);
            GetLocalTime(&now);
        }
        const std::string thisMinute =
            std::to_string(now.wHour) + "时" + std::to_string(now.wMinute) + "分";
        // A reminder raised, resting above the taskbar.
        auto raise = [&](const std::string& name, const SYSTEMTIME& day,
                         const std::string& time) -> HWND {
            // Due at once, so a check may take the row before it is counted.
            t->SetText(k编辑框1, name);
            t->SetDate(day.wYear, day.wMonth, day.wDay);
            t->SetText(k编辑框2, time);
            t->ClickControl(k按钮);
            const Box box = t->WaitForBox();
            if (box) t->Answer(box, IDOK);
            if (!box) {
                std::fprintf(stderr, "adding %s failed\n", name.c_str());
                return nullptr;
            }
            HWND popup = nullptr;
            if (!WaitFor(
                    [&] { return (popup = t->FindOwnWindow("TabrinoReminderPopup")) != nullptr; },
                    15000)) {
                return nullptr;
            }
            // Until it has climbed to its resting place.
            RECT last = {}, r = {};
            WaitFor(
                [&] {
                    last = r;
                    GetWindowRect(popup, &r);
                    return r.top == last.top && r.top < GetSystemMetrics(SM_CYSCREEN) - 100;
                },
                5000);
            return popup;
        };
        // The picture shows the second pop-up, the first having been closed
        // with a real click on its button: the button looks untouched again.
        if (mode == "late") {
            // Due yesterday morning, while the computer was off.
            FILETIME ft;
            SystemTimeToFileTime(&now, &ft);
            ULARGE_INTEGER at = {{ft.dwLowDateTime, ft.dwHighDateTime}};
            at.QuadPart -= 24ULL * 3600 * 10000000;
            ft = {at.LowPart, at.HighPart};
            SYSTEMTIME yesterday;
            FileTimeToSystemTime(&ft, &yesterday);
            if (raise("交房租", yesterday, "9时30分") == nullptr) {
                std::fprintf(stderr, "the late reminder was not raised\n");
                return 1;
            }
            t->MovePointer({300, 80});
            std::printf("%lu\n", t->pid());
            t.release();
            return 0;
        }
        HWND first = raise("牙医预约", now, thisMinute);
        if (first == nullptr) {
            std::fprintf(stderr, "the first pop-up was not raised\n");
            return 1;
        }
        RECT close;
        GetWindowRect(GetDlgItem(first, 2), &close);
        t->ClickAt({(close.left + close.right) / 2, (close.top + close.bottom) / 2});
        if (!WaitFor([&] { return !IsWindow(first); }, 5000)) {
            std::fprintf(stderr, "the close button did not close the pop-up\n");
            return 1;
        }
        t->EnsureForeground();
        if (raise("项目周会", now, thisMinute) == nullptr) {
            std::fprintf(stderr, "the second pop-up was not raised\n");
            return 1;
        }
        t->MovePointer({300, 80});
    }
    if (mode == "sync" || mode == "tip") {
        // A sync set up with a server that does not answer: the tip says so.
        const std::string cli = std::string(argv[2]) + "\\tabrino-cli.exe";
        CopyFileA(TABRINO_CLI, cli.c_str(), FALSE);
        SetCursorPos(400, 300);
        PostMessageA(t->main(), WM_USER + 100, 100, WM_RBUTTONUP);
        HWND menu = t->WaitForMenu();
        if (!menu) return 1;
        for (int i = 0; i < 3; ++i) PostMessageA(menu, WM_KEYDOWN, VK_DOWN, 0);
        PostMessageA(menu, WM_KEYDOWN, VK_RETURN, 0);
        const HWND dialog = t->WaitForDialog(k同步_地址);
        if (!dialog) return 1;
        t->Type("https://cal.example.org/dav/alice/calendar/");
        t->Key(VK_TAB);
        t->Type("alice");
        t->Key(VK_TAB);
        t->Type("secret");
        if (mode == "tip") {
            SetDlgItemTextA(dialog, k同步_地址, "http://127.0.0.1:9/alice/calendar/");
            PostMessageA(dialog, WM_COMMAND, IDOK, 0);
            if (!WaitFor([&] { return t->SyncLine().rfind("同步失败", 0) == 0; }, 30000)) return 1;
            PostMessageA(t->main(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
            if (!WaitFor([&] { return t->TrayIconPresent(); }, 5000)) return 1;
            // The pointer resting on the icon, at the screen's corner.
            const int x = GetSystemMetrics(SM_CXSCREEN) - 11,
                      y = GetSystemMetrics(SM_CYSCREEN) - 11;
            t->MovePointer({x - 4, y});
            Sleep(200);
            t->MovePointer({x, y});
        }
    }
    if (mode == "box") {
        // 添加 with no name: the box that asks for one.
        t->SetText(k编辑框1, "");
        t->ClickControl(k按钮);
        if (!t->WaitForBox()) return 1;
        t->MovePointer({900, 80});
    }
    if (mode == "tray") {
        PostMessageA(t->main(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
        if (!WaitFor([&] { return t->TrayIconPresent(); }, 5000)) return 1;
        // Where a user's pointer is when they right-click the icon.
        SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 40, GetSystemMetrics(SM_CYSCREEN) - 10);
        PostMessageA(t->main(), WM_USER + 100, 100, WM_RBUTTONUP);
        if (!t->WaitForMenu()) return 1;
    }
    // Leave it running for the picture; the script ends it.
    std::printf("%lu\n", t->pid());
    t.release();
    return 0;
}
