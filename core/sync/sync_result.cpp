#include "sync_result.h"

#include <cstdint>

#include "json_text.h"
#include "text_codec.h"

namespace tabrino {
namespace sync {
namespace {

// Names of one width, so the tables hold no addresses to relocate.
constexpr char kFailureNames[][18] = {
    "none",        "settings",      "insecure-address",
    "no-password", "no-calendar",   "several-calendars",
    "unreachable", "login-refused", "http-status",
    "table",       "another-sync",  "stopped",
};

constexpr char kStepNames[][13] = {
    "send",        "change-there", "delete-there", "receive",     "change-here",
    "delete-here", "keep-copy",    "record",       "forget",      "leave-alone",
    "acknowledge", "silence-here", "snooze-there", "snooze-here", "snooze-gone",
};

std::string TableText(const JsonValue& v) {
    std::string out;
    return Utf8ToTable(v.text, out) ? out : std::string();
}

int Count(const JsonValue& v) {
    return v.kind == JsonValue::kNumber ? static_cast<int>(v.number) : 0;
}

}  // namespace

const char kResultTag[] = "{\"tabrino-sync\":1";

const char* StepName(Step s) {
    return kStepNames[static_cast<int>(s)];
}

const char* FailureName(Failure f) {
    return kFailureNames[static_cast<int>(f)];
}

bool FailureFromName(const std::string& name, Failure& f) {
    for (std::size_t k = 0; k < sizeof kFailureNames / sizeof *kFailureNames; ++k) {
        if (name == kFailureNames[k]) {
            f = static_cast<Failure>(k);
            return true;
        }
    }
    return false;
}

bool DecodeResult(const std::string& output, Result& r) {
    std::size_t at = 0;
    for (;; ++at) {
        at = output.find(kResultTag, at);
        if (at == std::string::npos) return false;
        if (at == 0 || output[at - 1] == '\n') break;
    }
    const std::size_t end = output.find('\n', at);
    const std::string line = output.substr(at, end == std::string::npos ? end : end - at);
    JsonValue v;
    if (!ParseJson(line, v) || v.kind != JsonValue::kObject) return false;
    r = Result();
    if (!FailureFromName(v["failure"].text, r.failure)) return false;
    r.status = Count(v["status"]);
    r.detail = TableText(v["detail"]);
    r.url = TableText(v["url"]);
    r.sent = Count(v["sent"]);
    r.received = Count(v["received"]);
    r.deletedHere = Count(v["deletedHere"]);
    r.deletedThere = Count(v["deletedThere"]);
    r.conflicts = Count(v["conflicts"]);
    r.leftAlone = Count(v["leftAlone"]);
    r.acknowledged = Count(v["acknowledged"]);
    r.retry = Count(v["retry"]);
    for (const JsonValue& c : v["copies"].items)
        r.copies.push_back({TableText(c["name"]), TableText(c["time"])});
    for (const JsonValue& n : v["leftAloneNotes"].items) {
        r.leftAloneNotes.push_back({TableText(n["href"]), TableText(n["why"])});
    }
    for (const JsonValue& c : v["calendars"].items) {
        r.calendars.push_back({TableText(c["url"]), TableText(c["name"])});
    }
    r.ran = v["ran"].flag;
    r.dryRun = v["dryRun"].flag;
    for (const JsonValue& p : v["planned"].items) {
        PlannedStep step;
        for (std::size_t k = 0; k < sizeof kStepNames / sizeof *kStepNames; ++k) {
            if (p["step"].text == kStepNames[k]) step.step = static_cast<Step>(k);
        }
        step.what = TableText(p["what"]);
        step.why = TableText(p["why"]);
        r.planned.push_back(step);
    }
    return true;
}

}  // namespace sync
}  // namespace tabrino
