#include "sync_report.h"

#include "sync_result.h"

namespace tabrino {
namespace {

// Why a sync did not happen, short enough for the tray's tip.
std::string Reason(const sync::Result& r) {
    switch (r.failure) {
    case sync::Failure::kLoginRefused:
        return "用户名或密码不对";
    case sync::Failure::kStopped:
        return "已中止";
    case sync::Failure::kAnotherSync:
        return "另一次同步正在进行";
    case sync::Failure::kTable:
        return "日程表无法修改";
    case sync::Failure::kSeveralCalendars:
        return "地址下有几个日历，请在同步设置里选一个";
    case sync::Failure::kNoCalendar:
        return "该地址下没有日历";
    case sync::Failure::kNoPassword:
        return "没有保存的密码";
    case sync::Failure::kInsecureAddress:
        return "地址须以 https:// 开头";
    case sync::Failure::kSettings:
        return "同步设置有误";
    case sync::Failure::kHttpStatus:
        return "服务器出错（HTTP " + std::to_string(r.status) + "）";
    case sync::Failure::kUnreachable:
    case sync::Failure::kNone:
        break;
    }
    return "无法连接服务器";
}

// The companion's result; a companion that could not be started, or gave
// none (an older one, or one that died), is a failure of its own.
bool ResultOf(int exitCode, const std::string& output, sync::Result& r, std::string& why) {
    if (exitCode == -1) {
        why = "找不到 tabrino-cli.exe";
        return false;
    }
    if (!sync::DecodeResult(output, r)) {
        why = "tabrino-cli.exe 没有给出结果";
        return false;
    }
    return true;
}

}  // namespace

SyncReport ReadSyncRun(int exitCode, const std::string& output, DateTime now) {
    SyncReport report;
    sync::Result r;
    std::string why;
    if (!ResultOf(exitCode, output, r, why)) {
        report.line = "同步失败：" + why;
        return report;
    }
    if (!r.ok()) {
        report.loginRefused = r.failure == sync::Failure::kLoginRefused;
        report.line = "同步失败：" + Reason(r);
        return report;
    }
    report.ok = true;
    const std::string minute = std::to_string(now.Minute());
    report.line =
        "已同步 " + std::to_string(now.Hour()) + ":" + (minute.size() < 2 ? "0" : "") + minute;
    std::string names;
    for (const sync::KeptCopy& c : r.copies) names += (names.empty() ? "" : "、") + c.name;
    if (!names.empty()) report.line += "（两边都改过，另存为：" + names + "）";
    return report;
}

SyncTrial ReadSyncTrial(int exitCode, const std::string& output) {
    SyncTrial t;
    sync::Result r;
    std::string why;
    if (!ResultOf(exitCode, output, r, why)) {
        t.text = "连接失败：" + why + "。";
        return t;
    }
    if (r.ok()) {
        int receive = 0, send = 0, other = 0;
        for (const sync::PlannedStep& p : r.planned) {
            ++(p.step == sync::Step::kTake ? receive : p.step == sync::Step::kSend ? send : other);
        }
        t.ok = true;
        t.text = "连接成功：将收到 " + std::to_string(receive) + " 个日程，发送 " +
                 std::to_string(send) + " 个" +
                 (other > 0 ? "，另有 " + std::to_string(other) + " 处改动" : std::string()) + "。";
        return t;
    }
    if (r.failure == sync::Failure::kSeveralCalendars) {
        t.calendars = r.calendars;
        t.text = "这个地址下有几个日历，请选一个。";
        return t;
    }
    t.text = "连接失败：" + Reason(r) + "。";
    return t;
}

}  // namespace tabrino
