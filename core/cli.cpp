/*
 * Runs one command over the schedule table and returns its exit code. RunCli sorts the arguments
 * into options and words and picks the command by the first word. The command checks its operands
 * before it opens the table, then works on the table's records and reports through the callbacks
 * of CliEnvironment. Times are kept in the table as text; list and export parse them anew and take
 * EarliestDateTime as the sign of a text that does not parse. Import settles the fate of each
 * event in the file before it opens the table.
 */
#include "cli.h"

#include <cstdio>
#include <map>

#include "ical.h"
#include "schedule_list.h"
#include "schedule_table.h"
#include "text_codec.h"

namespace tabrino {
namespace {

const char kUsage[] =
    "usage: tabrino-cli [--table PATH] COMMAND\n"
    "  list [--json]                    every schedule: name, time text, due or not\n"
    "  add NAME TIME                    TIME as the window reads it (2026-12-24 9:30,\n"
    "                                   2026年12月24日9时30分) or +10m, +2h, +1d from now\n"
    "  delete NAME [--time TEXT]        the first schedule with that name (and time text)\n"
    "  export [--format ics|csv] [FILE] every schedule, to FILE or to standard output (-)\n"
    "  import FILE.ics                  one schedule per event or to-do of an iCalendar file\n"
    "exit codes: 0 done, 1 wrong usage, 2 the table could not be opened or changed,\n"
    "            3 nothing matched, 4 an input file was refused";

struct Options {
    std::string table;  // as the system gave it
    // The same path in the form that messages show; the file itself is opened by table.
    std::string tableText;
    bool json = false;
    std::string format = "ics";
    bool hasTime = false;
    std::string time;
    std::vector<CliArgument> words;  // the command and its operands
};

// Sends the reason, if there is one, and then the usage text through env.err, one line to a call.
// It returns kCliUsage so that a command can end with it in a single return.
int Usage(const CliEnvironment& env, const std::string& why) {
    if (!why.empty()) env.err("tabrino-cli: " + why);
    std::string usage = kUsage;
    // The last line has no line feed, so end becomes usage.size() and start one more than that,
    // which ends the loop.
    for (std::size_t start = 0; start <= usage.size();) {
        std::size_t end = usage.find('\n', start);
        if (end == std::string::npos) end = usage.size();
        env.err(usage.substr(start, end - start));
        start = end + 1;
    }
    return kCliUsage;
}

// Options may stand before, between or after the words, and a later one replaces an earlier one of
// its kind. On false, why holds the reason that Usage prints.
bool ParseOptions(const std::vector<CliArgument>& args, Options& o, std::string& why) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i].text;
        // Takes the next argument whatever it looks like, so --time --json reads --json as the
        // time text. It moves i on, so that args[i] is the value afterwards; --table and --time
        // rely on this.
        auto value = [&](std::string& into) {
            if (i + 1 >= args.size()) {
                why = a + " needs a value";
                return false;
            }
            into = args[++i].text;
            return true;
        };
        if (a == "--table") {
            if (!value(o.tableText)) return false;
            o.table = args[i].raw;
        } else if (a == "--json") {
            o.json = true;
        } else if (a == "--format") {
            if (!value(o.format)) return false;
        } else if (a == "--time") {
            if (!value(o.time)) return false;
            if (!args[i].representable) {
                why = "the time text has characters the table cannot hold";
                return false;
            }
            // Two dashes make an option. A single - falls through to the words, which lets export
            // take it as standard output.
            o.hasTime = true;
        } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
            why = "unknown option " + a;
            return false;
        } else {
            o.words.push_back(args[i]);
        }
    }
    return true;
}

// JSON string, every character outside ASCII as \u escapes: the same bytes
// whatever the console's code page.
std::string JsonString(const std::string& utf8) {
    std::string out = "\"";
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        unsigned cp = b;
        std::size_t n = 1;
        // The lead byte tells the length and keeps its low bits: 0xE5 means 3 bytes and leaves 5.
        if (b >= 0xF0) {
            cp = b & 0x07;
            n = 4;
        } else if (b >= 0xE0) {
            cp = b & 0x0F;
            n = 3;
        } else if (b >= 0xC0) {
            cp = b & 0x1F;
            n = 2;
        }
        // Each further byte adds six bits: E5 B9 B4 goes from 5 to 0x179 to 0x5E74. The bound on i
        // + k keeps a sequence cut off at the end from being read past it.
        for (std::size_t k = 1; k < n && i + k < utf8.size(); ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        i += n;
        char buf[16];
        if (cp == '"' || cp == '\\') {
            out += '\\';
            out += static_cast<char>(cp);
        } else if (cp >= 0x20 && cp < 0x7F) {
            out += static_cast<char>(cp);
        } else if (cp >= 0x10000) {
            // Characters above 0xFFFF need a surrogate pair in JSON: 0x1F600 leaves 0xF600, whose
            // upper bits give d83d and whose lower ten give de00.
            cp -= 0x10000;
            std::snprintf(buf, sizeof buf, "\\u%04x\\u%04x", 0xD800 + (cp >> 10),
                          0xDC00 + (cp & 0x3FF));
            out += buf;
        } else {
            std::snprintf(buf, sizeof buf, "\\u%04x", cp);
            out += buf;
        }
    }
    return out + "\"";
}

std::string IsoLocal(DateTime t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", t.Year(), t.Month(), t.Day(),
                  t.Hour(), t.Minute(), t.Second());
    return buf;
}

// Quotes a field only when it holds a comma, a quote or a line end, and doubles the quotes inside
// it: a"b becomes "a""b".
std::string CsvField(const std::string& v) {
    if (v.find_first_of(",\"\r\n") == std::string::npos) return v;
    std::string out = "\"";
    for (const char c : v) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

struct Schedule {
    std::string name, time;
};

// Reads name and time from fields 1 and 2 of each record. The record count bounds the loop, so an
// empty table gives an empty list; the table's position has moved on afterwards.
std::vector<Schedule> AllSchedules(ScheduleTable& t) {
    std::vector<Schedule> all;
    t.GoToFirstRecord();
    for (std::int64_t n = t.RecordCount(); n > 0; --n) {
        all.push_back({t.ReadField(1), t.ReadField(2)});
        t.SkipRecords();
    }
    return all;
}

// Opens the table of the options; creates it first when asked and missing.
int OpenTable(const Options& o, const CliEnvironment& env, bool create, ScheduleTable& table) {
    const std::string path = o.table.empty() ? env.defaultTable : o.table;
    const std::string shown = o.table.empty() ? env.defaultTable : o.tableText;
    // Asked first, so that a missing table gets its own message and is created only for a caller
    // that passes create, which add and import do.
    if (!env.fs->Exists(path)) {
        if (!create) {
            env.err("tabrino-cli: there is no table at " + shown);
            return kCliTable;
        }
        if (!table.CreateTableFile(path, env.password)) {
            env.err("tabrino-cli: a table could not be created at " + shown);
            return kCliTable;
        }
    }
    if (!table.OpenTable(path, env.password)) {
        env.err("tabrino-cli: the table " + shown +
                " could not be opened (another password, damaged, in use or not a table); it was "
                "left as it is");
        return kCliTable;
    }
    return kCliDone;
}

bool Due(const std::string& time, const CliEnvironment& env) {
    return IsDue(ParseTimeText(time), env.now());
}

int List(const Options& o, const CliEnvironment& env) {
    if (o.words.size() != 1) return Usage(env, "list takes no operands");
    ScheduleTable table(*env.fs);
    // Relies on kCliDone being 0: a nonzero r means that OpenTable has already printed its
    // message, and r becomes the exit code.
    if (const int r = OpenTable(o, env, false, table)) return r;
    const std::vector<Schedule> all = AllSchedules(table);
    if (!o.json) {
        for (const Schedule& s : all) {
            // The plain list passes the table's text on in its own code page; only the JSON below
            // is turned into UTF-8.
            env.out(s.name + "\t" + s.time + "\t" + (Due(s.time, env) ? "due" : "waiting"));
        }
        return kCliDone;
    }
    std::string json = "[";
    for (std::size_t i = 0; i < all.size(); ++i) {
        const DateTime t = ParseTimeText(all[i].time);
        // A time that does not parse still gets its entry, with null as its start.
        const bool parses = !(t == EarliestDateTime());
        json += std::string(i ? "," : "") +
                "\n  {\"name\": " + JsonString(TableToUtf8OrQuestionMarks(all[i].name)) +
                ", \"time\": " + JsonString(TableToUtf8OrQuestionMarks(all[i].time)) +
                ", \"start\": " + (parses ? "\"" + IsoLocal(t) + "\"" : std::string("null")) +
                ", \"due\": " + (Due(all[i].time, env) ? "true" : "false") + "}";
    }
    env.out(json + (all.empty() ? "]" : "\n]"));
    return kCliDone;
}

// Name and time are checked before OpenTable, since that may create the table: a refused add
// leaves no new file behind.
int Add(const Options& o, const CliEnvironment& env) {
    if (o.words.size() != 3) return Usage(env, "add takes a NAME and a TIME");
    const CliArgument& name = o.words[1];
    const CliArgument& time = o.words[2];
    if (!name.representable) {
        env.err(
            "tabrino-cli: the name has characters the table's code page cannot hold; nothing was "
            "added");
        return kCliUsage;
    }
    if (name.text.empty()) return Usage(env, "the name is empty; nothing was added");
    DateTime t;
    if (!time.representable || !CliTime(time.text, env.now(), t)) {
        return Usage(env, "the time " + time.text + " does not read as a time; nothing was added");
    }
    ScheduleTable table(*env.fs);
    if (const int r = OpenTable(o, env, true, table)) return r;
    // The table gets the time worked out, not the words typed: +10m is stored as the moment ten
    // minutes from now.
    const std::string text = TimeTextAt(t);
    if (!table.AddRecord(name.text, text)) {
        env.err("tabrino-cli: the table did not take the schedule");
        return kCliTable;
    }
    env.out("added: " + name.text + "\t" + text);
    return kCliDone;
}

int Delete(const Options& o, const CliEnvironment& env) {
    if (o.words.size() != 2) return Usage(env, "delete takes a NAME");
    const CliArgument& name = o.words[1];
    if (!name.representable) {
        env.err("tabrino-cli: the name has characters the table's code page cannot hold");
        // No record can hold such a name, so this counts as nothing matched and not as wrong
        // usage.
        return kCliNoMatch;
    }
    ScheduleTable table(*env.fs);
    if (const int r = OpenTable(o, env, false, table)) return r;
    table.GoToFirstRecord();
    // The test is given no record; it reads the one the table stands on. The lines below count on
    // the table still standing on the match when FindRecord returns.
    const bool found = table.FindRecord([&] {
        return table.ReadField(kNameFieldName) == name.text &&
               (!o.hasTime || table.ReadField(2) == o.time);
    });
    if (!found) {
        env.err("tabrino-cli: no schedule named " + name.text +
                (o.hasTime ? " at " + o.time : std::string()));
        return kCliNoMatch;
    }
    // Read while the record is still there, for the closing message.
    const std::string time = table.ReadField(2);
    const bool marked = table.DeleteCurrentRecord();
    // The purge runs even when the marking failed, as it stands first in the condition; success
    // needs both.
    if (!table.PurgeDeletedRecords() || !marked) {
        env.err("tabrino-cli: the table did not let the schedule go");
        return kCliTable;
    }
    env.out("deleted: " + name.text + "\t" + time);
    return kCliDone;
}

int Export(const Options& o, const CliEnvironment& env) {
    if (o.words.size() > 2) return Usage(env, "export takes at most one FILE");
    if (o.format != "ics" && o.format != "csv") return Usage(env, "the format is ics or csv");
    // No FILE and a FILE of - mean the same: standard output.
    const std::string target = o.words.size() == 2 ? o.words[1].raw : "-";
    const std::string shown = o.words.size() == 2 ? o.words[1].text : "-";
    ScheduleTable table(*env.fs);
    if (const int r = OpenTable(o, env, false, table)) return r;
    const std::vector<Schedule> all = AllSchedules(table);
    std::string bytes;
    if (o.format == "ics") {
        std::vector<ical::ExportEvent> events;
        std::map<std::pair<std::string, std::string>, int> seen;
        for (const Schedule& s : all) {
            ical::ExportEvent e;
            // Counts the schedules with the same name and time, in table order: the first passes
            // 0, its twin 1. Without the number, twins would hand ScheduleUid the same input.
            e.uid = ical::ScheduleUid(s.name, s.time, seen[{s.name, s.time}]++);
            e.summary = TableToUtf8OrQuestionMarks(s.name);
            e.timeText = TableToUtf8OrQuestionMarks(s.time);
            e.start = ParseTimeText(s.time);
            e.hasStart = !(e.start == EarliestDateTime());
            events.push_back(e);
        }
        bytes = ical::WriteCalendar(events, env.nowUtc());
    } else {
        bytes = "name,time_text,start,due\r\n";
        for (const Schedule& s : all) {
            const DateTime t = ParseTimeText(s.time);
            const bool parses = !(t == EarliestDateTime());
            bytes += CsvField(TableToUtf8OrQuestionMarks(s.name)) + "," +
                     CsvField(TableToUtf8OrQuestionMarks(s.time)) + "," +
                     (parses ? IsoLocal(t) : std::string()) + "," +
                     (Due(s.time, env) ? "yes" : "no") + "\r\n";
        }
    }
    // The whole export is built in memory first, so a table that cannot be opened never touches
    // the target.
    if (!env.writeFile(target, bytes)) {
        env.err("tabrino-cli: " + shown + " could not be written");
        return kCliInputRefused;
    }
    // Left out for standard output, where the line would mix with the exported data.
    if (target != "-") env.out("exported " + std::to_string(all.size()) + " schedules to " + shown);
    return kCliDone;
}

// Sorts the events into planned, refused and skipped, then adds the planned ones. A refused event
// does not stop the others, and the exit code is still kCliDone when some or all were refused.
int Import(const Options& o, const CliEnvironment& env) {
    if (o.words.size() != 2) return Usage(env, "import takes one FILE");
    const std::string& path = o.words[1].raw;
    const std::string& shown = o.words[1].text;
    std::string bytes;
    if (!env.readFile(path, bytes)) {
        env.err("tabrino-cli: " + shown + " could not be read; nothing was added");
        return kCliInputRefused;
    }
    std::vector<ical::ImportEvent> events;
    std::string error;
    // Checked whole before anything is written.
    if (!ical::ReadCalendar(bytes, events, error)) {
        env.err("tabrino-cli: " + shown + " is not an iCalendar file: " + error +
                "; nothing was added");
        return kCliInputRefused;
    }
    const DateTime now = env.now();
    struct Planned {
        std::string name;
        DateTime at;
        std::string note;
    };
    std::vector<Planned> planned;
    std::vector<std::string> refused;
    int skipped = 0;
    for (const ical::ImportEvent& e : events) {
        std::string label = e.component + " at line " + std::to_string(e.line);
        std::string summary = e.summary;
        // The name is later printed in tab-separated lines, which a tab or line end inside it
        // would break.
        for (char& c : summary) {
            if (c == '\r' || c == '\n' || c == '\t') c = ' ';
        }
        std::string name;
        if (!e.hasSummary || summary.empty()) {
            refused.push_back(label + ": it has no SUMMARY");
            continue;
        }
        if (!Utf8ToTable(summary, name)) {
            refused.push_back(label +
                              ": its SUMMARY has characters the table's code page cannot hold");
            continue;
        }
        // Set only now because the name must first fit the table's code page. The checks that
        // follow can then name the event as well as its line.
        label += " (" + name + ")";
        if (!e.problem.empty()) {
            refused.push_back(label + ": " + e.problem);
            continue;
        }
        if (!e.hasStart) {
            refused.push_back(label +
                              (e.component == "VTODO" ? ": it has no DUE" : ": it has no DTSTART"));
            continue;
        }
        DateTime at = e.start;
        // An event with a date alone is planned for 9:00 that morning. A UTC start is moved to
        // local time, as it is compared with the local now below; other starts are taken as they
        // stand.
        if (e.kind == ical::TimeKind::kDate) {
            DateTime::FromParts(at.Year(), at.Month(), at.Day(), 9, 0, 0, at);
        } else if (e.kind == ical::TimeKind::kUtc && !env.utcToLocal(e.start, at)) {
            refused.push_back(label + ": its UTC time has no local time on this system");
            continue;
        }
        std::string note;
        if (!e.rrule.empty()) {
            bool found = false;
            DateTime next;
            // The rule is counted from the adjusted local start, so occurrences keep the 9:00 of a
            // date-only event. A rule with no occurrence left counts as skipped, not refused.
            if (!ical::NextOccurrence(at, e.rrule, now, found, next, error)) {
                refused.push_back(label + ": " + error);
                continue;
            }
            if (!found) {
                ++skipped;
                continue;
            }
            at = next;
            note = " (recurring: its next occurrence only)";
        }
        // A time equal to now is still added; only earlier ones are skipped.
        if (at < now) {
            ++skipped;
            continue;
        }
        planned.push_back({name, at, note});
    }

    // With nothing planned the table is neither opened nor created, and the summary is still
    // printed.
    if (!planned.empty()) {
        ScheduleTable table(*env.fs);
        if (const int r = OpenTable(o, env, true, table)) return r;
        for (std::size_t i = 0; i < planned.size(); ++i) {
            const std::string text = TimeTextAt(planned[i].at);
            // The first failure ends the import, and records already added stay; i is their
            // number, as it counts from 0.
            if (!table.AddRecord(planned[i].name, text)) {
                env.err("tabrino-cli: the table did not take " + planned[i].name + "; " +
                        std::to_string(i) + " were added before it");
                return kCliTable;
            }
            env.out("added: " + planned[i].name + "\t" + text + planned[i].note);
        }
    }
    for (const std::string& r : refused) env.out("refused: " + r);
    env.out(std::to_string(planned.size()) + " added, " + std::to_string(skipped) +
            " skipped (in the past), " + std::to_string(refused.size()) + " refused");
    return kCliDone;
}

}  // namespace

// Reads + with a number and m, h or d as a span from now, and anything else through ParseTimeText.
// For +2h, per is 3600 and n is 2, so out lies 7200 seconds after now. A text as short as +5 goes
// to ParseTimeText too.
bool CliTime(const std::string& text, DateTime now, DateTime& out) {
    if (text.size() >= 3 && text[0] == '+') {
        const char unit = text.back();
        const std::int64_t per = unit == 'm' ? 60 : unit == 'h' ? 3600 : unit == 'd' ? 86400 : 0;
        std::int64_t n = 0;
        for (std::size_t i = 1; i + 1 < text.size(); ++i) {
            // The limit is tested before a digit is added, so n can reach 1000000009 at most;
            // times 86400 that is still far inside 64 bits.
            if (text[i] < '0' || text[i] > '9' || n > 100000000) return false;
            n = n * 10 + (text[i] - '0');
        }
        // An unknown unit leaves per at 0 and is refused here, as is a span of zero such as +0m.
        if (per == 0 || n == 0) return false;
        const std::int64_t s = now.Seconds() + n * per;
        if (s > DateTime::kMaxSeconds) return false;
        out = DateTime::FromSeconds(s);
        return true;
    }
    out = ParseTimeText(text);
    return !(out == EarliestDateTime());
}

int RunCli(const std::vector<CliArgument>& args, const CliEnvironment& env) {
    Options o;
    std::string why;
    if (!ParseOptions(args, o, why)) return Usage(env, why);
    // Without a command, as with --table PATH alone, the usage is printed with no reason above it.
    if (o.words.empty()) return Usage(env, "");
    // The command stays in words[0], so the counts the commands check include it: add wants 3
    // words for its two operands.
    const std::string command = o.words[0].text;
    if (command == "list") return List(o, env);
    if (command == "add") return Add(o, env);
    if (command == "delete") return Delete(o, env);
    if (command == "export") return Export(o, env);
    if (command == "import") return Import(o, env);
    return Usage(env, "unknown command " + command);
}

}  // namespace tabrino
