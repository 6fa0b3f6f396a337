#include "event_edit.h"

#include <vector>

#include "ical_lines.h"

namespace tabrino {
namespace ical {
namespace {

// One content line as it stands in the text: its first physical line and
// the ones that continue it, each with its own line end.
struct RawLine {
    std::string text;  // every byte, line ends and folds included
    std::string eol;   // the line end of its last physical line
    std::string head;  // the first physical line, without its line end
};

std::vector<RawLine> RawLines(const std::string& text) {
    std::vector<RawLine> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find_first_of("\r\n", at);
        std::string eol;
        if (end == std::string::npos) {
            end = text.size();
        } else {
            eol = text.compare(end, 2, "\r\n") == 0 ? "\r\n" : text.substr(end, 1);
        }
        const std::string body = text.substr(at, end - at);
        const bool continues = !body.empty() && (body[0] == ' ' || body[0] == '\t');
        if (continues && !lines.empty()) {
            lines.back().text += body + eol;
            lines.back().eol = eol;
        } else {
            lines.push_back({body + eol, eol, body});
        }
        at = end + eol.size();
    }
    return lines;
}

// The property's name, upper-cased: what stands before its first ';' or ':'.
std::string NameOf(const std::string& head) {
    return Upper(head.substr(0, head.find_first_of(";:")));
}

std::string ValueOf(const std::string& head) {
    const std::size_t colon = head.find(':');
    return colon == std::string::npos ? std::string() : Upper(head.substr(colon + 1));
}

}  // namespace

std::string WithAcknowledged(const std::string& text, DateTime ackUtc) {
    const std::string value = DateTimeValue(ackUtc) + "Z";
    std::string out;
    std::vector<std::string> open;
    const auto inReminding = [&] {
        return !open.empty() && (open.back() == "VEVENT" || open.back() == "VTODO");
    };
    const auto inAlarm = [&] {
        return open.size() >= 2 && open.back() == "VALARM" &&
               (open[open.size() - 2] == "VEVENT" || open[open.size() - 2] == "VTODO");
    };
    for (const RawLine& line : RawLines(text)) {
        const std::string name = NameOf(line.head);
        const std::string eol = line.eol.empty() ? "\r\n" : line.eol;
        if (name == "BEGIN") {
            open.push_back(ValueOf(line.head));
        } else if (name == "END") {
            if (inAlarm()) out += "ACKNOWLEDGED:" + value + eol;
            if (inReminding()) out += "X-MOZ-LASTACK:" + value + eol;
            if (!open.empty()) open.pop_back();
        } else if ((name == "ACKNOWLEDGED" && inAlarm()) ||
                   (name == "X-MOZ-LASTACK" && inReminding())) {
            continue;  // the new one takes its place
        }
        out += line.text;
    }
    return out;
}

}  // namespace ical
}  // namespace tabrino
