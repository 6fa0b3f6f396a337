// The result as the companion writes it for the window; apart from the
// reading, which is all the window links.
#include <string>

#include "json_text.h"
#include "sync_result.h"
#include "text_codec.h"

namespace tabrino {
namespace sync {
namespace {

std::string Quoted(const std::string& tableText) {
    return JsonString(TableToUtf8OrQuestionMarks(tableText));
}

}  // namespace

std::string EncodeResult(const Result& r) {
    std::string j = kResultTag;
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
        return std::string("{\"step\":\"") + StepName(p.step) + "\",\"what\":" + Quoted(p.what) +
               ",\"why\":" + Quoted(p.why) + "}";
    });
    return j + "}";
}

}  // namespace sync
}  // namespace tabrino
