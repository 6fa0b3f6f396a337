// What the window makes of the result the companion's sync gave (its
// --report=json line): the line the tray's tip shows, whether the login was
// refused (syncing pauses until the settings change), the schedules kept as
// copies; and what 同步设置's 测试 says. Portable, so it is tested natively.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "time_text.h"

namespace tabrino {

struct SyncReport {
    bool ok = false;
    // "已同步 14:05", with the copies kept named once: "已同步 14:05（两边都改过，
    // 另存为：开会）"; or "同步失败：<reason>".
    std::string line;
    bool loginRefused = false;
};

// exitCode -1: the companion could not be started. output: all it wrote,
// its result line among it; now local.
SyncReport ReadSyncRun(int exitCode, const std::string& output, DateTime now);

struct SyncTrial {
    bool ok = false;
    std::string text;  // what 测试 found, or why not
    // The calendars found at a server's address, {URL, name}, when there
    // are several to choose from.
    std::vector<std::pair<std::string, std::string>> calendars;
};

// What a sync's --dry-run gave, for the settings' 测试.
SyncTrial ReadSyncTrial(int exitCode, const std::string& output);

}  // namespace tabrino
