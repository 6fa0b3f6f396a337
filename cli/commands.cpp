#include "commands.h"
#include "crypto.h"

#include "recurrence.h"
#include "repeat_presets.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

#include "command_support.h"
#include "deletions.h"
#include "ical.h"
#include "import_plan.h"
#include "json_text.h"
#include "product.h"
#include "schedule_event.h"
#include "schedule_list.h"
#include "schedule_table.h"
#include "table_error_words.h"
#include "text_codec.h"

namespace tabrino {
namespace {

const char kUsage[] =
    "usage: tabrino-cli [--table PATH] COMMAND [--] [OPERANDS]\n"
    "  list [--json]                    every schedule: name, time text, due or not, and\n"
    "                                   how it repeats\n"
    "  add NAME TIME [--repeat R]       TIME as the window reads it (2026-12-24 9:30,\n"
    "                                   2026年12月24日9时30分) or +10m, +2h, +1d from now;\n"
    "                                   R: daily, workdays, weekly, monthly, yearly or an\n"
    "                                   RFC 5545 rule (FREQ=MONTHLY;BYDAY=-1FR)\n"
    "  delete NAME [--time TIME] [--uid UID]\n"
    "                                   the first schedule with that name (and that time,\n"
    "                                   in any form add takes); --uid: the one with that\n"
    "                                   identity (list --json shows it), NAME optional\n"
    "  edit NAME [--time TIME] [--uid UID] [--new-time T] [--name NEW] [--repeat R|none]\n"
    "                                   changes that schedule in place (matched as delete\n"
    "                                   matches); a new time of day moves its series,\n"
    "                                   which is kept unless --repeat is given\n"
    "  export [--format ics|csv] [--no-bom] [--force] [FILE]\n"
    "                                   every schedule, to FILE or to standard output (-);\n"
    "                                   never onto the table, nor onto another table\n"
    "                                   unless --force\n"
    "  import FILE.ics                  one schedule per event or to-do of an iCalendar\n"
    "                                   file, all or none; what is there already is kept\n"
    "  sync [--url URL] [--user NAME] [--dry-run] [--insecure] [--password-stdin]\n"
    "       [--report=json]             two-way sync with a CalDAV calendar (URL: the\n"
    "                                   calendar collection); URL and NAME are kept in\n"
    "                                   Tabrino.ini beside the table after a sync; the\n"
    "                                   password from TABRINO_SYNC_PASSWORD, the system's\n"
    "                                   credential store, standard input or typed;\n"
    "                                   --report=json: the outcome as one line of JSON\n"
    "  rekey                            protects the table with a new password, in one\n"
    "                                   change; the new one from TABRINO_NEW_TABLE_PASSWORD\n"
    "                                   or typed at the terminal (twice, not shown)\n"
    "  -h, --help                       this text\n"
    "  --version                        the program's version\n"
    "Options take their value as the next argument or after =, as --table=PATH.\n"
    "The table is Date.Edb in the folder of tabrino-cli unless --table names another;\n"
    "its password comes from TABRINO_TABLE_PASSWORD (unset or empty: the default one).\n"
    "exit codes: 0 done, 1 wrong usage, 2 the table could not be opened or changed (it\n"
    "            is left as it was), 3 nothing matched, 4 a file named on the command\n"
    "            line was refused or could not be written, or import found nothing in\n"
    "            it to take (every event refused), 5 the calendar server could not be\n"
    "            reached or refused";

bool ParseOptions(const std::vector<CliArgument>& args, Options& o, std::string& why) {
    bool operandsOnly = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (operandsOnly) {
            o.words.push_back(args[i]);
            continue;
        }
        // --name=value is --name value.
        std::string a = args[i].text;
        CliArgument attached;
        bool hasAttached = false;
        const std::size_t eq = a.find('=');
        if (a.rfind("--", 0) == 0 && eq != std::string::npos) {
            const std::size_t rawEq = args[i].raw.find('=');
            attached.text = a.substr(eq + 1);
            attached.raw =
                rawEq == std::string::npos ? attached.text : args[i].raw.substr(rawEq + 1);
            attached.representable = args[i].representable;
            a.erase(eq);
            hasAttached = true;
        }
        const CliArgument* given = nullptr;  // the value taken, if any
        auto value = [&](std::string& into) {
            if (hasAttached) {
                given = &attached;
            } else if (i + 1 < args.size()) {
                given = &args[++i];
            } else {
                why = a + " needs a value";
                return false;
            }
            into = given->text;
            return true;
        };
        const bool valued = a == "--table" || a == "--format" || a == "--repeat" || a == "--time" ||
                            a == "--url" || a == "--user" || a == "--new-time" || a == "--name" ||
                            a == "--report" || a == "--uid";
        const bool flag = a == "--" || a == "--help" || a == "-h" || a == "--version" ||
                          a == "--insecure" || a == "--dry-run" || a == "--password-stdin" ||
                          a == "--json" || a == "--force" || a == "--no-bom";
        if (hasAttached && !valued) {
            why = flag ? a + " takes no value" : "unknown option " + a;
            return false;
        }
        if (a == "--") {
            operandsOnly = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--table") {
            if (!value(o.tableText)) return false;
            o.table = given->raw;
            if (o.table.empty()) {
                why = "--table needs a path; nothing names the table beside the program";
                return false;
            }
        } else if (a == "--url") {
            if (!value(o.url)) return false;
        } else if (a == "--user") {
            if (!value(o.user)) return false;
        } else if (a == "--uid") {
            if (!value(o.uid)) return false;
        } else if (a == "--report") {
            if (!value(o.report)) return false;
        } else if (a == "--insecure") {
            o.insecure = true;
        } else if (a == "--dry-run") {
            o.dryRun = true;
        } else if (a == "--password-stdin") {
            o.passwordStdin = true;
        } else if (a == "--json") {
            o.json = true;
        } else if (a == "--force") {
            o.force = true;
        } else if (a == "--no-bom") {
            o.bom = false;
        } else if (a == "--format") {
            if (!value(o.format)) return false;
        } else if (a == "--repeat") {
            if (!value(o.repeat)) return false;
            if (o.repeat.empty()) {
                why = "--repeat needs a value (none to stop repeating)";
                return false;
            }
        } else if (a == "--time") {
            std::string ignored;
            if (!value(ignored)) return false;
            o.time = *given;
            if (!o.time.representable) {
                why = "the time has characters the table cannot hold";
                return false;
            }
            o.hasTime = true;
        } else if (a == "--new-time" || a == "--name") {
            std::string ignored;
            if (!value(ignored)) return false;
            (a == "--name" ? o.newName : o.newTime) = *given;
            (a == "--name" ? o.hasNewName : o.hasNewTime) = true;
        } else if (a.size() > 2 && a[0] == '-' && a[1] == '-') {
            why = "unknown option " + a;
            return false;
        } else {
            o.words.push_back(args[i]);
        }
    }
    return true;
}

// No zone or offset is added, so a reader has to take the time as local.
std::string IsoLocal(DateTime t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", t.Year(), t.Month(), t.Day(),
                  t.Hour(), t.Minute(), t.Second());
    return buf;
}

// RFC 4180 quoting. A cell a spreadsheet would take for a formula (=, +, -,
// @, a tab or a carriage return first) gets a leading apostrophe, which the
// spreadsheet shows as text.
std::string CsvField(const std::string& v) {
    std::string cell = v;
    // Done before the quoting, so the apostrophe ends up inside the quotes: =1,2 becomes '=1,2 and
    // then "'=1,2". An empty cell has no first character to look at and stays empty.
    if (!cell.empty() && std::string("=+-@\t\r").find(cell[0]) != std::string::npos) {
        cell.insert(0, 1, '\'');
    }
    if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
    std::string out = "\"";
    for (const char c : cell) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// The list is handed on as the reference Records() gives, so use it only while the table lives and
// before changing the table.
const std::vector<Schedule>& AllSchedules(ScheduleTable& t) {
    t.GoToFirstRecord();
    return t.Records();
}

// Goes with kPresets entry by entry: the same index is the same preset in both. RepeatText,
// RepeatFrom and Edit run over them with a plain 5, so a new preset needs both arrays and those
// bounds changed.
const char* const kPresetWords[] = {"daily", "workdays", "weekly", "monthly", "yearly"};
const recurrence::Preset kPresets[] = {recurrence::Preset::kDaily, recurrence::Preset::kWorkdays,
                                       recurrence::Preset::kWeekly, recurrence::Preset::kMonthly,
                                       recurrence::Preset::kYearly};

// The name of the zone a series is counted in, empty for local time.
std::string ZoneName(const std::string& zone) {
    SeriesZone z;
    return !zone.empty() && ParseSeriesZone(zone, z) ? z.name : std::string();
}

// How a stored series reads: the preset's word, or its rule and dates; a
// series on another zone's clock says which (its dates are that clock's).
std::string RepeatText(const std::string& stored, const std::string& zone = std::string()) {
    const std::string in = zone.empty() ? "" : " in " + ZoneName(zone);
    const recurrence::Preset p = recurrence::PresetOf(stored);
    for (std::size_t i = 0; i < 5; ++i) {
        if (kPresets[i] == p) return kPresetWords[i] + in;
    }
    // What stands before the first space of the stored series is not shown. A stored text with no
    // space is shown whole.
    const std::size_t space = stored.find(' ');
    return (space == std::string::npos ? stored : stored.substr(space + 1)) + in;
}

// A text that reads as no time becomes EarliestDateTime(), and IsDue decides on that value like on
// any other.
bool Due(const std::string& time, const CliEnvironment& env) {
    return IsDue(ParseTimeText(time), env.now());
}

int List(const Options& o, const CliEnvironment& env) {
    if (o.words.size() != 1) return Usage(env, "list takes no operands");
    ScheduleTable table(*env.fs);
    if (const int r = OpenTable(o, env, Access::kRead, table)) return r;
    const std::vector<Schedule>& all = AllSchedules(table);
    if (!o.json) {
        for (const Schedule& s : all) {
            env.out(s.name + "\t" + s.time + "\t" + (Due(s.time, env) ? "due" : "waiting") +
                    (s.rule.empty() ? "" : "\trepeats " + RepeatText(s.rule, s.zone)));
        }
        return kCliDone;
    }
    std::string json = "[";
    for (std::size_t i = 0; i < all.size(); ++i) {
        const DateTime t = ParseTimeText(all[i].time);
        const bool parses = !(t == EarliestDateTime());
        json += std::string(i ? "," : "") +
                "\n  {\"name\": " + JsonString(TableToUtf8OrQuestionMarks(all[i].name)) +
                ", \"time\": " + JsonString(TableToUtf8OrQuestionMarks(all[i].time)) +
                ", \"start\": " + (parses ? "\"" + IsoLocal(t) + "\"" : std::string("null")) +
                ", \"due\": " + (Due(all[i].time, env) ? "true" : "false") + ", \"repeat\": " +
                (all[i].rule.empty() ? std::string("null") : JsonString(RepeatText(all[i].rule))) +
                // Only a series on another zone's clock has one.
                (all[i].zone.empty() ? std::string()
                                     : ", \"zone\": " + JsonString(ZoneName(all[i].zone))) +
                (all[i].uid.empty() ? std::string() : ", \"uid\": " + JsonString(all[i].uid)) + "}";
    }
    env.out(json + (all.empty() ? "]" : "\n]"));
    return kCliDone;
}

// The series --repeat R makes from t (a preset's word or an RFC 5545 rule),
// and t moved on to its first time from there; kCliDone, or the usage error
// (ending in `nothing`).
int RepeatFrom(const std::string& repeat, const CliEnvironment& env, const char* nothing,
               DateTime& t, std::string& rule) {
    recurrence::Series series;
    bool preset = false;
    for (std::size_t i = 0; i < 5 && !preset; ++i) {
        DateTime first;
        preset =
            repeat == kPresetWords[i] && recurrence::StartPreset(kPresets[i], t, series, first);
    }
    std::string error;
    if (!preset) {
        series.start = t;
        series.hasRule = true;
        if (!recurrence::ParseRule(repeat, series.rule, error, env.utcToLocal)) {
            // The parser speaks of a calendar's event; here it is the
            // option's rule.
            const std::string event = "its recurrence rule ";
            if (error.rfind(event, 0) == 0) error = "the rule " + error.substr(event.size());
            if (error.rfind("it ", 0) == 0) error = "the rule " + error.substr(3);
            return Usage(env, "--repeat " + repeat + ": " + error + "; " + nothing);
        }
    }
    // The schedule is first due at the series' first time from TIME on.
    DateTime first;
    if (!recurrence::NextOccurrence(series, t, true, first)) {
        return Usage(
            env, "--repeat " + repeat + " gives no time from " + TimeTextAt(t) + " on; " + nothing);
    }
    t = first;
    rule = recurrence::FormatSeries(series);
    // The series is kept whole with the schedule, or not at all.
    if (rule.size() > ScheduleTable::kSeriesLimit) {
        return Usage(env, "--repeat " + repeat + " is " + std::to_string(rule.size()) +
                              " bytes as stored, too long to keep with a schedule; " + nothing);
    }
    return kCliDone;
}

// A name for a schedule as typed: one the table can hold, cleaned, not
// empty and within the field; kCliDone, or the usage error.
int NameFrom(const CliArgument& name, const CliEnvironment& env, const char* nothing,
             std::string& cleaned) {
    // The two errors that go straight to env.err leave out the usage text, which would bury them,
    // but the exit code is the same as for Usage.
    if (!name.representable) {
        env.err("tabrino-cli: the name has characters the table's code page cannot hold; " +
                std::string(nothing));
        return kCliUsage;
    }
    // Cleaned before it is measured, so the checks for empty and for length see the name as it
    // will be stored. The length counts bytes, not characters.
    cleaned = CleanName(name.text);
    if (cleaned.empty()) return Usage(env, "the name is empty; " + std::string(nothing));
    if (cleaned.size() > kNameLimit) {
        env.err("tabrino-cli: the name is " + std::to_string(cleaned.size()) +
                " bytes long; a name holds at most " + std::to_string(kNameLimit) +
                " bytes (128 Chinese characters); " + nothing);
        return kCliUsage;
    }
    return kCliDone;
}

// Name, time and rule are all checked before the table is opened. The order matters because
// kCreate makes a missing table: checked later, a mistyped time would leave a new, empty table
// behind.
int Add(const Options& o, const CliEnvironment& env) {
    // The command itself is the first word, so a NAME and a TIME make three.
    if (o.words.size() != 3) return Usage(env, "add takes a NAME and a TIME");
    const CliArgument& name = o.words[1];
    const CliArgument& time = o.words[2];
    std::string cleaned;
    if (const int r = NameFrom(name, env, "nothing was added", cleaned)) return r;
    DateTime t;
    if (!time.representable || !CliTime(time.text, env.now(), t)) {
        return Usage(env, "the time " + time.text + " does not read as a time; nothing was added");
    }
    std::string rule;
    if (!o.repeat.empty()) {
        if (const int r = RepeatFrom(o.repeat, env, "nothing was added", t, rule)) return r;
    }
    ScheduleTable table(*env.fs);
    if (const int r = OpenTable(o, env, Access::kCreate, table)) return r;
    // The stored text is written from the moment, not copied from the command line. A "+10m"
    // therefore becomes a fixed time at this point.
    const std::string text = TimeTextAt(t);
    // No zone is given, so a series added here is counted in local time.
    if (!table.AddRecords({{cleaned, text, rule}})) {
        return NotChanged(env, table, "the table did not take the schedule");
    }
    env.out("added: " + cleaned + "\t" + text +
            (rule.empty() ? "" : "\trepeats " + RepeatText(rule)));
    // Taken all the same, as the window takes it: a time typed a moment too
    // late still reminds. But a date in the wrong year should not pass
    // unnoticed.
    if (t < env.now()) {
        env.err("tabrino-cli: note: " + text +
                " has passed already; the reminder comes at the next check");
    }
    return kCliDone;
}

// The schedule NAME (and --time, --uid) names, as delete and edit match it:
// the one with that UID, or the first with that name and, when --time is
// given, that time in any form add takes (or exactly that text); kCliDone
// with the schedule found, identity and all, or kCliNoMatch, said.
int FindNamed(const Options& o, const CliEnvironment& env, ScheduleTable& table, Schedule& key) {
    const bool named = o.words.size() == 2;
    const std::string name = named ? o.words[1].text : std::string();
    if (named && !o.words[1].representable) {
        env.err("tabrino-cli: the name has characters the table's code page cannot hold");
        return kCliNoMatch;
    }
    // Any time add takes names the moment; a stored text that reads as no
    // time at all can still be named exactly.
    DateTime moment;
    const bool timed = o.hasTime && CliTime(o.time.text, env.now(), moment);
    const auto matches = [&](const Schedule& s) {
        if (!o.uid.empty() && s.uid != o.uid) return false;
        if (named && s.name != name) return false;
        return !o.hasTime || s.time == o.time.text || (timed && ParseTimeText(s.time) == moment);
    };
    table.GoToFirstRecord();
    const std::vector<Schedule>& all = table.Records();
    const auto found = std::find_if(all.begin(), all.end(), matches);
    if (found == all.end()) {
        env.err("tabrino-cli: no schedule " +
                (named ? "named " + name : std::string("with the UID ") + o.uid) +
                (named && !o.uid.empty() ? " with the UID " + o.uid : std::string()) +
                (o.hasTime ? " at " + o.time.text : std::string()));
        return kCliNoMatch;
    }
    // Its identity goes with it: a window may move a series on or raise a
    // one-time schedule between the look and the change.
    key = *found;
    return kCliDone;
}

// NAME, or --uid alone.
bool NamesOne(const Options& o) {
    return o.words.size() == 2 || (o.words.size() == 1 && !o.uid.empty());
}

int Delete(const Options& o, const CliEnvironment& env) {
    if (!NamesOne(o)) return Usage(env, "delete takes a NAME (or --uid UID)");
    ScheduleTable table(*env.fs);
    if (o.words.size() == 1 || o.words[1].representable) {
        if (const int r = OpenTable(o, env, Access::kChange, table)) return r;
    }
    Schedule key;
    if (const int r = FindNamed(o, env, table, key)) return r;
    const std::string& name = key.name;
    const std::string& time = key.time;
    switch (table.RemoveSchedule(key)) {
    case ChangeOutcome::kDone:
        // Deleted by the user: the next sync deletes its event too (any
        // other schedule that leaves the table only dismisses its alarm).
        if (!sync::NoteDeletedHere(*env.fs, TablePathOf(o, env), {key.uid})) {
            env.err(
                "tabrino-cli: the deletion could not be noted for the next sync; its event "
                "on the calendar server will only be marked dismissed");
        }
        break;
    case ChangeOutcome::kGone:
        env.err("tabrino-cli: " + name + "\t" + time +
                " is gone already (raised, or removed by another program)");
        return kCliNoMatch;
    case ChangeOutcome::kFailed:
        return NotChanged(env, table, "the table did not let the schedule go");
    }
    env.out("deleted: " + name + "\t" + time);
    return kCliDone;
}

int Edit(const Options& o, const CliEnvironment& env) {
    if (!NamesOne(o)) return Usage(env, "edit takes a NAME (or --uid UID)");
    if (!o.hasNewTime && !o.hasNewName && o.repeat.empty()) {
        return Usage(env, "edit needs --new-time, --name or --repeat; nothing was changed");
    }
    const char* nothing = "nothing was changed";
    std::string newName;
    if (o.hasNewName) {
        if (const int r = NameFrom(o.newName, env, nothing, newName)) return r;
    }
    DateTime newMoment;
    if (o.hasNewTime &&
        (!o.newTime.representable || !CliTime(o.newTime.text, env.now(), newMoment))) {
        return Usage(env, "the time " + o.newTime.text + " does not read as a time; " + nothing);
    }
    ScheduleTable table(*env.fs);
    if (o.words.size() == 1 || o.words[1].representable) {
        if (const int r = OpenTable(o, env, Access::kChange, table)) return r;
    }
    Schedule key;
    if (const int r = FindNamed(o, env, table, key)) return r;
    Schedule edited = key;
    if (o.hasNewName) edited.name = newName;
    const std::string newTime = o.hasNewTime ? TimeTextAt(newMoment) : key.time;
    std::size_t word = 0;
    while (word < 5 && o.repeat != kPresetWords[word]) ++word;
    if (o.repeat == "none" || word < 5 || o.repeat.empty()) {
        // none, a preset, or the series it has (moved with its time of day).
        const recurrence::Preset chosen = o.repeat == "none" ? recurrence::Preset::kNone
                                          : word < 5         ? kPresets[word]
                                                             : recurrence::Preset::kCustom;
        if (!recurrence::EditRepeat(chosen, key.time, key.rule, key.zone, newTime, env.utcToLocal,
                                    edited.time, edited.rule, edited.zone)) {
            return Usage(env, "the series of " + key.name + " has no time from " + newTime +
                                  " on; " + nothing);
        }
    } else {
        // A rule of its own, from the new time.
        DateTime t = ParseTimeText(newTime);
        if (t == EarliestDateTime()) {
            return Usage(env,
                         "the schedule's time " + newTime + " does not read as a time; " + nothing);
        }
        if (const int r = RepeatFrom(o.repeat, env, nothing, t, edited.rule)) return r;
        edited.time = TimeTextAt(t);
        edited.zone.clear();
    }
    switch (table.EditSchedule(key, edited)) {
    case ChangeOutcome::kDone:
        break;
    case ChangeOutcome::kGone:
        env.err("tabrino-cli: " + key.name + "\t" + key.time +
                " is gone already (raised, or removed by another program)");
        return kCliNoMatch;
    case ChangeOutcome::kFailed:
        return NotChanged(env, table, "the table did not take the change");
    }
    env.out("changed: " + edited.name + "\t" + edited.time +
            (edited.rule.empty() ? "" : "\trepeats " + RepeatText(edited.rule, edited.zone)));
    return kCliDone;
}

// Whether an export may go to target: never onto the table itself (by the
// file's identity, so no other spelling of its path or link to it gets
// through), and onto another table only when forced.
bool ExportTargetAllowed(const Options& o, const CliEnvironment& env, const std::string& target,
                         const std::string& shown) {
    // Called before anything is opened or written. A refusal has already been said when this
    // returns false.
    FileId out, table;
    if (!env.fs->Identity(target, out)) return true;  // a new file
    // --force is not asked here: it does not lift this refusal. If the table has no identity, as
    // when it does not exist yet, the target cannot be it.
    if (env.fs->Identity(TablePathOf(o, env), table) && out == table) {
        env.err("tabrino-cli: " + shown +
                " is the schedule table itself; an export never goes onto it. Nothing was "
                "written");
        return false;
    }
    // Another table is known by its first four bytes, not by its file name. A file that cannot be
    // opened or is shorter than that is not taken for a table. The handle closes on return, before
    // Export writes to the target.
    std::unique_ptr<File> existing = env.fs->OpenExisting(target, false);
    char tag[4] = {};
    if (existing && existing->ReadAt(0, tag, sizeof tag) &&
        std::string(tag, sizeof tag) == "WCDB" && !o.force) {
        env.err("tabrino-cli: " + shown +
                " is a schedule table; --force overwrites it. Nothing was written");
        return false;
    }
    return true;
}

int Export(const Options& o, const CliEnvironment& env) {
    if (o.words.size() > 2) return Usage(env, "export takes at most one FILE");
    if (o.format != "ics" && o.format != "csv") return Usage(env, "the format is ics or csv");
    const std::string target = o.words.size() == 2 ? o.words[1].raw : "-";
    const std::string shown = o.words.size() == 2 ? o.words[1].text : "-";
    if (target != "-" && !ExportTargetAllowed(o, env, target, shown)) return kCliInputRefused;
    ScheduleTable table(*env.fs);
    if (const int r = OpenTable(o, env, Access::kRead, table)) return r;
    const std::vector<Schedule>& all = AllSchedules(table);
    std::string bytes;
    if (o.format == "ics") {
        std::vector<ical::ExportEvent> events;
        std::map<std::pair<std::string, std::string>, int> seen;
        SeriesZone computer;
        const bool zoned = env.computerZone && env.computerZone(computer);
        for (const Schedule& s : all) {
            // Its own identity, the same at every export whatever becomes of
            // its time; a table an earlier build wrote and nothing has changed
            // since has none yet, and gets the one those builds exported.
            const int k = seen[{s.name, s.time}]++;
            events.push_back(EventOf(s,
                                     !s.uid.empty() ? s.uid : ical::ScheduleUid(s.name, s.time, k),
                                     zoned ? &computer : nullptr, env.utcToLocal));
        }
        bytes = ical::WriteCalendar(events, env.nowUtc());
    } else {
        // The byte-order mark makes spreadsheet programs read UTF-8 rather
        // than the system's code page; scripts may not want it.
        bytes = o.bom ? "\xEF\xBB\xBF" : "";
        bytes += "name,time_text,start,due\r\n";
        for (const Schedule& s : all) {
            const DateTime t = ParseTimeText(s.time);
            const bool parses = !(t == EarliestDateTime());
            bytes += CsvField(TableToUtf8OrQuestionMarks(s.name)) + "," +
                     CsvField(TableToUtf8OrQuestionMarks(s.time)) + "," +
                     (parses ? IsoLocal(t) : std::string()) + "," +
                     (Due(s.time, env) ? "yes" : "no") + "\r\n";
        }
    }
    if (!env.writeFile(target, bytes)) {
        env.err("tabrino-cli: " + shown + " could not be written");
        return kCliInputRefused;
    }
    if (target != "-") env.out("exported " + std::to_string(all.size()) + " schedules to " + shown);
    return kCliDone;
}

int Rekey(const Options& o, const CliEnvironment& env) {
    if (o.words.size() != 1) return Usage(env, "rekey takes no operands");
    std::string password, why;
    // The new password is not left in memory once the change is done.
    struct Wiped {
        // A reference to the variable and not a copy, so the destructor clears the password
        // itself. It runs on each return below, the failing ones too.
        std::string& secret;
        ~Wiped() { crypto::Wipe(secret); }
    } wiped{password};
    // The source of the new password may not be set at all, so it is tested before it is called.
    // It is asked before the table is opened, so the table is not held while someone types.
    if (!env.newPassword || !env.newPassword(password, why)) {
        return Usage(env, why.empty() ? "no new password" : why);
    }
    // An empty password in the environment stands for the default one, so a table protected with
    // an empty password could not be asked for as such.
    if (password.empty()) return Usage(env, "the new password is empty; nothing was changed");
    ScheduleTable table(*env.fs);
    if (const int r = OpenTable(o, env, Access::kChange, table)) return r;
    // Compared only after the table has opened with env.password, which shows that it really is
    // the table's present one.
    if (password == env.password) {
        env.out("the table already has this password; nothing was changed");
        return kCliDone;
    }
    if (!table.Rekey(password)) return NotChanged(env, table, "the password was not changed");
    env.out("the table " + ShownTablePath(o, env) +
            " now has the new password; set TABRINO_TABLE_PASSWORD to it for Tabrino and "
            "tabrino-cli (a Tabrino still running with the old one can no longer change it)");
    return kCliDone;
}

}  // namespace

void Lines(const std::string& text, const std::function<void(const std::string&)>& to) {
    // The bound includes the text's size, so an empty text gives one empty line, and a newline at
    // the end gives an empty line after it.
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        to(text.substr(start, end - start));
        start = end + 1;
    }
}

int Usage(const CliEnvironment& env, const std::string& why) {
    // A mistake is told in its line and a pointer to the help; only a call
    // with nothing to do shows the whole usage.
    if (why.empty()) {
        Lines(kUsage, env.err);
    } else {
        env.err("tabrino-cli: " + why);
        env.err("try tabrino-cli --help");
    }
    return kCliUsage;
}

std::string TablePathOf(const Options& o, const CliEnvironment& env) {
    return o.table.empty() ? env.defaultTable : o.table;
}

std::string ShownTablePath(const Options& o, const CliEnvironment& env) {
    // For messages only: the path in its shown form. Files are opened by TablePathOf, since the
    // system's form of a path may not be printable.
    if (!o.table.empty()) return o.tableText;
    return env.defaultTableShown.empty() ? env.defaultTable : env.defaultTableShown;
}

int OpenTable(const Options& o, const CliEnvironment& env, Access access, ScheduleTable& table) {
    const std::string path = TablePathOf(o, env);
    const std::string shown = ShownTablePath(o, env);
    if (access == Access::kCreate && !env.fs->Exists(path)) {
        // The result is not looked at, because the opening that follows decides. If another
        // program made the table in between, creating fails and opening succeeds; if nothing could
        // be created, the opening finds no table and that is reported.
        table.CreateTableFile(path, env.password);
    }
    if (table.OpenTable(path, env.password, access == Access::kRead)) {
        if (table.OpenedCut()) {
            // Said, never silent: the bytes behind the cut are not read, and
            // a change keeps the whole file beside the table first.
            env.err("tabrino-cli: warning: the table " + shown +
                    " is cut short (an interrupted copy or sync?); its " +
                    std::to_string(table.RecordCount()) + " whole schedules were read" +
                    (access == Access::kRead ? std::string()
                                             : "; a change keeps the original beside it first"));
        }
        // Asked for reading only. The reading still counts as done, with a warning.
        if (access == Access::kRead && table.ReadsWithoutLock()) {
            env.err("tabrino-cli: warning: the file system of " + shown +
                    " cannot lock it; it was read without a lock, so a change another program "
                    "made at that moment may be missing");
        }
        return kCliDone;
    }
    // The same error means two things: for kCreate the attempt above did not leave a table,
    // otherwise there was none to begin with.
    if (table.LastError() == TableError::kNotFound) {
        env.err(access == Access::kCreate ? "tabrino-cli: a table could not be created at " + shown
                                          : "tabrino-cli: there is no table at " + shown);
    } else {
        env.err("tabrino-cli: the table " + shown + " could not be opened: " +
                TableErrorText(table.LastError()) + "; it was left as it is");
    }
    return kCliTable;
}

int NotChanged(const CliEnvironment& env, const ScheduleTable& table, const std::string& what) {
    env.err("tabrino-cli: " + what + ": " + TableErrorText(table.LastError()));
    return kCliTable;
}

bool CliTime(const std::string& text, DateTime now, DateTime& out) {
    if (text.size() >= 3 && text[0] == '+') {
        const char unit = text.back();
        const std::int64_t per = unit == 'm' ? 60 : unit == 'h' ? 3600 : unit == 'd' ? 86400 : 0;
        std::int64_t n = 0;
        for (std::size_t i = 1; i + 1 < text.size(); ++i) {
            if (text[i] < '0' || text[i] > '9' || n > 100000000) return false;
            n = n * 10 + (text[i] - '0');
        }
        if (per == 0) return false;  // (+0m is now)
        const std::int64_t s = now.Seconds() + n * per;
        if (s > DateTime::kMaxSeconds) return false;
        out = DateTime::FromSeconds(s);
        return true;
    }
    out = ParseTimeText(text);
    return !(out == EarliestDateTime());
}

// The parts that need no table come first: --help wins over --version, and both win over any
// command. A new command needs its line here and its text in kUsage.
int RunCli(const std::vector<CliArgument>& args, const CliEnvironment& env) {
    Options o;
    std::string why;
    if (!ParseOptions(args, o, why)) return Usage(env, why);
    if (o.help) {
        Lines(kUsage, env.out);
        return kCliDone;
    }
    if (o.version) {
        env.out(std::string("tabrino-cli ") + kVersionText);
        return kCliDone;
    }
    // The reason is empty, so only the usage is shown; the exit code is still that of wrong usage.
    if (o.words.empty()) return Usage(env, "");
    const std::string command = o.words[0].text;
    // Refused before the command runs, so that a list or delete with --repeat does not go ahead
    // while ignoring part of what was asked.
    if (!o.repeat.empty() && command != "add" && command != "edit") {
        return Usage(env, "--repeat goes with add and edit only");
    }
    if ((o.hasNewTime || o.hasNewName) && command != "edit") {
        return Usage(env, "--new-time and --name go with edit only");
    }
    if (command == "list") return List(o, env);
    if (command == "add") return Add(o, env);
    if (command == "delete") return Delete(o, env);
    if (command == "edit") return Edit(o, env);
    if (command == "export") return Export(o, env);
    if (command == "import") return Import(o, env);
    if (command == "rekey") return Rekey(o, env);
    if (command == "sync") return Sync(o, env);
    return Usage(env, "unknown command " + command);
}

}  // namespace tabrino
