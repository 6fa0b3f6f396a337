// Where the start-at-login check looks: the Startup folder read from the
// shell's settings without loading the shell, against the shell's own answer,
// under Wine's shell.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "autostart.h"
#include "shortcut_writer.h"

namespace {

// Overwrites the user's Startup value in the registry and compares two lookups of that folder:
// StartupFolderPath, taken as the reference, and StartupFolderFromSettings, the one under test.
// The fixture saves the value in SetUp and puts it back in TearDown, so a test may change or
// delete it through key_. The last test goes on to AutostartPresent, with a shortcut file made and
// deleted by hand.
constexpr char kFolders[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

// Changes the user's "Startup" setting for one test and puts it back after.
class StartupFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(
            RegOpenKeyExA(HKEY_CURRENT_USER, kFolders, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key_),
            ERROR_SUCCESS);
        // Goes in as the buffer's capacity and comes back as the bytes stored; TearDown writes
        // back exactly that many, with the type found here.
        size_ = sizeof old_;
        had_ = RegQueryValueExA(key_, "Startup", nullptr, &type_, reinterpret_cast<BYTE*>(old_),
                                &size_) == ERROR_SUCCESS;
        char temp[MAX_PATH] = "";
        GetEnvironmentVariableA("TEMP", temp, MAX_PATH);
        temp_ = temp;
    }
    void TearDown() override {
        if (had_) {
            RegSetValueExA(key_, "Startup", 0, type_, reinterpret_cast<const BYTE*>(old_), size_);
        } else {
            RegDeleteValueA(key_, "Startup");
        }
        RegCloseKey(key_);
    }
    // The size counts the terminating null, which belongs to a registry string's data.
    void Set(const std::string& value, DWORD type = REG_EXPAND_SZ) {
        ASSERT_EQ(
            RegSetValueExA(key_, "Startup", 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>(value.size() + 1)),
            ERROR_SUCCESS);
    }

    HKEY key_ = nullptr;
    char old_[MAX_PATH * 2] = "";
    DWORD type_ = 0, size_ = 0;
    bool had_ = false;
    std::string temp_;
};

TEST_F(StartupFolderTest, TheSettingsGiveWhatTheShellGives) {
    const std::string shell = tabrino::StartupFolderPath();
    ASSERT_FALSE(shell.empty());
    EXPECT_EQ(tabrino::StartupFolderFromSettings(), shell);
}

TEST_F(StartupFolderTest, AMovedFolderIsReadAsTheShellReadsIt) {
    const std::string moved = temp_ + "\\tabrino-moved-startup";
    CreateDirectoryA(moved.c_str(), nullptr);
    const struct {
        std::string value;
        DWORD type;
    } cases[] = {
        {"%TEMP%\\tabrino-moved-startup", REG_EXPAND_SZ},
        {"%TEMP%\\tabrino-moved-startup\\", REG_EXPAND_SZ},
        {moved, REG_SZ},
    };
    for (const auto& c : cases) {
        Set(c.value, c.type);
        // One backslash ends the path whether the setting had one or not, so the second case must
        // not give two.
        EXPECT_EQ(tabrino::StartupFolderPath(), moved + "\\") << c.value;
        EXPECT_EQ(tabrino::StartupFolderFromSettings(), moved + "\\") << c.value;
    }
    RemoveDirectoryA(moved.c_str());
}

TEST_F(StartupFolderTest, WithoutAWholePlaceTheShellIsAsked) {
    // A relative name has no drive to start from, and Windows leaves an undefined variable in the
    // text unexpanded, so neither gives a full path.
    for (const std::string value : {"", "Startup", "%NO_SUCH_VARIABLE%\\Startup"}) {
        Set(value);
        EXPECT_EQ(tabrino::StartupFolderFromSettings(), "") << value;
    }
    ASSERT_EQ(RegDeleteValueA(key_, "Startup"), ERROR_SUCCESS);
    EXPECT_EQ(tabrino::StartupFolderFromSettings(), "");
    // The check then answers as the shell's folder has it.
    const std::string shortcut = tabrino::AutostartShortcut();
    DeleteFileA(shortcut.c_str());
    EXPECT_FALSE(tabrino::AutostartPresent());
    // CREATE_NEW fails on an existing file, hence the delete before. The file stays empty, as its
    // presence is what counts, and the unshared handle must be closed before the last delete.
    const HANDLE f =
        CreateFileA(shortcut.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
    EXPECT_TRUE(tabrino::AutostartPresent()) << shortcut;
    DeleteFileA(shortcut.c_str());
}

// A shortcut is reported written only when the shell saved it: into a
// folder that is not there (a Startup folder on a drive gone), not.
TEST_F(StartupFolderTest, AShortcutIsWrittenOnlyWhenTheShellSavedIt) {
    char self[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    tabrino::Shortcut s;
    s.target = self;
    s.description = "test";
    s.hotkey = "";
    s.link = temp_ + "\\tabrino-no-such-folder\\Tabrino.lnk";
    RemoveDirectoryA((temp_ + "\\tabrino-no-such-folder").c_str());
    EXPECT_FALSE(tabrino::WriteShortcut(s));
    EXPECT_FALSE(tabrino::PathExists(s.link));
    s.link = temp_ + "\\tabrino-shortcut-test.lnk";
    DeleteFileA(s.link.c_str());
    EXPECT_TRUE(tabrino::WriteShortcut(s));
    EXPECT_TRUE(tabrino::PathExists(s.link));
    DeleteFileA(s.link.c_str());
}

}  // namespace
