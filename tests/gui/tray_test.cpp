// The real Tabrino.exe in the notification area, with its hotkey, and its
// start-at-login shortcut, under Wine.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <functional>
#include <string>
#include <vector>

#include "driver.h"
#include "product.h"
#include "schedule_table.h"
#include "wide_text.h"

namespace gui {
namespace {

bool Centred(HWND w) {
    RECT r;
    GetWindowRect(w, &r);
    return r.left == (GetSystemMetrics(SM_CXSCREEN) - (r.right - r.left)) / 2 &&
           r.top == (GetSystemMetrics(SM_CYSCREEN) - (r.bottom - r.top)) / 2;
}

bool Shown(HWND w) {
    return IsWindowVisible(w) && !IsIconic(w);
}

// Whether another program could take Ctrl+A now (it gives it back at once).
bool HotkeyIsFree(UINT modifiers, UINT key) {
    if (!RegisterHotKey(nullptr, 0x1234, modifiers, key)) return false;
    UnregisterHotKey(nullptr, 0x1234);
    return true;
}

bool CtrlAIsFree() {
    return HotkeyIsFree(MOD_CONTROL, 'A');
}

// Keys held down in order, then let go in the reverse order.
void Chord(const std::vector<WORD>& keys) {
    std::vector<INPUT> in;
    for (const WORD k : keys) {
        INPUT i = {};
        i.type = INPUT_KEYBOARD;
        i.ki.wVk = k;
        in.push_back(i);
    }
    for (auto k = keys.rbegin(); k != keys.rend(); ++k) {
        INPUT i = {};
        i.type = INPUT_KEYBOARD;
        i.ki.wVk = *k;
        i.ki.dwFlags = KEYEVENTF_KEYUP;
        in.push_back(i);
    }
    SendInput(static_cast<UINT>(in.size()), in.data(), sizeof(INPUT));
    Sleep(200);
}

std::string StartupFolder() {
    wchar_t path[MAX_PATH] = L"";
    SHGetSpecialFolderPathW(nullptr, path, CSIDL_STARTUP, TRUE);
    return tabrino::PathFromWide(path);
}

class TrayTest : public ::testing::Test {
protected:
    void SetUp() override { DeleteFileW(tabrino::WidePath(Shortcut()).c_str()); }
    void TearDown() override { DeleteFileW(tabrino::WidePath(Shortcut()).c_str()); }

    static std::string Shortcut() { return StartupFolder() + "\\Tabrino.lnk"; }

    std::unique_ptr<Tabrino> Launch(const std::string& exe = "") {
        auto t = Tabrino::Start(exe.empty() ? folder_.Exe() : exe);
        EXPECT_TRUE(t && t->WaitForWindow()) << "the main window never appeared";
        return t;
    }

    // The minimise box, as a click on it asks for it.
    void Minimise(Tabrino& t) {
        PostMessageA(t.main(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
        ASSERT_TRUE(
            WaitFor([&] { return !IsWindowVisible(t.main()) && t.TrayIconPresent(); }, 5000))
            << "not hidden in the tray";
        EXPECT_TRUE(IsIconic(t.main()));
    }

    void TrayClick(Tabrino& t, UINT mouseMessage) {
        PostMessageA(t.main(), WM_USER + 100, 100, mouseMessage);
    }

    // Opens "高级" from the tray icon and chooses its item number (1 to 4).
    void TrayMenu(Tabrino& t, int item) {
        SetCursorPos(400, 300);
        TrayClick(t, WM_RBUTTONUP);
        HWND menu = t.WaitForMenu();
        ASSERT_TRUE(menu);
        RECT r;
        GetWindowRect(menu, &r);
        EXPECT_EQ(r.left, 403);
        EXPECT_EQ(r.top, 303);
        for (int i = 0; i < item; ++i) PostMessageA(menu, WM_KEYDOWN, VK_DOWN, 0);
        PostMessageA(menu, WM_KEYDOWN, VK_RETURN, 0);
    }

    void AsideAndCheckItComesBack(Tabrino& t, const std::function<void()>& action) {
        SetWindowPos(t.main(), nullptr, 20, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        action();
        EXPECT_TRUE(WaitFor([&] { return Shown(t.main()) && Centred(t.main()); }, 5000));
    }

    ProgramFolder folder_;
};

TEST_F(TrayTest, MinimisingHidesInTheTrayAndALeftClickBringsItBackCentred) {
    auto t = Launch();
    ASSERT_TRUE(t);
    EXPECT_FALSE(t->TrayIconPresent());
    SetWindowPos(t->main(), nullptr, 20, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    Minimise(*t);
    TrayClick(*t, WM_LBUTTONDBLCLK);  // nothing
    Sleep(300);
    EXPECT_FALSE(IsWindowVisible(t->main()));
    TrayClick(*t, WM_LBUTTONUP);
    EXPECT_TRUE(WaitFor([&] { return Shown(t->main()) && !t->TrayIconPresent(); }, 5000));
    EXPECT_TRUE(Centred(t->main()));
    // Dragging the window leaves the tray alone.
    SetWindowPos(t->main(), nullptr, 50, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    Sleep(300);
    EXPECT_FALSE(t->TrayIconPresent());
    EXPECT_TRUE(IsWindowVisible(t->main()));
}

TEST_F(TrayTest, TrayMenuShowsTheWindowOrEndsTheProgramFreeingCtrlA) {
    auto t = Launch();
    ASSERT_TRUE(t);
    EXPECT_FALSE(CtrlAIsFree()) << "Ctrl+A is ours while we run";
    Minimise(*t);
    TrayMenu(*t, 1);  // 显示
    EXPECT_TRUE(WaitFor([&] { return Shown(t->main()) && !t->TrayIconPresent(); }, 5000));
    EXPECT_TRUE(Centred(t->main()));
    Minimise(*t);
    const HWND main = t->main();
    TrayMenu(*t, 4);  // 退出
    EXPECT_EQ(t->WaitForExit(), 0);
    EXPECT_FALSE(t->TrayIconPresent()) << "a stale icon stayed";
    EXPECT_FALSE(IsWindow(main));
    EXPECT_TRUE(CtrlAIsFree());
}

TEST_F(TrayTest, CtrlABringsTheWindowBackFromTheTrayOrFromAside) {
    auto t = Launch();
    ASSERT_TRUE(t);
    // A second copy ends at once and leaves Ctrl+A with the first.
    ProgramFolder other;
    auto second = Tabrino::Start(other.Exe());
    ASSERT_TRUE(second);
    EXPECT_EQ(second->WaitForExit(), 0);
    EXPECT_FALSE(CtrlAIsFree());

    Minimise(*t);
    t->PressCtrlA();
    EXPECT_TRUE(WaitFor([&] { return Shown(t->main()) && !t->TrayIconPresent(); }, 5000));
    EXPECT_TRUE(Centred(t->main()));
    AsideAndCheckItComesBack(*t, [&] { t->PressCtrlA(); });
    // The name box does not see the keystroke: its text stays unselected.
    t->SetText(k编辑框1, "abc");
    t->ClickControl(k编辑框1);
    SendMessageA(t->control(k编辑框1), EM_SETSEL, 3, 3);
    t->PressCtrlA();
    DWORD from = 0, to = 0;
    SendMessageA(t->control(k编辑框1), EM_GETSEL, reinterpret_cast<WPARAM>(&from),
                 reinterpret_cast<LPARAM>(&to));
    EXPECT_EQ(from, to);
}

TEST_F(TrayTest, AMinimisedStartEndsHiddenInTheTray) {
    auto t = Tabrino::Start(folder_.Exe(), {}, SW_SHOWMINNOACTIVE);
    ASSERT_TRUE(t);
    ASSERT_TRUE(t->WaitForHiddenWindow());
    EXPECT_TRUE(WaitFor([&] { return t->TrayIconPresent(); }, 10000));
    // Hidden once its icon is there, a moment after.
    EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(t->main()); }, 5000));
    TrayClick(*t, WM_LBUTTONUP);
    EXPECT_TRUE(WaitFor([&] { return Shown(t->main()) && Centred(t->main()); }, 5000));
}

TEST_F(TrayTest, ANewTaskbarGetsTheIconAgain) {
    auto t = Launch();
    ASSERT_TRUE(t);
    Minimise(*t);
    // The shell restarted: its new taskbar holds no icons.
    NOTIFYICONDATAA data = {};
    data.cbSize = NOTIFYICONDATAA_V1_SIZE;
    data.hWnd = t->main();
    data.uID = 100;
    ASSERT_TRUE(Shell_NotifyIconA(NIM_DELETE, &data));
    EXPECT_FALSE(t->TrayIconPresent());
    PostMessageA(HWND_BROADCAST, RegisterWindowMessageA("TaskbarCreated"), 0, 0);
    EXPECT_TRUE(WaitFor([&] { return t->TrayIconPresent(); }, 5000));
}

// 设置热键…: a key pressed in the hotkey control becomes the hotkey at once,
// brings the window back from the tray and gives Ctrl+A back to every
// program; the next start keeps it; 无 leaves no hotkey at all.
TEST_F(TrayTest, AnotherHotkeyOrNoneGivesCtrlABack) {
    auto t = Launch();
    ASSERT_TRUE(t);
    EXPECT_FALSE(CtrlAIsFree());
    auto choose = [&](const std::function<void(HWND)>& pick) {
        Minimise(*t);
        TrayMenu(*t, 2);  // 设置热键…
        const HWND dialog = t->WaitForDialog(k热键_键);
        ASSERT_TRUE(dialog);
        pick(dialog);
        RECT ok;
        GetWindowRect(GetDlgItem(dialog, IDOK), &ok);
        t->ClickAt({(ok.left + ok.right) / 2, (ok.top + ok.bottom) / 2});
        ASSERT_TRUE(WaitFor([&] { return !IsWindow(dialog); }));
    };
    choose([&](HWND dialog) {
        ASSERT_TRUE(WaitFor([&] { return t->Focus() == GetDlgItem(dialog, k热键_键); }));
        Chord({VK_CONTROL, VK_MENU, 'T'});
    });
    EXPECT_TRUE(CtrlAIsFree());
    EXPECT_FALSE(HotkeyIsFree(MOD_CONTROL | MOD_ALT, 'T'));
    EXPECT_NE(ReadFileBytes(folder_.File("Tabrino.ini")).find("key=Ctrl+Alt+T"), std::string::npos);
    Chord({VK_CONTROL, VK_MENU, 'T'});
    EXPECT_TRUE(WaitFor([&] { return Shown(t->main()); }, 5000));

    // The next start takes it again, and says nothing.
    Minimise(*t);
    TrayMenu(*t, 4);  // 退出
    ASSERT_EQ(t->WaitForExit(), 0);
    t = Launch();
    ASSERT_TRUE(t);
    EXPECT_TRUE(WaitFor([&] { return !HotkeyIsFree(MOD_CONTROL | MOD_ALT, 'T'); }));
    EXPECT_TRUE(CtrlAIsFree());
    Sleep(500);
    EXPECT_EQ(t->CurrentBox().hwnd, nullptr) << t->CurrentBox().text;

    // 无: no hotkey at all.
    choose([&](HWND dialog) {
        RECT r;
        GetWindowRect(GetDlgItem(dialog, k热键_无), &r);
        t->ClickAt({r.left + 8, (r.top + r.bottom) / 2});
        ASSERT_TRUE(WaitFor([&] {
            return SendDlgItemMessageA(dialog, k热键_无, BM_GETCHECK, 0, 0) == BST_CHECKED;
        }));
    });
    EXPECT_TRUE(HotkeyIsFree(MOD_CONTROL | MOD_ALT, 'T'));
    EXPECT_TRUE(CtrlAIsFree());
    EXPECT_NE(ReadFileBytes(folder_.File("Tabrino.ini")).find("key=none"), std::string::npos);
}

// Ctrl+A held by another program at start: said once, in a box after the
// window shows, and not again at the next start.
TEST_F(TrayTest, AHotkeyHeldElsewhereIsSaidOnce) {
    ASSERT_TRUE(RegisterHotKey(nullptr, 0x4321, MOD_CONTROL, 'A'));
    auto t = Launch();
    ASSERT_TRUE(t);
    Box box = t->WaitForBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box.text,
              "热键 Ctrl+A 已被其他程序占用。可以在托盘图标菜单的“设置热键…”里另选一个。");
    t->Answer(box, IDOK);
    Minimise(*t);
    TrayMenu(*t, 4);  // 退出
    ASSERT_EQ(t->WaitForExit(), 0);
    t = Launch();
    ASSERT_TRUE(t);
    Sleep(1500);
    EXPECT_EQ(t->CurrentBox().hwnd, nullptr) << t->CurrentBox().text;
    UnregisterHotKey(nullptr, 0x4321);
}

// The shortcut as the shell reads it back.
struct Link {
    std::string path, directory, description, icon;
    int iconIndex = -1;
    int show = 0;
    WORD hotkey = 0;
};

Link ReadLink(const std::string& file) {
    Link l;
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link)))) {
        return l;
    }
    IPersistFile* persist = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)))) {
        if (SUCCEEDED(persist->Load(tabrino::WidePath(file).c_str(), STGM_READ))) {
            // Paths as UTF-8, the description as GBK, as the program has them.
            const auto path = [](const wchar_t* w) { return tabrino::PathFromWide(w); };
            wchar_t buf[MAX_PATH] = L"";
            link->GetPath(buf, MAX_PATH, nullptr, SLGP_RAWPATH);
            l.path = path(buf);
            link->GetWorkingDirectory(buf, MAX_PATH);
            l.directory = path(buf);
            link->GetDescription(buf, MAX_PATH);
            l.description = tabrino::NarrowShown(buf);
            link->GetIconLocation(buf, MAX_PATH, &l.iconIndex);
            l.icon = path(buf);
        }
        persist->Release();
    }
    link->Release();
    // The show command and the hotkey from the file's header.
    const std::string bytes = ReadFileBytes(file);
    if (bytes.size() >= 0x42) {
        l.show = static_cast<unsigned char>(bytes[0x3C]);
        l.hotkey = static_cast<WORD>(static_cast<unsigned char>(bytes[0x40]) |
                                     static_cast<unsigned char>(bytes[0x41]) << 8);
    }
    return l;
}

TEST_F(TrayTest, TickingWritesTheLoginShortcutAndClearingDeletesIt) {
    CoInitialize(nullptr);
    {
        auto t = Launch();
        ASSERT_TRUE(t);
        EXPECT_FALSE(t->IsChecked(k选择框1));
        t->ClickControl(k选择框1);
        ASSERT_TRUE(WaitFor([&] { return FileExists(Shortcut()); }, 10000))
            << "no shortcut written";
        EXPECT_TRUE(t->IsChecked(k选择框1));
        Sleep(500);
        const Link l = ReadLink(Shortcut());
        EXPECT_EQ(l.path, folder_.Exe());
        EXPECT_EQ(l.directory, folder_.path() + "\\");
        EXPECT_EQ(l.icon, folder_.Exe());
        EXPECT_EQ(l.iconIndex, 0);
        EXPECT_EQ(l.description, "Morvane博客出品");
        EXPECT_EQ(l.show, SW_SHOWMINNOACTIVE);
        if (l.hotkey != 0) {  // where the shell's object implements it
            EXPECT_EQ(l.hotkey, MAKEWORD('A', HOTKEYF_CONTROL));
        }

        t->ClickControl(k选择框1);
        EXPECT_TRUE(WaitFor([&] { return !FileExists(Shortcut()); }, 5000)) << "not deleted";
        EXPECT_FALSE(t->IsChecked(k选择框1));

        // A file of that name already there is replaced.
        ASSERT_TRUE(WriteFileBytes(Shortcut(), "not a shortcut"));
        t->ClickControl(k选择框1);
        EXPECT_TRUE(WaitFor([&] { return ReadLink(Shortcut()).path == folder_.Exe(); }, 10000));
        t->ClickControl(k编辑框1);
        t->Key(VK_ESCAPE);
        EXPECT_EQ(t->WaitForExit(), 0);
    }
    // A restart shows the box ticked, also for a shortcut written by hand.
    ASSERT_TRUE(WriteFileBytes(Shortcut(), "written by hand"));
    auto t = Launch();
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->IsChecked(k选择框1));
    CoUninitialize();
}

// The user's Startup folder moved elsewhere (its place written with an
// environment reference, as the shell writes it): the box at start shows
// whether the shortcut is in the moved folder, where the shell looks too.
TEST_F(TrayTest, AMovedStartupFolderIsTheOneTheBoxLooksAt) {
    const char kFolders[] =
        "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kFolders, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key),
              ERROR_SUCCESS);
    char old[MAX_PATH] = "";
    DWORD oldType = 0, oldSize = sizeof old;
    ASSERT_EQ(
        RegQueryValueExA(key, "Startup", nullptr, &oldType, reinterpret_cast<BYTE*>(old), &oldSize),
        ERROR_SUCCESS);
    const std::string original = StartupFolder();
    const ProgramFolder moved;
    const std::string name = moved.path().substr(moved.path().find_last_of('\\') + 1);
    const std::string value = "%TEMP%\\" + name;
    struct Restore {
        HKEY key;
        const char* old;
        DWORD type, size;
        ~Restore() {
            RegSetValueExA(key, "Startup", 0, type, reinterpret_cast<const BYTE*>(old), size);
            RegCloseKey(key);
        }
    } restore{key, old, oldType, oldSize};
    ASSERT_EQ(RegSetValueExA(key, "Startup", 0, REG_EXPAND_SZ,
                             reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>(value.size() + 1)),
              ERROR_SUCCESS);
    ASSERT_EQ(StartupFolder(), moved.path()) << "the shell does not see the moved folder";

    // A shortcut in the original place only: not started at login.
    ASSERT_TRUE(WriteFileBytes(original + "\\Tabrino.lnk", "written by hand"));
    {
        auto t = Launch();
        ASSERT_TRUE(t);
        EXPECT_FALSE(t->IsChecked(k选择框1));
        t->ClickControl(k编辑框1);
        t->Key(VK_ESCAPE);
        EXPECT_EQ(t->WaitForExit(), 0);
    }
    DeleteFileA((original + "\\Tabrino.lnk").c_str());
    ASSERT_TRUE(WriteFileBytes(moved.File("Tabrino.lnk"), "written by hand"));
    auto t = Launch();
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->IsChecked(k选择框1));
}

// A folder named in Korean: outside GBK and outside the code pages the
// tests run under (936, 1252, 950). The program, its table, its reminder and
// its login shortcut all work there.
TEST_F(TrayTest, AFolderNamedOutsideEveryCodePageHoldsTheProgram) {
    CoInitialize(nullptr);
    const ProgramFolder abroad("\xED\x83\xAD\xEB\xA6\xAC\xEB\x85\xB8-");  // "탭리노-" in UTF-8
    ASSERT_TRUE(FileExists(abroad.Exe()));
    {
        auto t = Launch(abroad.Exe());
        ASSERT_TRUE(t);
        ASSERT_TRUE(WaitFor([&] { return FileExists(abroad.File("Date.Edb")); }));
        const auto add = [&](const std::string& name, const std::string& time) {
            t->SetText(k编辑框1, name);
            t->SetText(k编辑框2, time);
            t->ClickControl(k按钮);
            const Box added = t->WaitForBox();
            ASSERT_TRUE(added);
            EXPECT_EQ(added.text, "日程添加成功！");
            t->Answer(added, IDOK);
        };
        t->SetDate(2099, 1, 1);
        add("以后", "9时");
        SYSTEMTIME now;
        GetLocalTime(&now);
        t->SetDate(now.wYear, now.wMonth, now.wDay);
        add("开会", "0时0分");  // due at the next check
        HWND popup = nullptr;
        ASSERT_TRUE(WaitFor(
            [&] { return (popup = t->FindOwnWindow("TabrinoReminderPopup")) != nullptr; }, 12000))
            << "no reminder";
        EXPECT_EQ(TextOf(GetDlgItem(popup, 1)), "你预设的【开会】提醒时间已到，要出发咯！");

        t->ClickControl(k选择框1);
        ASSERT_TRUE(WaitFor([&] { return FileExists(Shortcut()); }, 10000))
            << "no shortcut written";
        Sleep(500);
    }  // ended, with the reminder still up
    // Opened as the shell opens it at login, the shortcut starts this copy.
    const auto started = reinterpret_cast<INT_PTR>(ShellExecuteW(
        nullptr, L"open", tabrino::WidePath(Shortcut()).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    EXPECT_GT(started, 32);
    std::string image;
    DWORD pid = 0;
    EXPECT_TRUE(WaitFor(
        [&] {
            const HWND w = FindWindowW(nullptr, tabrino::Wide(tabrino::kMainWindowTitle).c_str());
            if (w == nullptr || !GetWindowThreadProcessId(w, &pid)) return false;
            const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
            wchar_t path[MAX_PATH] = L"";
            DWORD size = MAX_PATH;
            wchar_t longPath[MAX_PATH] = L"";
            if (process && QueryFullProcessImageNameW(process, 0, path, &size) &&
                GetLongPathNameW(path, longPath, MAX_PATH) > 0) {
                image = tabrino::PathFromWide(longPath);
            }
            if (process) CloseHandle(process);
            return !image.empty();
        },
        15000));
    EXPECT_EQ(image, abroad.Exe());
    if (const HANDLE copy = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid)) {
        TerminateProcess(copy, 0);
        WaitForSingleObject(copy, 5000);
        CloseHandle(copy);
    }
    // The table there holds what was added; a fresh start reads it and sees
    // its shortcut.
    tabrino::ScheduleTable table;
    ASSERT_TRUE(table.OpenTable(abroad.File("Date.Edb"), tabrino::kDefaultTablePassword));
    bool later = false;
    for (const auto& r : table.Records()) later = later || r.name == "以后";
    EXPECT_TRUE(later);
    auto again = Launch(abroad.Exe());
    ASSERT_TRUE(again);
    EXPECT_TRUE(WaitFor([&] { return again->RowCount() >= 1; }));
    EXPECT_TRUE(again->IsChecked(k选择框1));
    CoUninitialize();
}

TEST_F(TrayTest, AProgramFileOfAnotherNameCannotStartAtLogin) {
    ProgramFolder other;
    const std::string renamed = other.File("Reminder.exe");
    ASSERT_TRUE(MoveFileA(other.Exe().c_str(), renamed.c_str()));
    auto t = Launch(renamed);
    ASSERT_TRUE(t);
    t->ClickControl(k选择框1);
    const Box box = t->WaitForBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box.title, "提示");
    EXPECT_EQ(box.text, "请将本程序名称改为\"Tabrino\"，不然无法设置开机启动。");
    t->Answer(box, IDOK);
    EXPECT_TRUE(WaitFor([&] { return !t->IsChecked(k选择框1); }, 5000));
    EXPECT_FALSE(FileExists(Shortcut()));
}

}  // namespace
}  // namespace gui
