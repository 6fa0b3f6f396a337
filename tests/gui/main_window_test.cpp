// The real Tabrino.exe under Wine, worked through its window as a user would.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>
#include <psapi.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

#include "accessible_reader.h"
#include "clock.h"
#include "driver.h"
#include "product.h"
#include "recurrence.h"
#include "repeat_presets.h"
#include "schedule_list.h"
#include "schedule_table.h"
#include "wide_text.h"

namespace gui {
namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;

// tabrino-cli.exe with its arguments; its exit code.
int RunCompanion(const std::vector<std::string>& args);

// The (name, time text) pairs of a table, as a fresh open reads them.
Rows StoredIn(const std::string& path) {
    tabrino::ScheduleTable table;
    EXPECT_TRUE(table.OpenTable(path, tabrino::kDefaultTablePassword));
    Rows rows;
    for (const auto& r : table.Records()) rows.emplace_back(r.name, r.time);
    return rows;
}

// The system's DPI, which the program's window on the main screen is made
// for.
int ScreenDpi() {
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi;
}

// The size of a GBK text in the form's font at the system's DPI (the
// system's dialog font, as the program uses it there).
SIZE TextExtent(const std::string& text) {
    const HDC dc = GetDC(nullptr);
    const HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    const tabrino::WideText wide = tabrino::Wide(text);
    SIZE extent = {};
    GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &extent);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return extent;
}

// A value of the current user's registry, set for one test (the settings a
// user makes in the system are kept there) and put back as it was.
class RegistryValue {
public:
    RegistryValue(const char* key, const char* name, DWORD type, const void* data, DWORD size)
        : key_(key), name_(name) {
        HKEY k = nullptr;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
                            nullptr, &k, nullptr) != ERROR_SUCCESS) {
            return;
        }
        old_.resize(1024);
        DWORD oldSize = static_cast<DWORD>(old_.size());
        had_ =
            RegQueryValueExA(k, name, nullptr, &oldType_, old_.data(), &oldSize) == ERROR_SUCCESS;
        old_.resize(had_ ? oldSize : 0);
        set_ =
            RegSetValueExA(k, name, 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
        RegCloseKey(k);
    }
    static std::unique_ptr<RegistryValue> Text(const char* key, const char* name,
                                               const char* text) {
        return std::make_unique<RegistryValue>(key, name, REG_SZ, text,
                                               static_cast<DWORD>(std::strlen(text) + 1));
    }
    RegistryValue(const RegistryValue&) = delete;
    RegistryValue& operator=(const RegistryValue&) = delete;
    ~RegistryValue() {
        if (!set_) return;
        HKEY k = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, key_.c_str(), 0, KEY_SET_VALUE, &k) != ERROR_SUCCESS)
            return;
        if (had_) {
            RegSetValueExA(k, name_.c_str(), 0, oldType_, old_.data(),
                           static_cast<DWORD>(old_.size()));
        } else {
            RegDeleteValueA(k, name_.c_str());
        }
        RegCloseKey(k);
    }
    bool set() const { return set_; }

private:
    std::string key_, name_;
    std::vector<BYTE> old_;
    DWORD oldType_ = 0;
    bool had_ = false, set_ = false;
};

// A high-contrast theme as the system keeps one: the setting on and the
// theme's colours (white text and yellow links on black), for the programs
// started while it lasts.
class HighContrastTheme {
public:
    static constexpr COLORREF kWindow = RGB(0, 0, 0), kText = RGB(255, 255, 255),
                              kLink = RGB(255, 255, 0);
    HighContrastTheme() {
        // HCF_AVAILABLE and the rest Windows writes, with HCF_HIGHCONTRASTON.
        values_.push_back(
            RegistryValue::Text("Control Panel\\Accessibility\\HighContrast", "Flags", "127"));
        const struct {
            const char* name;
            const char* rgb;
        } colours[] = {
            {"Window", "0 0 0"},
            {"WindowText", "255 255 255"},
            {"HotTrackingColor", "255 255 0"},
            {"ButtonFace", "0 0 0"},
            {"ButtonText", "255 255 255"},
            {"ButtonHilight", "255 255 255"},
            {"ButtonLight", "192 192 192"},
            {"ButtonShadow", "128 128 128"},
            {"ButtonDkShadow", "0 0 0"},
            {"Hilight", "0 128 255"},
            {"HilightText", "255 255 255"},
        };
        for (const auto& c : colours) {
            values_.push_back(RegistryValue::Text("Control Panel\\Colors", c.name, c.rgb));
        }
    }
    bool set() const {
        return std::all_of(values_.begin(), values_.end(), [](const auto& v) { return v->set(); });
    }
    // The colours of the theme's window parts.
    static bool OwnColour(COLORREF c) {
        for (const COLORREF own :
             {kWindow, kText, kLink, RGB(192, 192, 192), RGB(128, 128, 128), RGB(0, 128, 255)}) {
            if (c == own) return true;
        }
        return false;
    }

private:
    std::vector<std::unique_ptr<RegistryValue>> values_;
};

// A running copy in a fresh program folder.
class MainWindowTest : public ::testing::Test {
protected:
    std::unique_ptr<Tabrino> Launch(const std::vector<std::string>& env = {}) {
        auto t = Tabrino::Start(folder_.Exe(), env);
        EXPECT_TRUE(t) << "cannot start " << folder_.Exe();
        if (t) {
            EXPECT_TRUE(t->WaitForWindow()) << "the main window never appeared";
        }
        return t;
    }

    // Types a schedule and presses 添加; the box that answers.
    Box PressAdd(Tabrino& t, const std::string& name, const std::string& time) {
        t.SetText(k编辑框1, name);
        t.SetText(k编辑框2, time);
        t.ClickControl(k按钮);
        return t.WaitForBox();
    }

    // Types a schedule, presses 添加 and accepts the success box.
    void AddSchedule(Tabrino& t, const std::string& name, const std::string& time) {
        const int before = t.RowCount();
        const Box box = PressAdd(t, name, time);
        ASSERT_TRUE(box) << "no box after 添加";
        EXPECT_EQ(box.title, "提示");
        EXPECT_EQ(box.text, "日程添加成功！");
        t.Answer(box, IDOK);
        ASSERT_TRUE(WaitFor([&] { return t.RowCount() == before + 1; }));
    }

    // The (name, time text) pairs in the folder's table, as a fresh open
    // reads them.
    Rows Stored() { return StoredIn(folder_.File("Date.Edb")); }

    std::vector<std::string> StoredNames() {
        std::vector<std::string> names;
        for (const auto& row : Stored()) names.push_back(row.first);
        return names;
    }

    // The reminder pop-up of this copy, once a check has raised it.
    HWND WaitForPopup(Tabrino& t) {
        HWND popup = nullptr;
        WaitFor([&] { return (popup = t.FindOwnWindow("TabrinoReminderPopup")) != nullptr; },
                12000);
        return popup;
    }

    // A schedule due at midnight today, added by another program, raised
    // while nobody touches anything. The pointer waits in a corner first,
    // where no window comes and goes under it (a window appearing under the
    // pointer counts as the mouse moving).
    HWND RaiseWithNobodyThere(Tabrino& t) {
        t.MovePointer({2, 2});
        Sleep(500);
        SYSTEMTIME now;
        GetLocalTime(&now);
        const std::string midnight = std::to_string(now.wYear) + "-" + std::to_string(now.wMonth) +
                                     "-" + std::to_string(now.wDay) + " 0:00";
        EXPECT_EQ(RunCompanion({"--table", folder_.File("Date.Edb"), "add", "开会", midnight}), 0);
        return WaitForPopup(t);
    }

    // Esc closes the main window; the process stays for the pop-up.
    void CloseMainWindowOnly(Tabrino& t) {
        t.ClickControl(k编辑框1);
        t.Key(VK_ESCAPE);
        EXPECT_TRUE(WaitFor([&] { return !IsWindow(t.main()); }, 5000));
        Sleep(1000);
        EXPECT_TRUE(t.Running());
    }

    // Esc in the name box ends the program with code 0. The key goes only
    // once the click has put the focus there: on a busy machine the window
    // may take its time to come to the front after a box.
    void CloseWithEsc(Tabrino& t) {
        const HWND name = t.control(k编辑框1);
        ASSERT_TRUE(WaitFor([&] {
            if (t.Focus() != name) t.ClickControl(k编辑框1);
            return t.Focus() == name;
        }));
        t.Key(VK_ESCAPE);
        EXPECT_EQ(t.WaitForExit(), 0);
    }

    ProgramFolder folder_;
};

TEST_F(MainWindowTest, FirstStartCreatesTheTableAndAddsAtOnce) {
    ASSERT_FALSE(FileExists(folder_.File("Date.Edb")));
    auto t = Launch();
    ASSERT_TRUE(t);
    EXPECT_TRUE(FileExists(folder_.File("Date.Edb")));
    EXPECT_EQ(t->RowCount(), 0);
    EXPECT_FALSE(t->CurrentBox()) << "nothing is shown at a normal start";
    // The time box starts with the time of day, as 9时5分.
    EXPECT_NE(t->Text(k编辑框2).find("时"), std::string::npos);
    EXPECT_NE(t->Text(k编辑框2).find("分"), std::string::npos);

    t->SetDate(2099, 1, 22);
    AddSchedule(*t, "开会", "9时30分");
    EXPECT_EQ(t->Rows(), (Rows{{"开会", "2099年1月22日9时30分00秒"}}));
    // The inputs keep what was typed.
    EXPECT_EQ(t->Text(k编辑框1), "开会");
    EXPECT_EQ(t->Text(k编辑框2), "9时30分");
    CloseWithEsc(*t);

    auto again = Launch();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->Rows(), (Rows{{"开会", "2099年1月22日9时30分00秒"}}));
    CloseWithEsc(*again);
}

// A table cut short (an interrupted copy or sync) opens with its whole
// schedules, the original is kept beside it, and the user is told once.
TEST_F(MainWindowTest, CutTableIsKeptAndTheUserIsTold) {
    {
        tabrino::ScheduleTable table;
        ASSERT_TRUE(
            table.CreateTableFile(folder_.File("Date.Edb"), tabrino::kDefaultTablePassword, 1000));
        ASSERT_TRUE(table.OpenTable(folder_.File("Date.Edb"), tabrino::kDefaultTablePassword));
        for (const char* name : {"一", "二", "三"}) {
            ASSERT_TRUE(table.AddRecord(name, "2099年1月1日9时0分00秒"));
        }
    }
    std::string bytes = ReadFileBytes(folder_.File("Date.Edb"));
    bytes.resize(bytes.size() - 200);
    ASSERT_TRUE(WriteFileBytes(folder_.File("Date.Edb"), bytes));

    auto t = Tabrino::Start(folder_.Exe());
    ASSERT_TRUE(t);
    const Box box = t->WaitForBox(15000);
    ASSERT_TRUE(box);
    EXPECT_EQ(box.title, "提示");
    EXPECT_EQ(box.text, "日程表文件不完整，已读出其中完整的 2 个日程，原文件已另存。");
    t->Answer(box, IDOK);
    ASSERT_TRUE(t->WaitForWindow());
    EXPECT_TRUE(WaitFor([&] { return t->RowCount() == 2; }));
    WIN32_FIND_DATAA found;
    const HANDLE find = FindFirstFileA(folder_.File("Date.Edb.damaged-*").c_str(), &found);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    FindClose(find);
    EXPECT_EQ(ReadFileBytes(folder_.File(found.cFileName)), bytes);
    CloseWithEsc(*t);

    // Told once: the table was mended after the original was kept, so the
    // next start opens it without a word and takes schedules.
    auto again = Launch();
    ASSERT_TRUE(again);
    again->SetDate(2099, 1, 22);
    AddSchedule(*again, "四", "9时30分");
    EXPECT_FALSE(again->CurrentBox());
    EXPECT_EQ(again->RowCount(), 3);
    CloseWithEsc(*again);
}

// The key is derived beside the window's start: an add made the moment the
// window shows waits for it and succeeds, and the list holds everything.
TEST_F(MainWindowTest, AddRightAfterTheWindowAppearsWaitsForTheTable) {
    {
        tabrino::ScheduleTable table;
        // Ten times the usual rounds: the derivation surely outlasts the start.
        ASSERT_TRUE(table.CreateTableFile(folder_.File("Date.Edb"), tabrino::kDefaultTablePassword,
                                          450000));
        ASSERT_TRUE(table.OpenTable(folder_.File("Date.Edb"), tabrino::kDefaultTablePassword));
        ASSERT_TRUE(table.AddRecord("早有", "2099年1月1日9时00秒"));
    }
    auto t = Launch();
    ASSERT_TRUE(t);
    const Box box = PressAdd(*t, "马上", "9时30分");
    ASSERT_TRUE(box);
    EXPECT_EQ(box.text, "日程添加成功！");
    t->Answer(box, IDOK);
    EXPECT_TRUE(WaitFor([&] { return t->RowCount() == 2; }, 5000));
    EXPECT_EQ(t->Cell(0, 0), "早有");
    EXPECT_EQ(t->Cell(1, 0), "马上");
    CloseWithEsc(*t);
}

// A name or a time with a character the table's code page lacks is refused
// with a box that says why; nothing is stored with question marks. A name
// in Traditional characters (all in GBK) goes in as typed.
TEST_F(MainWindowTest, TextTheTableCannotHoldIsRefused) {
    auto t = Launch();
    ASSERT_TRUE(t);
    t->SetDate(2099, 3, 1);
    struct Case {
        const char* nameUtf8;
        const char* timeUtf8;
        int field;
        const char* said;
    } cases[] = {
        {"\xE5\xBC\x80\xE4\xBC\x9A\xF0\x9F\x98\x80", "9:00", k编辑框1,  // 开会😀
         "日程名称中有无法保存的字符（例如表情符号），请修改后再试。"},
        {"\xED\x9A\x8C\xEC\x9D\x98", "9:00", k编辑框1,  // Korean: 회의
         "日程名称中有无法保存的字符（例如表情符号），请修改后再试。"},
        {"\xE5\xBC\x80\xE4\xBC\x9A", "9:00\xF0\x9F\x95\x98", k编辑框2,  // 9:00🕘
         "提醒时间中有无法保存的字符（例如表情符号），请修改后再试。"},
    };
    for (const Case& c : cases) {
        t->SetTextUtf8(k编辑框1, c.nameUtf8);
        t->SetTextUtf8(k编辑框2, c.timeUtf8);
        t->ClickControl(k按钮);
        const Box box = t->WaitForBox();
        ASSERT_TRUE(box) << c.said;
        EXPECT_EQ(box.title, "错误");
        EXPECT_EQ(box.text, c.said);
        t->Answer(box, IDOK);
        EXPECT_TRUE(WaitFor([&] { return t->Focus() == t->control(c.field); }));
    }
    EXPECT_TRUE(Stored().empty());

    t->SetTextUtf8(k编辑框1, "\xE9\x96\x8B\xE6\x9C\x83");  // 開會
    t->SetText(k编辑框2, "9时");
    t->ClickControl(k按钮);
    const Box box = t->WaitForBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box.text, "日程添加成功！");
    t->Answer(box, IDOK);
    EXPECT_EQ(StoredNames(), std::vector<std::string>{"開會"});
    EXPECT_TRUE(WaitFor([&] { return t->Rows() == Rows{{"開會", "2099年3月1日9时00秒"}}; }));
    CloseWithEsc(*t);
}

TEST_F(MainWindowTest, EmptyInputsWarnAndEnterAdds) {
    auto t = Launch();
    ASSERT_TRUE(t);
    t->SetText(k编辑框1, "");
    t->SetText(k编辑框2, "");
    t->ClickControl(k按钮);
    Box box = t->WaitForBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box.title, "错误");
    EXPECT_EQ(box.text, "请输入日程名称！");  // only the name warning, though both are empty
    t->Answer(box, IDOK);
    EXPECT_TRUE(WaitFor([&] { return t->Focus() == t->control(k编辑框1); }));

    t->SetText(k编辑框1, "   ");  // spaces only are a name
    t->ClickControl(k按钮);
    box = t->WaitForBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box.title, "错误");
    EXPECT_EQ(box.text, "请输入提醒时间！");
    t->Answer(box, IDOK);
    EXPECT_TRUE(WaitFor([&] { return t->Focus() == t->control(k编辑框2); }));
    EXPECT_EQ(t->RowCount(), 0);

    // Enter in the time box clicks the hidden default button.
    t->SetDate(2099, 3, 1);
    t->SetText(k编辑框2, "23:59");
    t->Key(VK_RETURN);
    box = t->WaitForBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box.text, "日程添加成功！");
    t->Answer(box, IDOK);
    ASSERT_TRUE(WaitFor([&] { return t->RowCount() == 1; }));
    EXPECT_EQ(t->Rows(), (Rows{{"   ", "2099年3月1日23:5900秒"}}));

    // Enter in the name box adds too; unchanged inputs store a second, equal schedule.
    t->ClickControl(k编辑框1);
    t->Key(VK_RETURN);
    box = t->WaitForBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box.text, "日程添加成功！");
    t->Answer(box, IDOK);
    ASSERT_TRUE(WaitFor([&] { return t->RowCount() == 2; }));
    EXPECT_EQ(t->Cell(1, 1), "2099年3月1日23:5900秒");
    CloseWithEsc(*t);
}

TEST_F(MainWindowTest, TabWalksTheControlsAgainstTheFormOrder) {
    auto t = Launch();
    ASSERT_TRUE(t);
    t->ClickControl(k编辑框1);
    ASSERT_TRUE(WaitFor([&] { return t->Focus() == t->control(k编辑框1); }));
    auto focused = [&](int id) {
        HWND f = t->Focus();
        return f == t->control(id) || IsChild(t->control(id), f);
    };
    const int forward[] = {k按钮, k选择框1, k超级列表框, k编辑框2, k日期框1, k编辑框1};
    for (const int id : forward) {
        t->Key(VK_TAB);
        EXPECT_TRUE(WaitFor([&] { return focused(id); }, 3000))
            << "Tab should reach control " << id;
    }
    const int backward[] = {k日期框1, k编辑框2, k超级列表框, k选择框1, k按钮, k编辑框1};
    for (const int id : backward) {
        t->Key(VK_TAB, true);
        EXPECT_TRUE(WaitFor([&] { return focused(id); }, 3000)) << "Shift+Tab should reach " << id;
    }
    EXPECT_FALSE(t->CurrentBox());
    CloseWithEsc(*t);
}

// The tooltips are made once the first frame is drawn; the five are there as
// soon as the window can be used.
TEST_F(MainWindowTest, TheFiveTooltipsAreThere) {
    auto t = Launch();
    ASSERT_TRUE(t);
    auto tools = [&] {
        struct Found {
            LRESULT count = 0;
        } found;
        EnumThreadWindows(
            GetWindowThreadProcessId(t->main(), nullptr),
            [](HWND w, LPARAM lp) -> BOOL {
                char cls[64] = "";
                GetClassNameA(w, cls, sizeof cls);
                if (lstrcmpiA(cls, TOOLTIPS_CLASSA) == 0) {
                    reinterpret_cast<Found*>(lp)->count += SendMessageA(w, TTM_GETTOOLCOUNT, 0, 0);
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&found));
        return found.count;
    };
    EXPECT_TRUE(WaitFor([&] { return tools() == 5; }, 5000)) << tools() << " tooltips";
    CloseWithEsc(*t);
}

// What the first frame does not need is not loaded for it: the chime's
// sound output and OLE automation wait for their first use; the shell comes
// once the first frame is drawn (the start-at-login box asks it where the
// Startup folder is), and the tray needs it.
TEST_F(MainWindowTest, TheShellAndTheChimeLoadAtTheirFirstUse) {
    auto t = Launch();
    ASSERT_TRUE(t);
    const std::unique_ptr<void, decltype(&CloseHandle)> process(
        OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, t->pid()), &CloseHandle);
    ASSERT_TRUE(process);
    auto loaded = [&](const char* dll) {
        HMODULE modules[512];
        DWORD bytes = 0;
        if (!K32EnumProcessModules(process.get(), modules, sizeof modules, &bytes)) return false;
        for (DWORD i = 0; i < bytes / sizeof(HMODULE); ++i) {
            char name[MAX_PATH] = "";
            K32GetModuleBaseNameA(process.get(), modules[i], name, MAX_PATH);
            if (lstrcmpiA(name, dll) == 0) return true;
        }
        return false;
    };
    ASSERT_TRUE(loaded("comctl32.dll"));  // the module list can be read at all
    // The table opened (its crypto loads on the key derivation's thread).
    ASSERT_TRUE(WaitFor([&] { return loaded("bcrypt.dll"); }));
    WaitForInputIdle(process.get(), 5000);
    for (const char* dll : {"winmm.dll", "oleaut32.dll"}) {
        EXPECT_FALSE(loaded(dll)) << dll << " loaded at start";
    }
    EXPECT_TRUE(WaitFor([&] { return loaded("shell32.dll"); }, 5000));
    PostMessageA(t->main(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(WaitFor([&] { return t->TrayIconPresent(); }, 5000));
    EXPECT_TRUE(loaded("shell32.dll"));
}

// The list from the keyboard alone: Enter shows the selected schedule,
// Delete deletes it after the same question as the menu's, Shift+F10 and
// the menu key open its menu; with no row selected, Enter adds as anywhere
// in the form.
TEST_F(MainWindowTest, TheListWorksFromTheKeyboard) {
    auto t = Launch();
    ASSERT_TRUE(t);
    t->SetDate(2099, 1, 22);
    AddSchedule(*t, "开会", "9时30分");
    AddSchedule(*t, "午饭", "12时");
    // Tab to the list (the Tab walk: 添加, 开机启动, the list); Down
    // selects its first row.
    t->ClickControl(k编辑框1);
    for (int i = 0; i < 3; ++i) t->Key(VK_TAB);
    ASSERT_TRUE(WaitFor([&] { return t->Focus() == t->control(k超级列表框); }));
    t->Key(VK_DOWN);
    ASSERT_TRUE(WaitFor([&] { return t->SelectedRow() == 0; }));

    t->Key(VK_RETURN);
    Box box = t->WaitForBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box.title, "日程详细");
    EXPECT_EQ(box.text, "日程名称：开会\r\n提醒时间：2099年1月22日9时30分00秒");
    t->Answer(box, IDOK);
    EXPECT_EQ(t->RowCount(), 2) << "Enter on a row adds nothing";

    for (const bool menuKey : {false, true}) {
        ASSERT_TRUE(WaitFor([&] { return t->Focus() == t->control(k超级列表框); }));
        if (menuKey) {
            t->Key(VK_APPS);
        } else {
            t->Key(VK_F10, true);
        }
        const HWND menu = t->WaitForMenu();
        ASSERT_TRUE(menu) << (menuKey ? "the menu key" : "Shift+F10");
        t->Key(VK_ESCAPE);
        EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(menu); }));
        EXPECT_TRUE(IsWindow(t->main())) << "Esc closed the menu, not the window";
    }

    t->Key(VK_DELETE);
    box = t->WaitForBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box.text, "删除后无法恢复！\r\n您确定要删除吗？");
    t->Answer(box, IDNO);
    EXPECT_EQ(t->RowCount(), 2);
    ASSERT_TRUE(WaitFor([&] { return t->Focus() == t->control(k超级列表框); }));
    t->Key(VK_DELETE);
    box = t->WaitForBox();
    ASSERT_TRUE(box);
    t->Answer(box, IDYES);
    ASSERT_TRUE(WaitFor([&] { return t->RowCount() == 1; }));
    EXPECT_EQ(t->Cell(0, 0), "午饭");
    CloseWithEsc(*t);
}

TEST_F(MainWindowTest, DetailsAndDeleteOfTheSelectedSchedule) {
    auto t = Launch();
    ASSERT_TRUE(t);
    t->SetDate(2099, 1, 22);
    AddSchedule(*t, "开会", "9时30分");
    AddSchedule(*t, "午饭", "12时");
    const std::string table = ReadFileBytes(folder_.File("Date.Edb"));

    // Double click on a row: its details.
    const RECT row1 = t->RowRect(1);
    t->ClickAt({row1.left + 20, (row1.top + row1.bottom) / 2}, false, 2);
    Box box = t->WaitForBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box.title, "日程详细");
    EXPECT_EQ(box.text, "日程名称：午饭\r\n提醒时间：2099年1月22日12时00秒");
    t->Answer(box, IDOK);

    // Double click below the rows clears the selection: a warning.
    RECT list;
    GetWindowRect(t->control(k超级列表框), &list);
    const POINT empty = {list.left + 40, list.bottom - 12};
    t->ClickAt(empty, false, 2);
    box = t->WaitForBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box.title, "错误");
    EXPECT_EQ(box.text, "请选择要显示的日程！");
    t->Answer(box, IDOK);

    // The context menu on empty space, then 删除: nothing is selected.
    t->ClickAt(empty, true);
    HWND menu = t->WaitForMenu();
    ASSERT_TRUE(menu);
    t->Key(VK_DOWN);  // 修改…
    t->Key(VK_DOWN);
    t->Key(VK_RETURN);
    box = t->WaitForBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box.title, "错误");
    EXPECT_EQ(box.text, "请选择要删除的日程！");
    t->Answer(box, IDOK);

    // 删除 on row 0, answered No: nothing changes.
    const RECT row0 = t->RowRect(0);
    const POINT onRow0 = {row0.left + 20, (row0.top + row0.bottom) / 2};
    t->ClickAt(onRow0, true);
    ASSERT_TRUE(t->WaitForMenu());
    t->Key(VK_DOWN);  // 修改…
    t->Key(VK_DOWN);
    t->Key(VK_RETURN);
    box = t->WaitForBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box.title, "提示");
    EXPECT_EQ(box.text, "删除后无法恢复！\r\n您确定要删除吗？");
    t->Answer(box, IDNO);
    Sleep(300);
    EXPECT_EQ(t->RowCount(), 2);
    EXPECT_EQ(ReadFileBytes(folder_.File("Date.Edb")), table);

    // Again, answered Yes: the schedule is gone from the list and the file.
    t->ClickAt(onRow0, true);
    ASSERT_TRUE(t->WaitForMenu());
    t->Key(VK_DOWN);  // 修改…
    t->Key(VK_DOWN);
    t->Key(VK_RETURN);
    box = t->WaitForBox();
    ASSERT_TRUE(box);
    t->Answer(box, IDYES);
    ASSERT_TRUE(WaitFor([&] { return t->RowCount() == 1; }));
    EXPECT_EQ(t->Rows(), (Rows{{"午饭", "2099年1月22日12时00秒"}}));
    CloseWithEsc(*t);
    EXPECT_EQ(StoredNames(), std::vector<std::string>{"午饭"});
}

// The list's context menu "重复": a schedule made weekly shows it in its own
// column (name and time as they were) and keeps the rule in the table; made
// "不重复" again it loses it.
TEST_F(MainWindowTest, RepeatFromTheListsContextMenu) {
    auto t = Launch();
    ASSERT_TRUE(t);
    t->SetDate(2099, 1, 22);
    AddSchedule(*t, "例会", "9时30分");
    const RECT row0 = t->RowRect(0);
    const POINT onRow0 = {row0.left + 20, (row0.top + row0.bottom) / 2};
    auto choose = [&](int downs) {
        t->ClickAt(onRow0, true);
        ASSERT_TRUE(t->WaitForMenu());
        t->Key(VK_DOWN);  // 修改…
        t->Key(VK_DOWN);
        t->Key(VK_DOWN);   // 重复
        t->Key(VK_RIGHT);  // its first item, 不重复
        for (int i = 0; i < downs; ++i) t->Key(VK_DOWN);
        t->Key(VK_RETURN);
    };
    choose(3);  // 每周
    ASSERT_TRUE(WaitFor([&] { return t->Cell(0, 2) == "每周"; }));
    EXPECT_EQ(t->Rows(), (Rows{{"例会", "2099年1月22日9时30分00秒"}}));
    {
        tabrino::ScheduleTable table;
        ASSERT_TRUE(table.OpenTable(folder_.File("Date.Edb"), tabrino::kDefaultTablePassword));
        ASSERT_EQ(table.Records().size(), 1u);
        EXPECT_EQ(table.Records()[0].rule, "20990122T093000 FREQ=WEEKLY;BYDAY=TH");
    }
    choose(0);  // 不重复
    ASSERT_TRUE(WaitFor([&] { return t->Cell(0, 2).empty(); }));
    {
        tabrino::ScheduleTable table;
        ASSERT_TRUE(table.OpenTable(folder_.File("Date.Edb"), tabrino::kDefaultTablePassword));
        EXPECT_EQ(table.Records()[0].rule, "");
    }
    CloseWithEsc(*t);
}

// A series the check has moved on past a short month: choosing its ticked
// 每月 again changes nothing, and 每年 is built from the series' own first
// day, the 31st of January, not from the 28th of February it has got to.
TEST_F(MainWindowTest, RepeatChoicesKeepTheSeriesOwnDay) {
    const std::string path = folder_.File("Date.Edb");
    const std::string monthly31 = "20990131T090000 FREQ=MONTHLY;BYMONTHDAY=28,29,30,31;BYSETPOS=-1";
    {
        tabrino::ScheduleTable table;
        ASSERT_TRUE(table.CreateTableFile(path, tabrino::kDefaultTablePassword));
        ASSERT_TRUE(table.OpenTable(path, tabrino::kDefaultTablePassword));
        ASSERT_TRUE(table.AddRecords({{"月报", "2099年2月28日9时0分00秒", monthly31}}));
    }
    auto t = Launch();
    ASSERT_TRUE(t);
    ASSERT_TRUE(WaitFor([&] { return t->Cell(0, 2) == "每月"; }));
    const RECT row0 = t->RowRect(0);
    const POINT onRow0 = {row0.left + 20, (row0.top + row0.bottom) / 2};
    t->ClickAt(onRow0);
    auto choose = [&](int downs) {
        t->ClickAt(onRow0, true);
        ASSERT_TRUE(t->WaitForMenu());
        t->Key(VK_DOWN);  // 修改…
        t->Key(VK_DOWN);
        t->Key(VK_DOWN);   // 重复
        t->Key(VK_RIGHT);  // 不重复
        for (int i = 0; i < downs; ++i) t->Key(VK_DOWN);
        t->Key(VK_RETURN);
        ASSERT_TRUE(WaitFor([&] {
            return t->FindOwnWindow("#32768") == nullptr ||
                   !IsWindowVisible(t->FindOwnWindow("#32768"));
        }));
    };
    choose(4);  // 每月, ticked
    choose(5);  // 每年
    ASSERT_TRUE(WaitFor([&] { return t->Cell(0, 2) == "每年"; }));
    EXPECT_EQ(t->Rows(), (Rows{{"月报", "2100年1月31日9时0分00秒"}}));
    tabrino::ScheduleTable table;
    ASSERT_TRUE(table.OpenTable(path, tabrino::kDefaultTablePassword));
    ASSERT_EQ(table.Records().size(), 1u);
    EXPECT_EQ(table.Records()[0].rule,
              "20990131T090000 FREQ=YEARLY;BYMONTH=1;BYMONTHDAY=28,29,30,31;BYSETPOS=-1");
    EXPECT_EQ(t->CurrentBox().hwnd, nullptr) << t->CurrentBox().text;
    CloseWithEsc(*t);
}

// A series an import keeps on New York's clock: the list calls it 自定义
// (none of the window's repeats is on another zone's clock), the details
// name the zone, and 每天 chosen for it is a new series on this
// computer's clock from its next time.
TEST_F(MainWindowTest, ASeriesInAnotherZoneSaysSo) {
    const std::string path = folder_.File("Date.Edb");
    {
        tabrino::ScheduleTable table;
        ASSERT_TRUE(table.CreateTableFile(path, tabrino::kDefaultTablePassword));
        ASSERT_TRUE(table.OpenTable(path, tabrino::kDefaultTablePassword));
        tabrino::Schedule s("纽约例会", "2099年1月7日9时0分00秒",
                            "20990105T200000 FREQ=WEEKLY;BYDAY=TU");
        s.zone = "<-05>5<-04>,M3.2.0,M11.1.0 America/New_York";
        ASSERT_TRUE(table.AddRecords({s}));
    }
    auto t = Launch();
    ASSERT_TRUE(t);
    ASSERT_TRUE(WaitFor([&] { return t->Cell(0, 2) == "自定义"; })) << t->Cell(0, 2);
    const RECT row0 = t->RowRect(0);
    const POINT onRow0 = {row0.left + 20, (row0.top + row0.bottom) / 2};
    t->ClickAt(onRow0, false, 2);
    Box box = t->WaitForBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box.text,
              "日程名称：纽约例会\r\n提醒时间：2099年1月7日9时0分00秒\r\n时区：America/New_York");
    t->Answer(box, IDOK);

    t->ClickAt(onRow0, true);
    ASSERT_TRUE(t->WaitForMenu());
    t->Key(VK_DOWN);  // 修改…
    t->Key(VK_DOWN);
    t->Key(VK_DOWN);   // 重复
    t->Key(VK_RIGHT);  // 不重复
    t->Key(VK_DOWN);   // 每天
    t->Key(VK_RETURN);
    ASSERT_TRUE(WaitFor([&] { return t->Cell(0, 2) == "每天"; })) << t->Cell(0, 2);
    EXPECT_EQ(t->Rows(), (Rows{{"纽约例会", "2099年1月7日9时0分00秒"}}));
    tabrino::ScheduleTable table;
    ASSERT_TRUE(table.OpenTable(path, tabrino::kDefaultTablePassword));
    ASSERT_EQ(table.Records().size(), 1u);
    EXPECT_EQ(table.Records()[0].rule, "20990107T090000 FREQ=DAILY");
    EXPECT_EQ(table.Records()[0].zone, "");
    CloseWithEsc(*t);
}

// "修改…" from the list's menu and F2: a repeating schedule given another
// time of day keeps its repeat, one renamed keeps its time, a time that does
// not read is refused with the dialog left open, and a schedule that went
// while the dialog was open is said to be gone, nothing added. The table is
// read back after each.
TEST_F(MainWindowTest, EditAScheduleInPlace) {
    const std::string path = folder_.File("Date.Edb");
    {
        tabrino::ScheduleTable table;
        ASSERT_TRUE(table.CreateTableFile(path, tabrino::kDefaultTablePassword));
        ASSERT_TRUE(table.OpenTable(path, tabrino::kDefaultTablePassword));
        ASSERT_TRUE(table.AddRecords(
            {{"例会", "2099年1月22日9时30分00秒", "20990122T093000 FREQ=WEEKLY;BYDAY=TH"},
             {"午饭", "2099年1月22日12时00秒"}}));
    }
    auto t = Launch();
    ASSERT_TRUE(t);
    ASSERT_TRUE(WaitFor([&] { return t->RowCount() == 2; }));
    std::string uid;
    auto stored = [&](std::size_t i) {
        tabrino::ScheduleTable table;
        EXPECT_TRUE(table.OpenTable(path, tabrino::kDefaultTablePassword));
        return i < table.Records().size() ? table.Records()[i] : tabrino::Schedule();
    };
    uid = stored(0).uid;
    auto onRow = [&](int row) {
        const RECT r = t->RowRect(row);
        return POINT{r.left + 20, (r.top + r.bottom) / 2};
    };
    auto openFromMenu = [&](int row) {
        t->ClickAt(onRow(row));
        t->ClickAt(onRow(row), true);
        EXPECT_TRUE(t->WaitForMenu());
        t->Key(VK_DOWN);  // 修改…
        t->Key(VK_RETURN);
        return t->WaitForEditDialog();
    };
    auto field = [](HWND dialog, int id) { return GetDlgItem(dialog, id); };
    auto setText = [&](HWND dialog, int id, const std::string& text) {
        SetTextOf(field(dialog, id), text);
    };
    auto clickIn = [&](HWND dialog, int id) {
        RECT r;
        GetWindowRect(field(dialog, id), &r);
        t->ClickAt({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    };
    auto text = [&](HWND dialog, int id) {
        // Asked of the control: another process's text is not read directly.
        return TextOf(field(dialog, id));
    };

    // The weekly meeting at 14时: the fields start with its values, Enter
    // is 确定, and it stays weekly, at its place, with its identity.
    HWND dialog = openFromMenu(0);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(text(dialog, k修改_名称), "例会");
    EXPECT_EQ(text(dialog, k修改_时间), "9时30分");
    EXPECT_EQ(text(dialog, k修改_重复), "每周");
    // Tab walks the fields in the order they read, then the buttons.
    EXPECT_TRUE(WaitFor([&] { return t->Focus() == field(dialog, k修改_名称); }));
    for (const int id :
         {int{k修改_日期}, int{k修改_时间}, int{k修改_重复}, IDOK, IDCANCEL, int{k修改_名称}}) {
        t->Key(VK_TAB);
        EXPECT_TRUE(WaitFor([&] { return t->Focus() == field(dialog, id); }, 3000)) << id;
    }
    setText(dialog, k修改_时间, "14时");
    clickIn(dialog, k修改_时间);
    t->Key(VK_RETURN);
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(dialog); }));
    ASSERT_TRUE(WaitFor([&] { return t->Cell(0, 1) == "2099年1月22日14时00秒"; })) << t->Cell(0, 1);
    EXPECT_EQ(t->Cell(0, 2), "每周");
    EXPECT_TRUE(WaitFor([&] { return t->SelectedRow() == 0; }, 3000)) << t->SelectedRow();
    EXPECT_EQ(t->CurrentBox().hwnd, nullptr) << t->CurrentBox().text;
    tabrino::Schedule s = stored(0);
    EXPECT_EQ(s.name, "例会");
    EXPECT_EQ(s.time, "2099年1月22日14时00秒");
    EXPECT_EQ(s.rule, "20990122T140000 FREQ=WEEKLY;BYDAY=TH");
    EXPECT_EQ(s.uid, uid);

    // F2 on 午饭 renames it, 确定 clicked; its time stays as it was.
    t->ClickAt(onRow(1));
    t->Key(VK_F2);
    dialog = t->WaitForEditDialog();
    ASSERT_TRUE(dialog);
    setText(dialog, k修改_名称, "午饭（食堂）");
    clickIn(dialog, IDOK);
    ASSERT_TRUE(WaitFor([&] { return t->Cell(1, 0) == "午饭（食堂）"; }));
    EXPECT_TRUE(WaitFor([&] { return t->SelectedRow() == 1; }, 3000)) << t->SelectedRow();
    EXPECT_EQ(Stored(),
              (Rows{{"例会", "2099年1月22日14时00秒"}, {"午饭（食堂）", "2099年1月22日12时00秒"}}));

    // A time that does not read: the box 添加 gives, the dialog stays, Esc
    // closes it, and the table is as it was.
    const std::string before = ReadFileBytes(path);
    dialog = openFromMenu(1);
    ASSERT_TRUE(dialog);
    setText(dialog, k修改_时间, "明天");
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    Box box = t->WaitForBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box.title, "错误");
    EXPECT_EQ(box.text, "请输入提醒时间！");
    t->Answer(box, IDOK);
    EXPECT_TRUE(IsWindow(dialog));
    clickIn(dialog, k修改_名称);
    t->Key(VK_ESCAPE);
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(dialog); }));
    EXPECT_EQ(ReadFileBytes(path), before);

    // Removed by another program while the dialog is open: said, nothing
    // added.
    dialog = openFromMenu(1);
    ASSERT_TRUE(dialog);
    setText(dialog, k修改_名称, "晚饭");
    {
        tabrino::ScheduleTable other;
        ASSERT_TRUE(other.OpenTable(path, tabrino::kDefaultTablePassword));
        ASSERT_TRUE(other.Remove("午饭（食堂）", "2099年1月22日12时00秒"));
    }
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    box = t->WaitForBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box.text, "该日程已不存在。");
    t->Answer(box, IDOK);
    EXPECT_EQ(Stored(), (Rows{{"例会", "2099年1月22日14时00秒"}}));
    ASSERT_TRUE(WaitFor([&] { return t->RowCount() == 1; }));
    CloseWithEsc(*t);
}

// 删除 answered while the schedule comes due: a series moved on to its next
// time is still the one the user picked and goes; a schedule that was raised
// and removed meanwhile is said to be gone, not deleted in silence.
TEST_F(MainWindowTest, DeleteWhileTheScheduleComesDue) {
    const std::string path = folder_.File("Date.Edb");
    // Due a few seconds after the menu opens; the box stays open past it.
    const tabrino::DateTime soon =
        tabrino::DateTime::FromSeconds(tabrino::LocalNow().Seconds() + 20);
    tabrino::recurrence::Series daily;
    ASSERT_TRUE(
        tabrino::recurrence::PresetSeries(tabrino::recurrence::Preset::kDaily, soon, daily));
    {
        tabrino::ScheduleTable table;
        ASSERT_TRUE(table.CreateTableFile(path, tabrino::kDefaultTablePassword));
        ASSERT_TRUE(table.OpenTable(path, tabrino::kDefaultTablePassword));
        ASSERT_TRUE(table.AddRecords(
            {{"吃药", tabrino::TimeTextAt(soon), tabrino::recurrence::FormatSeries(daily)},
             {"开会", tabrino::TimeTextAt(soon)}}));
    }
    auto t = Launch();
    ASSERT_TRUE(t);
    ASSERT_TRUE(WaitFor([&] { return t->RowCount() == 2; }));
    auto askToDelete = [&](int row) {
        const RECT r = t->RowRect(row);
        const POINT on = {r.left + 20, (r.top + r.bottom) / 2};
        t->ClickAt(on);
        t->ClickAt(on, true);
        EXPECT_TRUE(t->WaitForMenu());
        t->Key(VK_DOWN);  // 修改…
        t->Key(VK_DOWN);
        t->Key(VK_RETURN);
        const Box box = t->WaitForBox();
        EXPECT_EQ(box.text, "删除后无法恢复！\r\n您确定要删除吗？");
        return box;
    };
    Box box = askToDelete(0);  // 吃药
    ASSERT_TRUE(box);
    // The check raises it behind the box and moves it on to tomorrow.
    ASSERT_TRUE(
        WaitFor([&] { return t->FindOwnWindow("TabrinoReminderPopup") != nullptr; }, 40000));
    ASSERT_TRUE(WaitFor([&] {
        for (const auto& row : Stored()) {
            if (row.first == "吃药") return row.second != tabrino::TimeTextAt(soon);
        }
        return false;
    }));
    t->Answer(box, IDYES);
    ASSERT_TRUE(WaitFor([&] { return t->RowCount() == 1 || t->CurrentBox(); }, 15000));
    EXPECT_EQ(t->CurrentBox().hwnd, nullptr) << t->CurrentBox().text;
    for (const auto& row : Stored()) EXPECT_NE(row.first, "吃药");

    // 开会 was due as well; once the pop-up is free it is raised and goes.
    box = askToDelete(0);
    ASSERT_TRUE(box);
    ASSERT_TRUE(WaitFor([&] { return Stored().empty(); }, 90000));
    t->Answer(box, IDYES);
    box = t->WaitForBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box.title, "提示");
    EXPECT_EQ(box.text, "该日程已不存在。");
    t->Answer(box, IDOK);
}

// DLLs left beside the program under the names of the system DLLs it loads
// at their first use (the table's crypto at the start, the chime, the
// pop-up's picture and session notifications at a reminder, the shell in the
// tray) are never loaded: those come from the system folder.
TEST_F(MainWindowTest, DllsBesideTheProgramAreNotLoaded) {
    // Windows takes a DLL that is not among its known ones from the
    // program's folder when it looks there; Wine is told to do the same for
    // these (for this program's name, in this prefix, for this test).
    const char* const names[] = {"bcrypt.dll", "winmm.dll", "wtsapi32.dll"};
    const char kOverrides[] = "Software\\Wine\\AppDefaults\\Tabrino.exe\\DllOverrides";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kOverrides, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    for (const char* name : names) {
        const std::string stem = std::string(name).substr(0, std::strlen(name) - 4);
        RegSetValueExA(key, stem.c_str(), 0, REG_SZ,
                       reinterpret_cast<const BYTE*>("native,builtin"), 15);
    }
    RegCloseKey(key);
    struct Undo {
        const char* path;
        ~Undo() { RegDeleteKeyA(HKEY_CURRENT_USER, path); }
    } undo{kOverrides};
    for (const char* name : names) {
        ASSERT_TRUE(CopyFileA(TABRINO_PLANTED_DLL, folder_.File(name).c_str(), FALSE)) << name;
    }
    const std::string path = folder_.File("Date.Edb");
    {
        tabrino::ScheduleTable table;
        ASSERT_TRUE(table.CreateTableFile(path, tabrino::kDefaultTablePassword));
        ASSERT_TRUE(table.OpenTable(path, tabrino::kDefaultTablePassword));
        ASSERT_TRUE(table.AddRecords(
            {{"到了", "2000年1月1日9时0分00秒"}, {"以后", "2099年1月1日9时0分00秒"}}));
    }
    auto t = Launch();
    ASSERT_TRUE(t);
    ASSERT_TRUE(WaitForPopup(*t)) << "the reminder came from the table";
    ASSERT_TRUE(WaitFor([&] { return t->Rows() == Rows{{"以后", "2099年1月1日9时0分00秒"}}; }));
    PostMessageA(t->main(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_TRUE(WaitFor([&] { return t->TrayIconPresent(); }));
    EXPECT_TRUE(t->Running());
    for (const char* name : names) {
        EXPECT_FALSE(FileExists(folder_.File(std::string(name) + ".loaded")))
            << name << " was loaded";
    }
}

// A table the window cannot open is told once, at the start, in the
// user's words and with where to look; adds are not offered, and the file
// stays exactly as it was.
TEST_F(MainWindowTest, ATableThatCannotBeOpenedIsToldAtTheStart) {
    const std::string path = folder_.File("Date.Edb");
    struct Case {
        const char* what;
        std::function<void()> make;
        std::vector<std::string> env;
        const char* reason;
    };
    const auto table = [&] {
        tabrino::ScheduleTable t;
        ASSERT_TRUE(t.CreateTableFile(path, tabrino::kDefaultTablePassword));
        ASSERT_TRUE(t.OpenTable(path, tabrino::kDefaultTablePassword));
        ASSERT_TRUE(t.AddRecord("开会", "2099年1月22日9时30分00秒"));
    };
    const Case cases[] = {
        {"another password",
         table,
         {"TABRINO_TABLE_PASSWORD=另一个密码"},
         "日程表文件 Date.Edb 无法用现在的密码打开：它是用另一个密码保存的，或者已被改动。"},
        {"a newer version",
         [&] {
             table();
             std::string bytes = ReadFileBytes(path);
             bytes[4] = 9;  // the version, little-endian
             bytes[5] = 0;
             ASSERT_TRUE(WriteFileBytes(path, bytes));
         },
         {},
         "日程表文件 Date.Edb 由更新版本的 Tabrino 保存，这个版本无法读取。"},
        {"the tag, then noise",
         [&] {
             table();
             std::string bytes = ReadFileBytes(path);
             for (std::size_t i = 4; i < 32; ++i) bytes[i] = static_cast<char>(i * 131 + 7);
             ASSERT_TRUE(WriteFileBytes(path, bytes));
         },
         {},
         "日程表文件 Date.Edb 已损坏，无法读出其中的日程。"},
        {"an altered header",
         [&] {
             table();
             std::string bytes = ReadFileBytes(path);
             bytes[40] ^= 0x01;  // in the header's MAC
             ASSERT_TRUE(WriteFileBytes(path, bytes));
         },
         {},
         "日程表文件 Date.Edb 无法用现在的密码打开：它是用另一个密码保存的，或者已被改动。"},
        {"not a table",
         [&] { ASSERT_TRUE(WriteFileBytes(path, "just some text\r\n")); },
         {},
         "Date.Edb 不是日程表文件。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFileA(path.c_str());
        c.make();
        const std::string before = ReadFileBytes(path);
        // A file refused at once may bring its box up before the window has
        // become the foreground one: the box is answered first.
        auto t = Tabrino::Start(folder_.Exe(), c.env);
        ASSERT_TRUE(t);
        Box box = t->WaitForBox(20000);
        ASSERT_TRUE(box);
        EXPECT_EQ(box.title, "提示");
        EXPECT_EQ(box.text,
                  std::string(c.reason) +
                      "\r\n\r\n文件保持原样，在解决之前不能添加日程。解决方法请见《使用说明》的"
                      "“日程表打不开时”一节。");
        t->Answer(box, IDOK);
        ASSERT_TRUE(t->WaitForWindow()) << "the main window never appeared";
        EXPECT_FALSE(IsWindowEnabled(t->control(k按钮)));
        EXPECT_EQ(t->RowCount(), 0);
        // Enter in the name box says it again and adds nothing.
        t->SetText(k编辑框1, "新的");
        const HWND name = t->control(k编辑框1);
        ASSERT_TRUE(WaitFor([&] {
            if (t->Focus() != name) t->ClickControl(k编辑框1);
            return t->Focus() == name;
        }));
        t->Key(VK_RETURN);
        box = t->WaitForBox();
        ASSERT_TRUE(box);
        EXPECT_EQ(box.text.substr(0, std::strlen(c.reason)), c.reason);
        t->Answer(box, IDOK);
        EXPECT_EQ(ReadFileBytes(path), before);
        CloseWithEsc(*t);
    }
}

// Every word the 重复 column shows fits whole, also when enough rows bring a
// vertical scroll bar; the list keeps its size.
// At any display scaling the form is the form at 100% scaled: every control
// where the 96-DPI layout puts it, times the scale, and no caption wider or
// taller than its control in the font made for that scale.
TEST_F(MainWindowTest, TheFormScalesWithTheDisplayAndEveryCaptionFits) {
    auto t = Launch();
    ASSERT_TRUE(t);
    const int dpi = ScreenDpi();
    const auto scaled = [dpi](int v) { return MulDiv(v, dpi, 96); };
    RECT client;
    GetClientRect(t->main(), &client);
    EXPECT_NEAR(client.bottom, scaled(244), 1);
    // The 96-DPI places (left, top, width, height) in the client area. The
    // captions beside the inputs may grow to their text, up to the inputs.
    const struct {
        int id, x, y, w, h;
        bool widens;
    } places[] = {
        {k分组框1, 8, 8, 336, 136, false},   {k超级列表框, 16, 24, 320, 112, false},
        {k分组框2, 8, 152, 336, 72, false},  {k标签2, 16, 168, 56, 20, true},
        {k编辑框1, 80, 168, 208, 20, false}, {k按钮, 296, 168, 40, 44, false},
        {k日期框1, 80, 192, 112, 20, false}, {k编辑框2, 200, 192, 88, 20, false},
        {k标签1, 17, 193, 56, 20, true},     {k选择框1, 272, 5, 68, 16, false},
    };
    for (const auto& p : places) {
        RECT r;
        GetWindowRect(t->control(p.id), &r);
        MapWindowPoints(nullptr, t->main(), reinterpret_cast<POINT*>(&r), 2);
        EXPECT_NEAR(r.left, scaled(p.x), 1) << p.id;
        EXPECT_NEAR(r.top, scaled(p.y), 1) << p.id;
        EXPECT_NEAR(r.bottom, scaled(p.y + p.h), 1) << p.id;
        if (p.widens) {
            EXPECT_GE(r.right, scaled(p.x + p.w) - 1) << p.id;
            EXPECT_LE(r.right, scaled(80)) << p.id << " reaches the input beside it";
        } else {
            EXPECT_NEAR(r.right, scaled(p.x + p.w), 1) << p.id;
        }
    }
    // Captions: the labels' and the link's text within their controls; the
    // check box's beside its box; the group boxes' within their frames;
    // the button's two lines within it.
    const int check = GetSystemMetrics(SM_CXMENUCHECK);
    const struct {
        int id;
        int room;  // what the control takes beside its text
        bool twoLines;
    } captions[] = {
        {k标签2, 0, false},
        {k标签1, 0, false},
        {k超级链接框, 0, false},
        {k选择框1, check, false},
        {k分组框1, scaled(16), false},
        {k分组框2, scaled(16), false},
        {k按钮, scaled(4), true},
    };
    for (const auto& c : captions) {
        const std::string text = t->Text(c.id);
        ASSERT_FALSE(text.empty()) << c.id;
        // A two-line caption breaks after its first character.
        const SIZE extent = TextExtent(c.twoLines ? text.substr(0, 2) : text);  // one GBK character
        RECT r;
        GetClientRect(t->control(c.id), &r);
        EXPECT_LE(extent.cx + c.room, r.right) << text;
        EXPECT_LE(extent.cy * (c.twoLines ? 2 : 1), r.bottom) << text;
    }
    CloseWithEsc(*t);
}

// The date pickers write the date in the list's words whatever the
// system's long date format (an English system's would need more room
// than the box has).
TEST_F(MainWindowTest, TheDateShowsInTheListsWords) {
    auto t = Launch();
    ASSERT_TRUE(t);
    t->SetDate(2099, 2, 14);
    // (Sent: another process's GetWindowText would give the caption kept
    // by the system, not the control's text.)
    wchar_t text[64] = L"";
    SendMessageW(t->control(k日期框1), WM_GETTEXT, 64, reinterpret_cast<LPARAM>(text));
    EXPECT_EQ(std::wstring(text), L"2099年2月14日");
    CloseWithEsc(*t);
}

// The columns share the list's width as what it shows needs: a name of six
// Chinese characters whole, the repeat column as wide as its words and none
// while nothing repeats, the longest time text whole where the width
// allows; all of it beside a scroll bar, the list's outer size unchanged.
TEST_F(MainWindowTest, TheColumnsShowNamesTimesAndRepeatWordsWhole) {
    const std::string path = folder_.File("Date.Edb");
    {
        tabrino::ScheduleTable table;
        ASSERT_TRUE(table.CreateTableFile(path, tabrino::kDefaultTablePassword));
        ASSERT_TRUE(table.OpenTable(path, tabrino::kDefaultTablePassword));
        ASSERT_TRUE(table.AddRecords({{"给妈妈打电话", "2099年1月22日9时30分00秒"}}));
    }
    auto t = Launch();
    ASSERT_TRUE(t);
    ASSERT_TRUE(WaitFor([&] { return t->RowCount() == 1; }));
    const HWND list = t->control(k超级列表框);
    RECT before;
    GetWindowRect(list, &before);
    const int room = MulDiv(12, ScreenDpi(), 96);  // 6 pixels (at 100%) each side of a cell
    const auto column = [&](int c) {
        return static_cast<int>(SendMessageA(list, LVM_GETCOLUMNWIDTH, c, 0));
    };
    const auto fits = [&](const char* what) {
        SCOPED_TRACE(what);
        EXPECT_GE(column(0), TextExtent("给妈妈打电话").cx + room);
        RECT client;
        GetClientRect(list, &client);
        EXPECT_LE(column(0) + column(1) + column(2), client.right - GetSystemMetrics(SM_CXVSCROLL))
            << "beside a scroll bar too";
    };
    fits("nothing repeats");
    EXPECT_EQ(column(2), 0);
    EXPECT_GE(column(1), TextExtent("2099年1月22日9时30分00秒").cx + room);
    // A series on workdays, and the longest time text the window writes.
    {
        tabrino::ScheduleTable table;
        ASSERT_TRUE(table.OpenTable(path, tabrino::kDefaultTablePassword));
        ASSERT_TRUE(table.AddRecords({{"早会", "2099年1月22日9时30分00秒",
                                       "20990122T093000 FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR"},
                                      {"年终总结", "2088年12月28日23时58分00秒"}}));
    }
    ASSERT_TRUE(WaitFor([&] { return t->RowCount() == 3; }, 12000));
    ASSERT_TRUE(WaitFor([&] { return column(2) > 0; }));
    fits("a series on workdays");
    int widest = 0;
    for (const char* word : {"工作日", "重复"}) {
        widest = std::max(widest, static_cast<int>(TextExtent(word).cx));
    }
    EXPECT_GE(column(2), widest + room);
    RECT after;
    GetWindowRect(list, &after);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);
}

TEST_F(MainWindowTest, UnreadableTimeIsRemovedByTheNextCheck) {
    auto t = Launch();
    ASSERT_TRUE(t);
    AddSchedule(*t, "看看", "abc");
    EXPECT_EQ(t->Cell(0, 1).substr(t->Cell(0, 1).size() - 7), "abc00秒");
    // The check runs every five seconds and finds it due at once.
    EXPECT_TRUE(WaitFor([&] { return t->RowCount() == 0; }, 12000));
    EXPECT_TRUE(t->FindOwnWindow("TabrinoReminderPopup"));
    EXPECT_TRUE(StoredNames().empty());
}

// Another program changing the table meanwhile: its add is listed and its
// delete is gone within one check, and the window's own add reaches it.
TEST_F(MainWindowTest, ChangesOfAnotherProgramShowWithinOneCheck) {
    auto t = Launch();
    ASSERT_TRUE(t);
    tabrino::ScheduleTable other;
    ASSERT_TRUE(other.OpenTable(folder_.File("Date.Edb"), tabrino::kDefaultTablePassword));
    ASSERT_TRUE(other.AddRecord("外来", "2099年5月1日8时00秒"));
    EXPECT_TRUE(WaitFor([&] { return t->RowCount() == 1; }, 7000));
    EXPECT_EQ(t->Rows(), (Rows{{"外来", "2099年5月1日8时00秒"}}));

    t->SetDate(2099, 1, 22);
    AddSchedule(*t, "开会", "9时30分");
    other.GoToFirstRecord();
    ASSERT_EQ(other.RecordCount(), 2);
    other.SkipRecords();
    EXPECT_EQ(other.ReadField(1), "开会");

    ASSERT_TRUE(other.GoToRecord(1));
    ASSERT_TRUE(other.DeleteCurrentRecord());
    ASSERT_TRUE(other.PurgeDeletedRecords());
    EXPECT_TRUE(WaitFor([&] { return t->RowCount() == 1; }, 7000));
    EXPECT_EQ(t->Rows(), (Rows{{"开会", "2099年1月22日9时30分00秒"}}));

    // A due schedule from the other program is raised like any other.
    ASSERT_TRUE(other.AddRecord("提醒", "2000年1月1日00秒"));
    const HWND popup = WaitForPopup(*t);
    ASSERT_TRUE(popup);
    EXPECT_TRUE(WaitFor([&] { return t->RowCount() == 1; }, 12000));
    EXPECT_EQ(StoredNames(), std::vector<std::string>{"开会"});
}

// "稍后提醒" on a raised reminder, driven with the mouse and the menu.
class SnoozeTest : public MainWindowTest {
protected:
    // A schedule due now, raised; gives the pop-up once it rests.
    HWND RaiseOne(Tabrino& t) {
        SYSTEMTIME now;
        GetLocalTime(&now);
        t.SetDate(now.wYear, now.wMonth, now.wDay);
        AddSchedule(t, "开会", "0时0分");
        const HWND popup = WaitForPopup(t);
        if (popup) {
            WaitFor(
                [&] {
                    RECT r;
                    GetWindowRect(popup, &r);
                    return r.bottom <= GetSystemMetrics(SM_CYSCREEN) - 20;
                },
                5000);
            Sleep(300);
        }
        return popup;
    }

    // Clicks the link and waits for its menu.
    HWND OpenSnoozeMenu(Tabrino& t, HWND popup) {
        const HWND link = FindWindowExA(popup, nullptr, "TabrinoPopupSnooze", nullptr);
        EXPECT_TRUE(link);
        if (!link) return nullptr;
        RECT r;
        GetWindowRect(link, &r);
        t.ClickAt({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
        return t.WaitForMenu(5000);
    }
};

TEST_F(SnoozeTest, FiveMinutesLaterAddsItAgainAndClosesThePopup) {
    auto t = Launch();
    ASSERT_TRUE(t);
    const HWND popup = RaiseOne(*t);
    ASSERT_TRUE(popup);
    EXPECT_TRUE(WaitFor([&] { return Stored().empty(); }, 5000));

    // The menu closed without a choice changes nothing.
    HWND menu = OpenSnoozeMenu(*t, popup);
    ASSERT_TRUE(menu);
    PostMessageA(menu, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(menu); }, 3000));
    Sleep(500);
    EXPECT_TRUE(IsWindowVisible(popup));
    EXPECT_TRUE(Stored().empty());

    menu = OpenSnoozeMenu(*t, popup);
    ASSERT_TRUE(menu);
    SYSTEMTIME chosen;
    GetLocalTime(&chosen);
    PostMessageA(menu, WM_KEYDOWN, VK_DOWN, 0);  // 5分钟后
    PostMessageA(menu, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(popup); }, 5000)) << "the pop-up slides away";

    const Rows stored = Stored();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].first, "开会");
    tabrino::DateTime meant;
    ASSERT_TRUE(tabrino::DateTime::FromParts(chosen.wYear, chosen.wMonth, chosen.wDay, chosen.wHour,
                                             chosen.wMinute, chosen.wSecond, meant));
    const std::int64_t off = tabrino::ParseTimeText(stored[0].second).Seconds() - meant.Seconds();
    EXPECT_GE(off, 5 * 60 - 2) << stored[0].second;
    EXPECT_LE(off, 5 * 60 + 2) << stored[0].second;
    EXPECT_TRUE(WaitFor([&] { return t->Rows() == stored; }, 3000));
    CloseWithEsc(*t);
}

TEST_F(SnoozeTest, ATableThatRefusesTheChangeGetsTheMessageAndThePopupStays) {
    auto t = Launch();
    ASSERT_TRUE(t);
    const HWND popup = RaiseOne(*t);
    ASSERT_TRUE(popup);
    EXPECT_TRUE(WaitFor([&] { return Stored().empty(); }, 5000));
    const std::string before = ReadFileBytes(folder_.File("Date.Edb"));

    // Another program holds the table's change lock past the wait.
    HANDLE other =
        CreateFileA(folder_.File("Date.Edb").c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    OVERLAPPED at = {};
    at.OffsetHigh = 0x40000000;  // byte 2^62
    ASSERT_TRUE(
        LockFileEx(other, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at));

    HWND menu = OpenSnoozeMenu(*t, popup);
    ASSERT_TRUE(menu);
    PostMessageA(menu, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageA(menu, WM_KEYDOWN, VK_RETURN, 0);
    const Box box = t->WaitForBox(15000);
    ASSERT_TRUE(box);
    EXPECT_EQ(box.title, "提示");
    EXPECT_EQ(box.text, "稍后提醒失败，日程未能保存。");
    t->Answer(box, IDOK);
    UnlockFileEx(other, 0, 1, 0, &at);
    CloseHandle(other);

    EXPECT_TRUE(IsWindowVisible(popup)) << "the reminder stays on screen";
    EXPECT_EQ(ReadFileBytes(folder_.File("Date.Edb")), before);
}

int RunCompanion(const std::vector<std::string>& args) {
    // The arguments are GBK texts (the paths here are ASCII), given to it as
    // Unicode whatever the system's code page.
    std::string line = "\"" TABRINO_CLI "\"";
    for (const std::string& a : args) line += " \"" + a + "\"";
    tabrino::WideText wide = tabrino::Wide(line);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, wide.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &si, &pi)) {
        return -1;
    }
    WaitForSingleObject(pi.hProcess, 30000);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return static_cast<int>(code);
}

TEST_F(MainWindowTest, CommandLineCompanionChangesShowInTheWindow) {
    auto t = Launch();
    ASSERT_TRUE(t);
    const std::string table = folder_.File("Date.Edb");
    ASSERT_EQ(RunCompanion({"--table", table, "add", "外来", "2099-5-1 8:00"}), 0);
    EXPECT_TRUE(WaitFor([&] { return t->RowCount() == 1; }, 7000));
    EXPECT_EQ(t->Rows(), (Rows{{"外来", "2099年5月1日8时0分00秒"}}));
    ASSERT_EQ(RunCompanion({"--table", table, "delete", "外来"}), 0);
    EXPECT_TRUE(WaitFor([&] { return t->RowCount() == 0; }, 7000));
    EXPECT_EQ(RunCompanion({"--table", table, "delete", "外来"}), 3);

    // A due schedule from the command line raises the pop-up.
    ASSERT_EQ(RunCompanion({"--table", table, "add", "提醒", "2000-1-1 9:00"}), 0);
    EXPECT_TRUE(WaitForPopup(*t));
    EXPECT_TRUE(WaitFor([&] { return StoredNames().empty(); }, 5000));
}

// The window's first start and a script's add at the same moment, both
// finding no table: whichever creates it second opens the other's, so the
// script's schedule and the one typed into the window are both kept.
TEST_F(MainWindowTest, FirstStartBesideTheCompanionKeepsEverySchedule) {
    for (int k = 0; k < 5; ++k) {
        ProgramFolder folder;
        const std::string table = folder.File("Date.Edb");
        auto t = Tabrino::Start(folder.Exe());
        ASSERT_TRUE(t);
        ASSERT_EQ(RunCompanion({"--table", table, "add", "脚本", "2099-5-1 8:00"}), 0) << k;
        ASSERT_TRUE(t->WaitForWindow()) << k;
        t->SetDate(2099, 1, 22);
        t->SetText(k编辑框1, "窗口");
        t->SetText(k编辑框2, "9时30分");
        t->ClickControl(k按钮);
        const Box box = t->WaitForBox();
        ASSERT_TRUE(box) << k;
        EXPECT_EQ(box.text, "日程添加成功！") << k;
        t->Answer(box, IDOK);
        EXPECT_TRUE(WaitFor([&] { return t->RowCount() == 2; }, 7000)) << k;
        CloseWithEsc(*t);
        std::vector<std::string> names;
        for (const auto& row : StoredIn(table)) names.push_back(row.first);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"窗口", "脚本"})) << "try " << k;
        if (HasFailure()) return;
    }
}

// Nobody at the machine: the reminder is still up long after its 35
// seconds; a real mouse move brings the user back, and it goes about 35
// seconds later.
TEST_F(MainWindowTest, ReminderWaitsForAnAbsentUser) {
    auto t = Launch();
    ASSERT_TRUE(t);
    const HWND popup = RaiseWithNobodyThere(*t);
    ASSERT_TRUE(popup);
    const DWORD shown = GetTickCount();
    Sleep(45000);
    EXPECT_TRUE(IsWindowVisible(popup)) << "still up after 45 s without input";
    t->MovePointer({500, 300});
    const DWORD back = GetTickCount();
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(popup); }, 45000));
    const DWORD gone = GetTickCount();
    EXPECT_GE(gone - back, 30000u) << "the full display time again";
    EXPECT_GE(gone - shown, 75000u);
}

// Quitting while a reminder nobody has seen is on screen: it goes back into
// the table at its own time, and the next start raises it again, late, with
// the line saying when it was due.
TEST_F(MainWindowTest, UnseenReminderGoesBackAtQuitAndComesLateNextTime) {
    auto t = Launch();
    ASSERT_TRUE(t);
    SYSTEMTIME now;
    GetLocalTime(&now);
    const HWND popup = RaiseWithNobodyThere(*t);
    ASSERT_TRUE(popup);
    // 退出, as the tray menu sends it; nobody has touched keyboard or mouse
    // since the pop-up appeared.
    PostMessageA(t->main(), WM_COMMAND, MAKEWPARAM(k菜单_退出, 0), 0);
    EXPECT_EQ(t->WaitForExit(15000), 0);
    const std::string time = std::to_string(now.wYear) + "年" + std::to_string(now.wMonth) + "月" +
                             std::to_string(now.wDay) + "日0时0分00秒";
    EXPECT_EQ(Stored(), (Rows{{"开会", time}}));

    auto again = Launch();
    ASSERT_TRUE(again);
    const HWND late = WaitForPopup(*again);
    ASSERT_TRUE(late);
    const HWND due = FindWindowExA(late, nullptr, "TabrinoPopupDue", nullptr);
    ASSERT_TRUE(due);
    EXPECT_EQ(TextOf(due),
              "原定 " + std::to_string(now.wMonth) + "月" + std::to_string(now.wDay) + "日 0:00");
    EXPECT_TRUE(WaitFor([&] { return Stored().empty(); }, 5000));
}

// Read as a screen reader reads it: each input by the caption before it, the
// list as 日程目录, the buttons by their words; a reminder that appears is
// announced (the system's alert event), read as an alert by its title and
// sentence, its close button as the push button 关闭 and 稍后提醒 as a
// link, while the focus stays where it was; the reader's press of 关闭
// closes it.
TEST_F(MainWindowTest, AScreenReaderReadsTheFormAndIsToldOfAReminder) {
    const tabrino_test::ComOnThisThread com;
    ASSERT_TRUE(com.on());
    auto t = Launch();
    ASSERT_TRUE(t);
    using tabrino_test::AccessibleOf;
    const struct {
        int id;
        const char* name;
    } named[] = {
        {k编辑框1, "日程名称："},  {k日期框1, "提醒时间："}, {k编辑框2, "提醒时间："},
        {k超级列表框, "日程目录"}, {k按钮, "添加"},          {k选择框1, "开机启动"},
    };
    for (const auto& n : named) {
        const tabrino_test::Accessible a = AccessibleOf(t->control(n.id));
        EXPECT_TRUE(a.found) << n.name;
        EXPECT_EQ(a.name, n.name);
    }
    EXPECT_EQ(AccessibleOf(t->control(k编辑框1)).role, ROLE_SYSTEM_TEXT);

    tabrino_test::AlertWatch alerts;
    ASSERT_TRUE(alerts.hooked());
    SYSTEMTIME now;
    GetLocalTime(&now);
    t->SetDate(now.wYear, now.wMonth, now.wDay);
    AddSchedule(*t, "开会", "0时0分");  // midnight today: due at the next check
    const HWND focused = t->Focus();
    const HWND popup = WaitForPopup(*t);
    ASSERT_TRUE(popup);
    EXPECT_TRUE(alerts.WaitFor(popup, 10000)) << "no alert for the pop-up";
    const tabrino_test::Accessible alert = AccessibleOf(popup);
    EXPECT_EQ(alert.name, "提示信息：你预设的【开会】提醒时间已到，要出发咯！");
    EXPECT_EQ(alert.role, ROLE_SYSTEM_ALERT);
    const tabrino_test::Accessible close = AccessibleOf(GetDlgItem(popup, 2));
    EXPECT_EQ(close.name, "关闭");
    EXPECT_EQ(close.role, ROLE_SYSTEM_PUSHBUTTON);
    EXPECT_EQ(close.action, "按下");
    const tabrino_test::Accessible snooze = AccessibleOf(GetDlgItem(popup, 3));
    EXPECT_EQ(snooze.name, "稍后提醒");
    EXPECT_EQ(snooze.role, ROLE_SYSTEM_LINK);
    EXPECT_EQ(AccessibleOf(GetDlgItem(popup, 1)).role, ROLE_SYSTEM_STATICTEXT);
    EXPECT_EQ(t->Focus(), focused) << "the pop-up took no focus";
    EXPECT_NE(GetForegroundWindow(), popup);
    EXPECT_TRUE(tabrino_test::PressAccessible(GetDlgItem(popup, 2)));
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(popup); })) << "pressed by the reader, it closes";
}

// The dialogs read as the window does: each input by the caption before it,
// each button and box by its words.
TEST_F(MainWindowTest, AScreenReaderReadsEachDialogsInputsByTheirCaptions) {
    const tabrino_test::ComOnThisThread com;
    ASSERT_TRUE(com.on());
    auto t = Launch();
    ASSERT_TRUE(t);
    AddSchedule(*t, "看牙", "2099-3-1 9:00");
    struct Named {
        int id;
        const char* name;
    };
    const auto readAll = [&](HWND dialog, std::initializer_list<Named> named) {
        for (const Named& n : named) {
            const HWND control = GetDlgItem(dialog, n.id);
            EXPECT_TRUE(control) << n.name;
            EXPECT_EQ(tabrino_test::AccessibleOf(control).name, n.name);
        }
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        EXPECT_TRUE(WaitFor([&] { return !IsWindow(dialog); }));
    };
    // 修改日程, from the list's menu.
    const RECT row = t->RowRect(0);
    t->ClickAt({row.left + 20, (row.top + row.bottom) / 2}, true);
    ASSERT_TRUE(t->WaitForMenu());
    t->Key(VK_DOWN);  // 修改…
    t->Key(VK_RETURN);
    HWND dialog = t->WaitForEditDialog();
    ASSERT_TRUE(dialog);
    readAll(dialog, {{k修改_名称, "日程名称："},
                     {k修改_日期, "提醒时间："},
                     {k修改_时间, "提醒时间："},
                     {k修改_重复, "重复："},
                     {IDOK, "确定"},
                     {IDCANCEL, "取消"}});
    // 设置热键… and 同步设置…, from the tray's menu.
    const auto fromTray = [&](int item, int childId) {
        SetCursorPos(400, 300);
        PostMessageA(t->main(), WM_USER + 100, 100, WM_RBUTTONUP);
        const HWND menu = t->WaitForMenu();
        EXPECT_TRUE(menu);
        for (int i = 0; i < item; ++i) PostMessageA(menu, WM_KEYDOWN, VK_DOWN, 0);
        PostMessageA(menu, WM_KEYDOWN, VK_RETURN, 0);
        return t->WaitForDialog(childId);
    };
    dialog = fromTray(2, k热键_键);
    ASSERT_TRUE(dialog);
    readAll(dialog, {{k热键_键, "热键："}, {k热键_无, "无"}, {IDOK, "确定"}, {IDCANCEL, "取消"}});
    dialog = fromTray(3, k同步_地址);
    ASSERT_TRUE(dialog);
    readAll(dialog, {{k同步_地址, "服务器地址："},
                     {k同步_日历, "日历："},
                     {k同步_用户, "用户名："},
                     {k同步_密码, "密码："},
                     {k同步_测试, "测试"},
                     {IDOK, "确定"},
                     {IDCANCEL, "取消"}});
    CloseWithEsc(*t);
}

// In a high-contrast theme the reminder is drawn in the theme's colours only:
// the window colour where the picture was, the sentence in the text colour,
// 稍后提醒 in the link colour, the close button a cross in a frame, a line
// of the text colour along its kept shape; the form's link takes the theme's
// link colour too. Read from the screen.
TEST_F(MainWindowTest, InHighContrastItIsDrawnInTheThemesColours) {
    const HighContrastTheme theme;
    ASSERT_TRUE(theme.set());
    auto t = Launch();
    ASSERT_TRUE(t);
    const HDC screen = GetDC(nullptr);
    const auto count = [&](HWND w, const std::function<bool(COLORREF)>& which) {
        RECT r;
        GetWindowRect(w, &r);
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y) {
            for (int x = r.left; x < r.right; ++x) n += which(GetPixel(screen, x, y));
        }
        return n;
    };
    const HWND formLink = t->control(k超级链接框);
    ASSERT_TRUE(formLink);
    EXPECT_TRUE(WaitFor([&] {
        return count(formLink, [](COLORREF c) { return c == HighContrastTheme::kLink; }) > 10;
    })) << "the form's link in the theme's link colour";
    EXPECT_EQ(count(formLink, [](COLORREF c) { return c == RGB(0, 0, 255); }), 0);

    SYSTEMTIME now;
    GetLocalTime(&now);
    t->SetDate(now.wYear, now.wMonth, now.wDay);
    AddSchedule(*t, "开会", "0时0分");
    const HWND popup = WaitForPopup(*t);
    ASSERT_TRUE(popup);
    // Resting: in the same place for half a second.
    RECT was = {};
    ASSERT_TRUE(WaitFor([&] {
        RECT r;
        GetWindowRect(popup, &r);
        const bool still = r.top == was.top;
        was = r;
        Sleep(500);
        return still;
    }));
    RECT p;
    GetWindowRect(popup, &p);
    const HRGN shape = CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(GetWindowRgn(popup, shape), ERROR) << "its rounded shape is kept";
    // The texts: the sentence, 稍后提醒 and the due line (the reminder of
    // midnight comes late).
    const HWND sentence = GetDlgItem(popup, 1), snooze = GetDlgItem(popup, 3),
               due = GetDlgItem(popup, 4);
    RECT texts[3] = {};
    GetWindowRect(sentence, &texts[0]);
    GetWindowRect(snooze, &texts[1]);
    GetWindowRect(due, &texts[2]);
    int window = 0, all = 0, foreign = 0;
    for (int y = p.top; y < p.bottom; ++y) {
        for (int x = p.left; x < p.right; ++x) {
            if (!PtInRegion(shape, x - p.left, y - p.top)) continue;
            const COLORREF c = GetPixel(screen, x, y);
            ++all;
            window += c == HighContrastTheme::kWindow;
            // Glyphs' smoothed edges aside, nothing but the theme's colours.
            const POINT at = {x, y};
            if (std::none_of(std::begin(texts), std::end(texts),
                             [&](const RECT& r) { return PtInRect(&r, at) != FALSE; }) &&
                !HighContrastTheme::OwnColour(c) && foreign++ < 5) {
                ADD_FAILURE() << "a colour not the theme's, " << std::hex << c << std::dec
                              << ", at " << x - p.left << "," << y - p.top;
            }
        }
    }
    EXPECT_EQ(foreign, 0);
    EXPECT_GT(window, all / 2) << "the window colour where the picture was";
    EXPECT_GT(count(sentence, [](COLORREF c) { return c == HighContrastTheme::kText; }), 20);
    EXPECT_EQ(count(sentence, [](COLORREF c) { return GetRValue(c) > GetGValue(c) + 40; }), 0)
        << "no dark red";
    EXPECT_GT(count(snooze, [](COLORREF c) { return c == HighContrastTheme::kLink; }), 10);
    ASSERT_TRUE(due);
    EXPECT_GT(count(due, [](COLORREF c) { return c == HighContrastTheme::kText; }), 10);
    EXPECT_EQ(GetPixel(screen, (p.left + p.right) / 2, p.top), HighContrastTheme::kText)
        << "the line along its top edge";
    DeleteObject(shape);
    ReleaseDC(nullptr, screen);
    t->PressCtrlA();
    ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == popup; }));
    t->Key(VK_ESCAPE);
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(popup); }));
    CloseWithEsc(*t);
}

// Where the user has asked the system to show notifications for longer than
// the reminder's 35 seconds (50 here), it stays that long, then goes.
TEST_F(MainWindowTest, AReminderStaysAsLongAsTheSystemShowsNotifications) {
    const DWORD fifty = 50;
    const RegistryValue duration("Control Panel\\Accessibility", "MessageDuration", REG_DWORD,
                                 &fifty, sizeof fifty);
    ASSERT_TRUE(duration.set());
    auto t = Launch();
    ASSERT_TRUE(t);
    SYSTEMTIME now;
    GetLocalTime(&now);
    t->SetDate(now.wYear, now.wMonth, now.wDay);
    AddSchedule(*t, "开会", "0时0分");
    const HWND popup = WaitForPopup(*t);
    ASSERT_TRUE(popup);
    const DWORD shown = GetTickCount();
    // Someone is there: the pointer moves over it now and then.
    while (GetTickCount() - shown < 42000 && IsWindow(popup)) {
        t->MovePointer({400 + static_cast<int>((GetTickCount() - shown) / 1000 % 50), 300});
        Sleep(2000);
    }
    EXPECT_TRUE(IsWindowVisible(popup)) << "still up after 42 s";
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(popup); }, 30000)) << "gone after its 50 s";
    EXPECT_GE(GetTickCount() - shown, 48000u);
    CloseWithEsc(*t);
}

// A reminder from the keyboard alone: the hotkey brings it to the keyboard,
// its close button focused; Tab moves between 关闭 and 稍后提醒; Enter on
// 稍后提醒 opens its menu, where the arrow keys and Enter snooze it; the
// next reminder closes with Esc, and the window stays.
TEST_F(MainWindowTest, AReminderFromTheKeyboardAlone) {
    auto t = Launch();
    ASSERT_TRUE(t);
    SYSTEMTIME now;
    GetLocalTime(&now);
    t->SetDate(now.wYear, now.wMonth, now.wDay);
    AddSchedule(*t, "开会", "0时0分");  // midnight today: due at the next check
    HWND popup = WaitForPopup(*t);
    ASSERT_TRUE(popup);
    t->PressCtrlA();
    ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == popup; }));
    const HWND close = GetDlgItem(popup, 2), snooze = GetDlgItem(popup, 3);
    EXPECT_TRUE(WaitFor([&] { return t->Focus() == close; }));
    t->Key(VK_TAB);
    EXPECT_TRUE(WaitFor([&] { return t->Focus() == snooze; }));
    t->Key(VK_TAB);
    EXPECT_TRUE(WaitFor([&] { return t->Focus() == close; }));
    t->Key(VK_TAB);
    ASSERT_TRUE(WaitFor([&] { return t->Focus() == snooze; }));
    t->Key(VK_RETURN);
    const HWND menu = t->WaitForMenu();
    ASSERT_TRUE(menu) << "Enter on 稍后提醒 opens its menu";
    t->Key(VK_DOWN);  // 5分钟后
    t->Key(VK_RETURN);
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(popup); }));
    ASSERT_TRUE(WaitFor([&] { return t->RowCount() == 1; })) << "snoozed, back in the list";
    EXPECT_EQ(t->Cell(0, 0), "开会");

    AddSchedule(*t, "吃饭", "0时0分");
    popup = WaitForPopup(*t);
    ASSERT_TRUE(popup);
    t->PressCtrlA();
    ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == popup; }));
    t->Key(VK_ESCAPE);
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(popup); }));
    EXPECT_TRUE(IsWindow(t->main())) << "Esc closed the reminder, not the window";
    // Raised and gone from the list at the next check; the snoozed one stays.
    EXPECT_TRUE(WaitFor([&] { return t->RowCount() == 1; }, 12000));
    EXPECT_EQ(t->Cell(0, 0), "开会");
}

TEST_F(MainWindowTest, DueScheduleRaisesThePopupAndTheProcessWaitsForIt) {
    auto t = Launch();
    ASSERT_TRUE(t);
    SYSTEMTIME now;
    GetLocalTime(&now);
    t->SetDate(2099, 1, 1);
    AddSchedule(*t, "以后", "9时");
    t->SetDate(now.wYear, now.wMonth, now.wDay);
    AddSchedule(*t, "开会", "0时0分");  // midnight today: due at the next check

    const HWND popup = WaitForPopup(*t);
    ASSERT_TRUE(popup);
    EXPECT_EQ(TextOf(GetDlgItem(popup, 1)), "你预设的【开会】提醒时间已到，要出发咯！");
    RECT r;
    GetWindowRect(popup, &r);
    EXPECT_EQ(r.right, GetSystemMetrics(SM_CXSCREEN));
    // Its 258 by 159 pixels at 100%, scaled with the display; the sentence,
    // the close button and the link where they lie at 100%, scaled.
    const auto scaled = [](int v) { return MulDiv(v, ScreenDpi(), 96); };
    EXPECT_NEAR(r.right - r.left, scaled(258), 1);
    EXPECT_NEAR(r.bottom - r.top, scaled(159), 1);
    const auto placeIn = [popup](HWND part) {
        RECT p;
        GetWindowRect(part, &p);
        MapWindowPoints(nullptr, popup, reinterpret_cast<POINT*>(&p), 2);
        return p;
    };
    const RECT sentence = placeIn(GetDlgItem(popup, 1)), close = placeIn(GetDlgItem(popup, 2));
    EXPECT_NEAR(sentence.left, scaled(15), 1);
    EXPECT_NEAR(sentence.right - sentence.left, scaled(230), 1);
    EXPECT_NEAR(close.left, scaled(233), 1);
    EXPECT_NEAR(close.bottom - close.top, scaled(18), 1);
    // The record is gone at once; the next check's rebuild drops the row.
    EXPECT_TRUE(WaitFor([&] { return t->RowCount() == 1; }, 12000));
    EXPECT_EQ(t->Cell(0, 0), "以后");

    // The main window goes; the process lives on while the pop-up is up.
    const HWND snooze = FindWindowExA(popup, nullptr, "TabrinoPopupSnooze", nullptr);
    ASSERT_TRUE(snooze);
    EXPECT_TRUE(IsWindowVisible(snooze));
    CloseMainWindowOnly(*t);
    EXPECT_TRUE(IsWindowVisible(popup));
    // Nothing would raise a snoozed schedule before the next start now:
    // "稍后提醒" is no longer offered.
    EXPECT_FALSE(IsWindowVisible(snooze));
    // It closes by itself after its 35 seconds, and the process ends with it.
    EXPECT_EQ(t->WaitForExit(45000), 0);
    EXPECT_EQ(StoredNames(), std::vector<std::string>{"以后"});
}

TEST_F(MainWindowTest, PopupCloseButtonEndsTheProcessAfterTheMainWindow) {
    auto t = Launch();
    ASSERT_TRUE(t);
    AddSchedule(*t, "看看", "abc");
    const HWND popup = WaitForPopup(*t);
    ASSERT_TRUE(popup);
    CloseMainWindowOnly(*t);
    // Resting now; its close button (top right) ends it all.
    RECT r;
    GetWindowRect(popup, &r);
    t->ClickAt({r.left + 242, r.top + 12});
    EXPECT_EQ(t->WaitForExit(10000), 0);
}

TEST_F(MainWindowTest, SecondCopyEndsAtOnceAndShowsNothing) {
    auto first = Launch();
    ASSERT_TRUE(first);
    ProgramFolder other;
    auto second = Tabrino::Start(other.Exe());
    ASSERT_TRUE(second);
    EXPECT_EQ(second->WaitForExit(), 0);
    EXPECT_FALSE(FileExists(other.File("Date.Edb"))) << "the second copy touched its folder";
    EXPECT_TRUE(first->Running());
    EXPECT_FALSE(first->CurrentBox());
    CloseWithEsc(*first);
    // With the first one gone, a new start runs normally.
    auto third = Tabrino::Start(other.Exe());
    ASSERT_TRUE(third);
    EXPECT_TRUE(third->WaitForWindow());
    CloseWithEsc(*third);
}

TEST_F(MainWindowTest, PasswordComesFromTheSetting) {
    auto t = Launch({"TABRINO_TABLE_PASSWORD=another secret"});
    ASSERT_TRUE(t);
    AddSchedule(*t, "开会", "9时");
    CloseWithEsc(*t);
    tabrino::ScheduleTable table;
    EXPECT_FALSE(table.OpenTable(folder_.File("Date.Edb"), tabrino::kDefaultTablePassword));
    ASSERT_TRUE(table.OpenTable(folder_.File("Date.Edb"), "another secret"));
    EXPECT_EQ(table.ReadField(1), "开会");
}

TEST_F(MainWindowTest, LinkOpensTheMakersPageInTheBrowser) {
    // The test environment points Wine's browser launcher at a script that
    // logs what it is asked to open.
    const char* dir = std::getenv("TABRINO_WINE_DIR");
    ASSERT_TRUE(dir) << "run inside the Wine test environment";
    const std::string log = std::string("Z:") + dir + "/browser.log";
    DeleteFileA(log.c_str());
    auto t = Launch();
    ASSERT_TRUE(t);
    t->ClickControl(k超级链接框);
    EXPECT_TRUE(WaitFor(
        [&] { return ReadFileBytes(log).find(tabrino::kMakerAddress) != std::string::npos; },
        15000))
        << "browser log: " << ReadFileBytes(log);
    EXPECT_FALSE(t->CurrentBox());
    CloseWithEsc(*t);
}

TEST_F(MainWindowTest, DraggingTheBackgroundMovesTheWindow) {
    auto t = Launch();
    ASSERT_TRUE(t);
    RECT before;
    GetWindowRect(t->main(), &before);
    // A press on the background between the group boxes, dragged 40 px right and 30 down.
    POINT from = {5, 148};
    ClientToScreen(t->main(), &from);
    t->Drag(from, {from.x + 40, from.y + 30});
    RECT after;
    EXPECT_TRUE(WaitFor(
        [&] {
            GetWindowRect(t->main(), &after);
            return after.left == before.left + 40 && after.top == before.top + 30;
        },
        3000))
        << after.left - before.left << "," << after.top - before.top;
    CloseWithEsc(*t);
}

// The link label's width: the form's 88 pixels, or its whole text's width
// in the window's font when that is more.
// The link and the captions beside the inputs are widened to their text
// when the system's font needs more room than the form gives them (not on a
// Chinese system at 100%).
int LinkWidth() {
    return std::max<int>(88, TextExtent("访问Morvane博客").cx);
}
int CaptionWidth(const char* text) {
    return std::max<int>(56, TextExtent(text).cx);
}

TEST_F(MainWindowTest, ClientAreaAndControlsSitWhereTheFormPlacesThem) {
    auto t = Launch();
    ASSERT_TRUE(t);
    RECT client;
    GetClientRect(t->main(), &client);
    EXPECT_EQ(client.bottom - client.top, 244);
    EXPECT_EQ(client.right - client.left, 357 - (GetSystemMetrics(SM_CXFIXEDFRAME) * 2));
    RECT outer;
    GetWindowRect(t->main(), &outer);
    EXPECT_EQ(outer.right - outer.left, 357);
    EXPECT_EQ(outer.left, (GetSystemMetrics(SM_CXSCREEN) - 357) / 2);
    EXPECT_EQ(outer.top, (GetSystemMetrics(SM_CYSCREEN) - 299) / 2);

    struct Place {
        int id;
        int x, y, w, h;
        bool shown;
    };
    const int linkWidth = LinkWidth();
    const Place places[] = {
        {k标签_热键, 152, 224, 56, 16, false},
        {k按钮_默认, 624, 240, 56, 16, false},
        {k超级链接框, 6, 226, linkWidth, 16, true},
        {k选择框1, 272, 5, 68, 16, true},
        {k按钮, 296, 168, 40, 44, true},
        {k编辑框1, 80, 168, 208, 20, true},
        {k标签2, 16, 168, CaptionWidth("日程名称："), 20, true},
        {k日期框1, 80, 192, 112, 20, true},
        {k编辑框2, 200, 192, 88, 20, true},
        {k标签1, 17, 193, CaptionWidth("提醒时间："), 20, true},
        {k超级列表框, 16, 24, 320, 112, true},
        {k分组框2, 8, 152, 336, 72, true},
        {k分组框1, 8, 8, 336, 136, true},
    };
    // The link never wraps: its last character used to drop out of sight.
    EXPECT_TRUE(GetWindowLongA(t->control(k超级链接框), GWL_STYLE) & SS_LEFTNOWORDWRAP);
    for (const Place& p : places) {
        HWND c = t->control(p.id);
        ASSERT_TRUE(c) << p.id;
        RECT r;
        GetWindowRect(c, &r);
        MapWindowPoints(nullptr, t->main(), reinterpret_cast<POINT*>(&r), 2);
        EXPECT_EQ(r.left, p.x) << p.id;
        EXPECT_EQ(r.top, p.y) << p.id;
        EXPECT_EQ(r.right - r.left, p.w) << p.id;
        EXPECT_EQ(r.bottom - r.top, p.h) << p.id;
        EXPECT_EQ(IsWindowVisible(c) != FALSE, p.shown) << p.id;
    }
    EXPECT_EQ(t->Text(k按钮), "添加");
    EXPECT_EQ(t->Text(k选择框1), "开机启动");
    EXPECT_FALSE(t->IsChecked(k选择框1));
    EXPECT_EQ(t->Text(k超级链接框), "访问Morvane博客");
    const LONG style = GetWindowLongA(t->main(), GWL_STYLE);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME);
    CloseWithEsc(*t);
}

}  // namespace
}  // namespace gui
