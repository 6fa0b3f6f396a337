/*
 * Turns the companion's exit code and printed text into the words shown to the user, by looking
 * for fixed English phrases in the output. A real run and a trial share Reason for failures; on
 * success each goes through the output line by line. The phrases have to stay in step with what
 * the companion prints, since a changed wording falls through to a more general reason.
 */
#include "sync_report.h"

#include "sync_settings.h"

namespace tabrino {
namespace {

bool Has(const std::string& text, const char* what) {
    return text.find(what) != std::string::npos;
}

// Why a sync did not happen, short enough for the tray's tip.
std::string Reason(int exitCode, const std::string& output, bool& loginRefused) {
    // Set before the first return, so the caller's flag is filled in on every path.
    loginRefused = Has(output, "refused the user name or password");
    if (exitCode == -1) return "找不到 tabrino-cli.exe";
    if (loginRefused) return "用户名或密码不对";
    if (Has(output, "was stopped")) return "已中止";
    if (Has(output, "another sync")) return "另一次同步正在进行";
    if (exitCode == 2) return "日程表无法修改";
    if (Has(output, "has several calendars")) return "地址下有几个日历，请在同步设置里选一个";
    if (Has(output, " has no calendar")) return "该地址下没有日历";
    // The refused login also contains this word, so it has to be tested earlier, as it is above.
    if (Has(output, "password")) return "没有保存的密码";
    if (Has(output, "HTTPS") || Has(output, "plain HTTP")) return "地址须以 https:// 开头";
    if (exitCode != 5) return "同步设置有误";
    const std::size_t http = output.find("HTTP ");
    // The length test makes sure three characters follow: "HTTP 503" at position 0 needs 8 and
    // gives "503".
    if (http != std::string::npos && http + 8 <= output.size()) {
        const std::string code = output.substr(http + 5, 3);
        if (code.find_first_not_of("0123456789") == std::string::npos) {
            return "服务器出错（HTTP " + code + "）";
        }
    }
    return "无法连接服务器";
}

}  // namespace

SyncReport ReadSyncRun(int exitCode, const std::string& output, DateTime now) {
    SyncReport r;
    if (exitCode != 0) {
        r.line = "同步失败：" + Reason(exitCode, output, r.loginRefused);
        return r;
    }
    r.ok = true;
    const std::string minute = std::to_string(now.Minute());
    // Only the minute is padded: five past nine shows as 9:05.
    r.line = "已同步 " + std::to_string(now.Hour()) + ":" + (minute.size() < 2 ? "0" : "") + minute;
    static const std::string kKept = "changed on both sides, kept as a schedule of its own: ";
    std::string names;
    for (const std::string& line : TextLines(output)) {
        if (line.compare(0, kKept.size(), kKept) != 0) continue;
        // The name ends at the tab; without one the count is huge and substr stops at the end of
        // the line.
        const std::string name = line.substr(kKept.size(), line.find('\t') - kKept.size());
        names += (names.empty() ? "" : "、") + name;
    }
    if (!names.empty()) r.line += "（两边都改过，另存为：" + names + "）";
    return r;
}

SyncTrial ReadSyncTrial(int exitCode, const std::string& output) {
    SyncTrial t;
    bool refused = false;
    if (exitCode == 0) {
        int receive = 0, send = 0, other = 0;
        for (const std::string& line : TextLines(output)) {
            if (line.rfind("would receive: ", 0) == 0) {
                ++receive;
            } else if (line.rfind("would send: ", 0) == 0) {
                ++send;
            } else if (line.rfind("would ", 0) == 0) {
                ++other;
            }
        }
        t.ok = true;
        t.text = "连接成功：将收到 " + std::to_string(receive) + " 个日程，发送 " +
                 std::to_string(send) + " 个" +
                 (other > 0 ? "，另有 " + std::to_string(other) + " 处改动" : std::string()) + "。";
        return t;
    }
    // Handled before Reason, which knows this phrase too but would give no list to choose from.
    if (Has(output, "has several calendars")) {
        // Listed one a line: "  URL  (name)".
        for (const std::string& line : TextLines(output)) {
            if (line.rfind("  ", 0) != 0) continue;
            const std::string rest = line.substr(2);
            // For "u  (Work)" the gap is 1 and the size 9, so the name starts at 4 and is 9 - 1 -
            // 4 = 4 long, without the closing bracket.
            const std::size_t gap = rest.find("  (");
            t.calendars.push_back(
                {rest.substr(0, gap), gap == std::string::npos
                                          ? std::string()
                                          : rest.substr(gap + 3, rest.size() - gap - 4)});
        }
        t.text = "这个地址下有几个日历，请选一个。";
        return t;
    }
    t.text = "连接失败：" + Reason(exitCode, output, refused) + "。";
    return t;
}

}  // namespace tabrino
