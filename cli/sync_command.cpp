// tabrino-cli sync: the table and a CalDAV calendar made the same, both ways.
#include <memory>
#include <string>

#include "command_support.h"
#include "crypto.h"
#include "sync_engine.h"
#include "sync_settings.h"

namespace tabrino {
namespace {

const char* StepWord(sync::Step step) {
    switch (step) {
    case sync::Step::kSend:
        return "send";
    case sync::Step::kChangeThere:
        return "change on the server";
    case sync::Step::kDeleteThere:
        return "delete on the server";
    case sync::Step::kTake:
        return "receive";
    case sync::Step::kChangeHere:
        return "change here";
    case sync::Step::kDeleteHere:
        return "delete here";
    case sync::Step::kKeepCopy:
        return "keep a copy (changed on both sides)";
    case sync::Step::kRecord:
        return "record";
    case sync::Step::kForget:
        return "forget";
    case sync::Step::kLeaveAlone:
        return "leave alone";
    case sync::Step::kAcknowledge:
        return "mark dismissed on the server";
    case sync::Step::kSilenceHere:
        return "remove here (dismissed or cancelled on the server)";
    case sync::Step::kSnoozeThere:
        return "snooze on the server";
    case sync::Step::kSnoozeHere:
        return "snooze here (snoozed on the server)";
    case sync::Step::kSnoozeGone:
        return "remove a snooze here (dismissed on the server)";
    }
    return "";
}

int ExitOf(sync::Failure f) {
    switch (f) {
    case sync::Failure::kNone:
        return kCliDone;
    case sync::Failure::kSettings:
    case sync::Failure::kInsecureAddress:
    case sync::Failure::kNoPassword:
    case sync::Failure::kNoCalendar:
    case sync::Failure::kSeveralCalendars:
        return kCliUsage;
    case sync::Failure::kTable:
    case sync::Failure::kAnotherSync:
        return kCliTable;
    case sync::Failure::kUnreachable:
    case sync::Failure::kLoginRefused:
    case sync::Failure::kHttpStatus:
    case sync::Failure::kStopped:
        break;
    }
    return kCliServer;
}

// The result in words, as a person at the console reads it.
void Say(const sync::Result& r, const CliEnvironment& env) {
    if (r.dryRun && r.ok()) {
        for (const sync::PlannedStep& p : r.planned) {
            env.out(std::string("would ") + StepWord(p.step) + ": " + p.what +
                    (p.why.empty() ? "" : " (" + p.why + ")"));
        }
        env.out("nothing was changed (--dry-run)");
        return;
    }
    for (const sync::LeftAloneNote& n : r.leftAloneNotes) {
        env.out("left alone on the server: " + n.href + ": " + n.why);
    }
    for (const sync::KeptCopy& c : r.copies) {
        env.out("changed on both sides, kept as a schedule of its own: " + c.name + "\t" + c.time);
    }
    if (r.ran) {
        env.out(
            std::to_string(r.sent) + " sent, " + std::to_string(r.received) + " received, " +
            std::to_string(r.deletedHere) + " deleted here, " + std::to_string(r.deletedThere) +
            " deleted there, " + std::to_string(r.conflicts) + " conflicts kept, " +
            std::to_string(r.leftAlone) + " left alone" +
            (r.acknowledged > 0 ? ", " + std::to_string(r.acknowledged) + " dismissed there" : "") +
            (r.retry > 0 ? ", " + std::to_string(r.retry) +
                               " changed by another meanwhile (the next sync takes them)"
                         : ""));
    }
    switch (r.failure) {
    case sync::Failure::kNone:
        return;
    case sync::Failure::kSettings:
    case sync::Failure::kInsecureAddress:
    case sync::Failure::kNoPassword:
        Usage(env, r.detail);
        return;
    case sync::Failure::kUnreachable:
    case sync::Failure::kLoginRefused:
    case sync::Failure::kHttpStatus:
        env.err("tabrino-cli: the calendar server: " + r.detail);
        return;
    default:
        if (!r.detail.empty()) env.err("tabrino-cli: " + r.detail);
    }
    for (const auto& [address, name] : r.calendars) {
        env.err("  " + address + (name.empty() ? "" : "  (" + name + ")"));
    }
}

sync::Result Refused(sync::Failure kind, const std::string& why) {
    sync::Result r;
    r.failure = kind;
    r.detail = why;
    return r;
}

// The sync itself, once the options are read: its settings, the password,
// the engine; the result, and what a sync that worked leaves for the next.
sync::Result SyncWith(const Options& o, const CliEnvironment& env) {
    const std::string tablePath = TablePathOf(o, env);
    const std::string settingsPath = SettingsPathBeside(tablePath);
    std::string iniText;
    if (env.fs->Exists(settingsPath)) env.readFile(settingsPath, iniText);
    const SyncSettings settings = ReadSyncSettings(iniText, tablePath);
    sync::Request request;
    request.url = o.url.empty() ? settings.url : o.url;
    request.insecure = o.insecure;
    request.dryRun = o.dryRun;
    const std::string user = o.user.empty() ? settings.user : o.user;
    if (request.url.empty()) {
        return Refused(sync::Failure::kSettings,
                       "sync needs --url the first time (the calendar's address)");
    }
    std::string why;
    if (!sync::UrlAllowed(request.url, o.insecure, why)) {
        return Refused(sync::Failure::kInsecureAddress, why);
    }
    sync::HttpLogin login;
    login.user = user;
    const std::string target = SyncPasswordTarget(request.url, user);
    bool typed = false;
    if (o.passwordStdin) {
        if (!env.readLine || !env.readLine(login.password)) {
            return Refused(sync::Failure::kNoPassword,
                           "--password-stdin: no line on standard input");
        }
    } else if (!user.empty() &&
               (!env.syncPassword || !env.syncPassword(target, login.password, typed, why))) {
        return Refused(sync::Failure::kNoPassword,
                       why.empty() ? "no password for the calendar server" : why);
    }
    // Not left in memory once the sync is done.
    struct Wiped {
        std::string& secret;
        ~Wiped() { crypto::Wipe(secret); }
    } wiped{login.password};
    const std::unique_ptr<sync::HttpClient> http = sync::MakeHttpClient(login, why);
    if (!http) return Refused(sync::Failure::kUnreachable, why);
    sync::Environment engine;
    engine.fs = env.fs;
    engine.http = http.get();
    engine.tablePath = tablePath;
    engine.openTable = [&](ScheduleTable& table, bool readOnly, std::string&) {
        return OpenTable(o, env, readOnly ? Access::kRead : Access::kCreate, table) == kCliDone;
    };
    engine.now = env.now;
    engine.nowUtc = env.nowUtc;
    engine.utcToLocal = env.utcToLocal;
    engine.computerZone = env.computerZone;
    engine.stopRequested = env.stopRequested;
    const sync::Result r = sync::Run(request, engine);
    if (r.ok() && !r.dryRun) {
        iniText.clear();
        if (env.fs->Exists(settingsPath)) env.readFile(settingsPath, iniText);
        env.writeFile(settingsPath, WithSyncSettings(iniText, tablePath, {r.url, user}));
        if (typed && env.keepSyncPassword) env.keepSyncPassword(target, login.password);
    }
    return r;
}

}  // namespace

int Sync(const Options& o, const CliEnvironment& env) {
    if (o.words.size() != 1) return Usage(env, "sync takes no operands");
    if (!o.report.empty() && o.report != "json") return Usage(env, "the report is json");
    if (o.report.empty()) {
        const sync::Result r = SyncWith(o, env);
        Say(r, env);
        return ExitOf(r.failure);
    }
    // For the program that started the sync: one line it reads, whatever
    // else is said. What the sync's steps say on the way (the table's
    // warnings) is kept out of it, the last of it as the reason when there
    // is no other.
    CliEnvironment quiet = env;
    std::string said;
    quiet.out = [](const std::string&) {};
    quiet.err = [&](const std::string& line) { said = line; };
    sync::Result r = SyncWith(o, quiet);
    if (r.detail.empty() && !r.ok()) {
        const std::string prefix = "tabrino-cli: ";
        r.detail = said.compare(0, prefix.size(), prefix) == 0 ? said.substr(prefix.size()) : said;
    }
    env.out(sync::EncodeResult(r));
    return ExitOf(r.failure);
}

}  // namespace tabrino
