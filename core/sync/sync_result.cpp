#include "sync_result.h"

#include <cstdint>
#include <cstdio>
#include <map>

#include "json_text.h"
#include "text_codec.h"

namespace tabrino {
namespace sync {
namespace {

constexpr const char* kFailureNames[] = {
    "none",        "settings",      "insecure-address",
    "no-password", "no-calendar",   "several-calendars",
    "unreachable", "login-refused", "http-status",
    "table",       "another-sync",  "stopped",
};

constexpr const char* kStepNames[] = {
    "send",        "change-there", "delete-there", "receive", "change-here",
    "delete-here", "keep-copy",    "record",       "forget",  "leave-alone",
    "acknowledge", "silence-here", "snooze-there",
};

// The line a result stands on begins with this, so that it is found among
// whatever else the output holds.
constexpr char kTag[] = "{\"tabrino-sync\":1";

std::string Quoted(const std::string& tableText) {
    return JsonString(TableToUtf8OrQuestionMarks(tableText));
}

std::string TableText(const JsonValue& v) {
    std::string out;
    return Utf8ToTable(v.text, out) ? out : std::string();
}

int Count(const JsonValue& v) {
    return v.kind == JsonValue::kNumber ? static_cast<int>(v.number) : 0;
}

}  // namespace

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

std::string EncodeResult(const Result& r) {
    std::string j = kTag;
    const auto number = [&](const char* key, long n) {
        j += ",\"" + std::string(key) + "\":" + std::to_string(n);
    };
    const auto text = [&](const char* key, const std::string& t) {
        j += ",\"" + std::string(key) + "\":" + Quoted(t);
    };
    text("failure", FailureName(r.failure));
    number("status", r.status);
    text("detail", r.detail);
    text("url", r.url);
    number("sent", r.sent);
    number("received", r.received);
    number("deletedHere", r.deletedHere);
    number("deletedThere", r.deletedThere);
    number("conflicts", r.conflicts);
    number("leftAlone", r.leftAlone);
    number("acknowledged", r.acknowledged);
    number("retry", r.retry);
    const auto list = [&](const char* key, std::size_t n, const auto& item) {
        j += ",\"" + std::string(key) + "\":[";
        for (std::size_t k = 0; k < n; ++k) j += (k ? "," : "") + item(k);
        j += "]";
    };
    list("copies", r.copies.size(), [&](std::size_t k) {
        return "{\"name\":" + Quoted(r.copies[k].name) + ",\"time\":" + Quoted(r.copies[k].time) +
               "}";
    });
    list("leftAloneNotes", r.leftAloneNotes.size(), [&](std::size_t k) {
        return "{\"href\":" + Quoted(r.leftAloneNotes[k].href) +
               ",\"why\":" + Quoted(r.leftAloneNotes[k].why) + "}";
    });
    list("calendars", r.calendars.size(), [&](std::size_t k) {
        return "{\"url\":" + Quoted(r.calendars[k].first) +
               ",\"name\":" + Quoted(r.calendars[k].second) + "}";
    });
    j += std::string(",\"ran\":") + (r.ran ? "true" : "false");
    j += std::string(",\"dryRun\":") + (r.dryRun ? "true" : "false");
    list("planned", r.planned.size(), [&](std::size_t k) {
        const PlannedStep& p = r.planned[k];
        return std::string("{\"step\":\"") + kStepNames[static_cast<int>(p.step)] +
               "\",\"what\":" + Quoted(p.what) + ",\"why\":" + Quoted(p.why) + "}";
    });
    return j + "}";
}

bool DecodeResult(const std::string& output, Result& r) {
    std::size_t at = 0;
    for (;; ++at) {
        at = output.find(kTag, at);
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
