// The window keeping itself in sync with a real calendar server: run by
// tests/sync/window_check.py, which starts radicale on loopback, answers
// this test's questions with python3-caldav (what the server holds, an event
// put there as a phone would), and stops and starts the server when asked.
// Without it (the plain GUI run) the test is skipped.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "driver.h"

using namespace gui;

namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v == nullptr ? std::string() : v;
}

class SyncWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        url_ = Env("TABRINO_TEST_CALDAV_URL");
        steps_ = Env("TABRINO_TEST_STEPS");
        if (url_.empty() || steps_.empty()) {
            GTEST_SKIP() << "run by tests/sync/window_check.py, which starts the server";
        }
        ASSERT_TRUE(CopyFileA(TABRINO_CLI, folder_.File("tabrino-cli.exe").c_str(), FALSE));
    }

    // Asks the script to do or check something; its answer, "ok" or why not.
    std::string Ask(const std::string& what) {
        const std::string n = std::to_string(++asked_);
        EXPECT_TRUE(WriteFileBytes(steps_ + "\\ask-" + n, what));
        std::string answer;
        WaitFor(
            [&] {
                answer = ReadFileBytes(steps_ + "\\answer-" + n);
                return !answer.empty();
            },
            120000);
        return answer.empty() ? "no answer to " + what : answer;
    }

    bool Listed(Tabrino& t, const std::string& name) {
        for (const auto& row : t.Rows()) {
            if (row.first == name) return true;
        }
        return false;
    }

    void Add(Tabrino& t, const std::string& name, const std::string& time) {
        t.SetDate(2099, 1, 22);
        t.SetText(k编辑框1, name);
        t.SetText(k编辑框2, time);
        t.ClickControl(k按钮);
        const Box box = t.WaitForBox();
        ASSERT_TRUE(box);
        EXPECT_EQ(box.text, "日程添加成功！");
        t.Answer(box, IDOK);
    }

    // 删除 from the row's menu, answered Yes.
    void DeleteRow(Tabrino& t, const std::string& name) {
        const auto rows = t.Rows();
        int row = 0;
        while (row < static_cast<int>(rows.size()) && rows[row].first != name) ++row;
        ASSERT_LT(row, static_cast<int>(rows.size())) << name << " is not listed";
        t.EnsureForeground();
        const RECT r = t.RowRect(row);
        t.ClickAt({r.left + 20, (r.top + r.bottom) / 2}, true);
        ASSERT_TRUE(t.WaitForMenu());
        t.Key(VK_DOWN);  // 修改…
        t.Key(VK_DOWN);
        t.Key(VK_RETURN);
        const Box box = t.WaitForBox();
        ASSERT_TRUE(box);
        EXPECT_EQ(box.text, "删除后无法恢复！\r\n您确定要删除吗？");
        t.Answer(box, IDYES);
        EXPECT_TRUE(WaitFor([&] { return !Listed(t, name); }));
    }

    void Click(Tabrino& t, HWND control) {
        RECT r;
        GetWindowRect(control, &r);
        t.ClickAt({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    }

    static bool StartsWith(const std::string& s, const std::string& head) {
        return s.compare(0, head.size(), head) == 0;
    }

    ProgramFolder folder_;
    std::string url_, steps_;
    int asked_ = 0;
};

TEST_F(SyncWindowTest, TheWindowKeepsItselfInStepWithTheServer) {
    auto t = Tabrino::Start(folder_.Exe(), {"TABRINO_SYNC_SECONDS=4"});
    ASSERT_TRUE(t && t->WaitForWindow());
    EXPECT_EQ(t->SyncLine(), "");

    // 同步设置… from the tray's menu, filled in with real keys; 测试 says
    // what it found, 确定 keeps it.
    SetCursorPos(400, 300);
    PostMessageA(t->main(), WM_USER + 100, 100, WM_RBUTTONUP);
    HWND menu = t->WaitForMenu();
    ASSERT_TRUE(menu);
    for (int i = 0; i < 3; ++i) PostMessageA(menu, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageA(menu, WM_KEYDOWN, VK_RETURN, 0);
    const HWND dialog = t->WaitForDialog(k同步_地址);
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(WaitFor([&] { return t->Focus() == GetDlgItem(dialog, k同步_地址); }));
    t->Type(url_);
    EXPECT_EQ(TextOf(GetDlgItem(dialog, k同步_地址)), url_);
    t->Key(VK_TAB);  // past the calendars, none found yet
    EXPECT_TRUE(WaitFor([&] { return t->Focus() == GetDlgItem(dialog, k同步_用户); }, 3000));
    t->Type("alice");
    t->Key(VK_TAB);
    t->Type("secret");
    Click(*t, GetDlgItem(dialog, k同步_测试));
    std::string status;
    EXPECT_TRUE(WaitFor(
        [&] {
            status = TextOf(GetDlgItem(dialog, k同步_状态));
            return StartsWith(status, "连接");
        },
        60000));
    EXPECT_TRUE(StartsWith(status, "连接成功")) << status;
    Click(*t, GetDlgItem(dialog, IDOK));
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(dialog); }));
    ASSERT_TRUE(WaitFor([&] { return StartsWith(t->SyncLine(), "已同步 "); }, 60000))
        << t->SyncLine();
    const std::string ini = ReadFileBytes(folder_.File("Tabrino.ini"));
    EXPECT_NE(ini.find("url=" + url_), std::string::npos) << ini;
    EXPECT_EQ(ini.find("secret"), std::string::npos) << "the password is in the file";

    // Added here: on the server.
    Add(*t, "开会", "9时30分");
    EXPECT_EQ(Ask("on-server 开会"), "ok");

    // Put on the server by the phone: in the list, with nothing done here.
    EXPECT_EQ(Ask("put Dentist"), "ok");
    EXPECT_TRUE(WaitFor([&] { return Listed(*t, "Dentist"); }, 60000));

    // Delivered here: still on the server, its alarm dismissed there and
    // nothing else of it changed. Due in 45 s: time enough to be taken here
    // first, even on a busy machine.
    EXPECT_EQ(Ask("put-soon 交房租 45"), "ok");
    EXPECT_TRUE(WaitFor([&] { return Listed(*t, "交房租"); }, 60000));
    HWND popup = nullptr;
    ASSERT_TRUE(WaitFor(
        [&] { return (popup = t->FindOwnWindow("TabrinoReminderPopup")) != nullptr; }, 90000));
    EXPECT_EQ(Ask("dismissed 交房租"), "ok");
    EXPECT_FALSE(Listed(*t, "交房租"));

    // 稍后提醒 5分钟后: back in the list, and on the server still one event,
    // with a snooze alarm; no new event.
    const HWND link = FindWindowExA(popup, nullptr, "TabrinoPopupSnooze", nullptr);
    ASSERT_TRUE(link);
    Click(*t, link);
    const HWND snoozeMenu = t->WaitForMenu(5000);
    ASSERT_TRUE(snoozeMenu);
    PostMessageA(snoozeMenu, WM_KEYDOWN, VK_DOWN, 0);  // 5分钟后
    PostMessageA(snoozeMenu, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(popup); }, 10000));
    EXPECT_TRUE(WaitFor([&] { return Listed(*t, "交房租"); }, 10000));
    EXPECT_EQ(Ask("snoozed 交房租"), "ok");

    // Deleted here by the user (删除 on its row): deleted on the server.
    ASSERT_TRUE(WaitFor([&] { return Listed(*t, "Dentist"); }, 10000));
    DeleteRow(*t, "Dentist");
    EXPECT_EQ(Ask("gone Dentist"), "ok");

    // The server gone: the line says so, and no box comes.
    EXPECT_EQ(Ask("stop-server"), "ok");
    t->EnsureForeground();
    Add(*t, "午饭", "12时");
    EXPECT_TRUE(WaitFor([&] { return StartsWith(t->SyncLine(), "同步失败："); }, 60000))
        << t->SyncLine();
    Sleep(6000);  // another try or two at the short period
    EXPECT_EQ(t->CurrentBox().hwnd, nullptr) << t->CurrentBox().text;

    // Back: synced again, and what waited goes up.
    EXPECT_EQ(Ask("start-server"), "ok");
    EXPECT_TRUE(WaitFor([&] { return StartsWith(t->SyncLine(), "已同步 "); }, 60000))
        << t->SyncLine();
    EXPECT_EQ(Ask("on-server 午饭"), "ok");

    PostMessageA(t->main(), WM_USER + 100, 100, WM_RBUTTONUP);
    menu = t->WaitForMenu();
    ASSERT_TRUE(menu);
    for (int i = 0; i < 4; ++i) PostMessageA(menu, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageA(menu, WM_KEYDOWN, VK_RETURN, 0);  // 退出
    EXPECT_EQ(t->WaitForExit(), 0);
}

}  // namespace
