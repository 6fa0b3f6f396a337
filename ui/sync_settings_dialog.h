// 同步设置…: the calendar's address (a server's, then one of the calendars
// found there), the user name and the password; 测试 tries them (the
// companion's sync --dry-run, on the runner: the dialog never waits), 确定
// keeps them (Tabrino.ini beside the table, the password in the system's
// credential store), 停止同步 stops syncing, 取消 leaves all as it was.
#pragma once

#include <windows.h>

#include <string>

namespace tabrino {

enum class SyncSetupOutcome { kUnchanged, kSaved, kStopped };

// cli: the companion's path; table: the table's.
SyncSetupOutcome RunSyncSettingsDialog(HWND owner, const std::string& cli,
                                       const std::string& table);

}  // namespace tabrino
