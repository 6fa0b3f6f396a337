// tabrino-cli sync: the table and a CalDAV calendar made the same, both ways.
#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "caldav.h"
#include "command_support.h"
#include "crypto.h"
#include "ical.h"
#include "import_plan.h"
#include "schedule_event.h"
#include "sync_plan.h"
#include "sync_settings.h"
#include "sync_state.h"
#include "text_codec.h"

namespace tabrino {
namespace {

// The collection's resources now (path -> ETag). With the token of the
// last finished sync, only what changed since, laid over what that sync
// left (the schedules' resources and the events left alone); else the whole
// listing, and a token for next time where the server offers one. token is
// the one to keep after this sync; isCalendar false when the address is
// not a calendar.
bool ListServer(CalDavCollection& cal, const sync::State& state, const sync::Collection& known,
                std::map<std::string, std::string>& etags, std::string& token, bool& isCalendar,
                std::string& why) {
    etags.clear();
    token.clear();
    isCalendar = true;
    std::map<std::string, std::string> changed;
    std::vector<std::string> removed;
    bool offered = false;
    if (!known.token.empty() && SameCalendar(known.url, cal.url())) {
        if (!cal.Changes(known.token, changed, removed, token, offered, why)) return false;
        if (offered) {
            // Keyed by the path as this program knows it, compared decoded.
            std::map<std::string, std::string> keyOf;
            for (const auto& [uid, s] : state) {
                etags[s.href] = s.etag;
                keyOf[DecodedPath(s.href)] = s.href;
            }
            for (const auto& [href, l] : known.leftAlone) {
                etags[href] = l.etag;
                keyOf[DecodedPath(href)] = href;
            }
            const auto key = [&](const std::string& path) {
                const auto it = keyOf.find(DecodedPath(path));
                return it == keyOf.end() ? path : it->second;
            };
            for (const std::string& path : removed) etags.erase(key(path));
            for (const auto& [path, etag] : changed) etags[key(path)] = etag;
            return true;
        }
    }
    bool offers = false;
    if (!cal.List(etags, isCalendar, offers, why)) return false;
    if (!isCalendar || !offers) return true;
    // The listing and its token in one answer: a change between two
    // answers would otherwise be missed for good.
    if (!cal.Changes("", changed, removed, token, offered, why)) return false;
    if (offered) {
        etags = changed;
    } else {
        token.clear();
    }
    return true;
}

// What the server holds as this program sees it; fetched only where the
// ETag is not the one of the last sync, or of an event left alone then.
bool ReadServer(CalDavCollection& cal, const std::map<std::string, std::string>& etags,
                const sync::State& state, const sync::Collection& known, const CliEnvironment& env,
                std::vector<sync::Remote>& remote, std::string& why) {
    // path -> uid, as last synced; paths compared decoded, as servers
    // escape them as they like.
    std::map<std::string, std::string> uidAt;
    for (const auto& [uid, s] : state) uidAt[DecodedPath(s.href)] = uid;
    std::map<std::string, const sync::LeftAlone*> leftAt;
    for (const auto& [href, l] : known.leftAlone) leftAt[DecodedPath(href)] = &l;
    std::vector<std::string> changed;
    for (const auto& [path, etag] : etags) {
        const auto synced = uidAt.find(DecodedPath(path));
        const auto left = leftAt.find(DecodedPath(path));
        if (synced != uidAt.end() && !etag.empty() && state.at(synced->second).etag == etag) {
            sync::Remote r;
            r.href = path;
            r.etag = etag;
            r.schedule.uid = synced->second;
            r.digest = state.at(synced->second).digest;
            remote.push_back(r);
        } else if (left != leftAt.end() && !etag.empty() && left->second->etag == etag) {
            sync::Remote r;
            r.href = path;
            r.etag = etag;
            r.keepable = false;
            r.schedule.uid = left->second->uid;
            r.why = left->second->why;
            remote.push_back(r);
        } else {
            changed.push_back(path);
        }
    }
    std::map<std::string, std::pair<std::string, std::string>> fetched;
    if (!changed.empty() && !cal.Fetch(changed, fetched, why)) return false;
    for (const auto& [path, found] : fetched) {
        sync::Remote r;
        r.href = path;
        r.etag = found.first;
        std::vector<ical::ImportEvent> events;
        std::vector<ical::TimeZone> zones;
        std::string error;
        if (!ical::ReadCalendar(found.second, events, error, &zones)) {
            r.keepable = false;
            r.why = "it is not iCalendar: " + error;
            remote.push_back(r);
            continue;
        }
        for (const ical::ImportEvent& e : events) {
            if (!e.hasRecurrenceId && !e.uid.empty()) r.schedule.uid = e.uid;
        }
        const ImportPlan plan = PlanImport(events, env.now(), env.utcToLocal, kNameLimit, zones);
        if (r.schedule.uid.empty()) {
            r.keepable = false;
            r.why = "its event has no UID";
        } else if (!plan.refused.empty()) {
            r.keepable = false;
            r.why = plan.refused[0];
        } else if (plan.schedules.size() != 1) {
            r.keepable = false;
            r.why = plan.schedules.empty()
                        ? "it is over, cancelled or done"
                        : "it has moved occurrences of its own, which a sync does not follow";
        } else {
            const PlannedSchedule& p = plan.schedules[0];
            r.schedule = Schedule(p.name, TimeTextAt(p.at), p.rule, r.schedule.uid);
            r.schedule.zone = p.zone;
        }
        remote.push_back(r);
    }
    // Listed but not given by the fetch: gone meanwhile.
    return true;
}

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
    }
    return "";
}

struct Counts {
    int sent = 0, received = 0, deletedHere = 0, deletedThere = 0, conflicts = 0, leftAlone = 0;
    int retry = 0;  // changed by someone else meanwhile: the next sync looks again
};

}  // namespace

int Sync(const Options& o, const CliEnvironment& env) {
    if (o.words.size() != 1) return Usage(env, "sync takes no operands");
    const std::string tablePath = TablePathOf(o, env);
    const std::string settingsPath = SettingsPathBeside(tablePath);
    std::string iniText;
    if (env.fs->Exists(settingsPath)) env.readFile(settingsPath, iniText);
    const SyncSettings settings = ReadSyncSettings(iniText);
    std::string url = o.url.empty() ? settings.url : o.url;
    const std::string user = o.user.empty() ? settings.user : o.user;
    if (url.empty()) return Usage(env, "sync needs --url the first time (the calendar's address)");
    std::string why;
    if (!sync::UrlAllowed(url, o.insecure, why)) return Usage(env, why);
    sync::HttpLogin login;
    login.user = user;
    const std::string target = SyncPasswordTarget(url, user);
    bool typed = false;
    if (o.passwordStdin) {
        if (!env.readLine || !env.readLine(login.password)) {
            return Usage(env, "--password-stdin: no line on standard input");
        }
    } else if (!user.empty() &&
               (!env.syncPassword || !env.syncPassword(target, login.password, typed, why))) {
        return Usage(env, why.empty() ? "no password for the calendar server" : why);
    }
    // Not left in memory once the sync is done.
    struct Wiped {
        std::string& secret;
        ~Wiped() { crypto::Wipe(secret); }
    } wiped{login.password};
    const std::unique_ptr<sync::HttpClient> http = sync::MakeHttpClient(login, why);
    if (!http) {
        env.err("tabrino-cli: " + why);
        return kCliServer;
    }
    std::unique_ptr<CalDavCollection> cal = std::make_unique<CalDavCollection>(*http, url);
    const auto serverFailed = [&](const std::string& what) {
        env.err("tabrino-cli: the calendar server: " +
                (what.find("HTTP 401") != std::string::npos
                     ? std::string("the server refused the user name or password")
                     : what));
        return kCliServer;
    };
    // One sync of a table at a time (the window's and one typed here): two
    // at once would each record what the other did not know of.
    std::unique_ptr<File> syncLock;
    if (!o.dryRun) {
        const std::string lockPath = tablePath + ".sync-lock";
        syncLock = env.fs->OpenExisting(lockPath);
        if (!syncLock) syncLock = env.fs->CreateNew(lockPath);
        if (!syncLock) syncLock = env.fs->OpenExisting(lockPath);  // made meanwhile
        const LockResult locked = syncLock ? syncLock->Lock(true) : LockResult::kUnsupported;
        if (locked == LockResult::kBusy) {
            env.err("tabrino-cli: another sync of this table is under way; nothing was done");
            return kCliTable;
        }
        if (locked != LockResult::kLocked) {
            env.err("tabrino-cli: the sync's lock beside the table could not be taken");
            return kCliTable;
        }
    }
    sync::StateStore store(*env.fs, tablePath);
    sync::State state;
    sync::Collection known;
    if (!store.Load(state, known)) {
        env.err("tabrino-cli: the state of the last sync beside the table could not be read");
        return kCliTable;
    }
    // The address may be the server's (or the user's) rather than a
    // calendar's: the calendars are looked up there, and one is taken when
    // there is one.
    std::map<std::string, std::string> etags;
    std::string token;
    bool isCalendar = false;
    if (!ListServer(*cal, state, known, etags, token, isCalendar, why)) return serverFailed(why);
    if (!isCalendar) {
        std::vector<std::pair<std::string, std::string>> calendars;
        if (!cal->Discover(calendars, why)) return serverFailed(why);
        if (calendars.size() != 1) {
            env.err("tabrino-cli: " + url +
                    (calendars.empty() ? " has no calendar"
                                       : " has several calendars; name one with --url:"));
            for (const auto& [address, name] : calendars) {
                env.err("  " + address + (name.empty() ? "" : "  (" + name + ")"));
            }
            return kCliUsage;
        }
        url = calendars[0].first;
        if (!sync::UrlAllowed(url, o.insecure, why)) return Usage(env, why);
        cal = std::make_unique<CalDavCollection>(*http, url);
        if (!ListServer(*cal, state, known, etags, token, isCalendar, why)) {
            return serverFailed(why);
        }
    }
    // A state of another calendar says nothing of this one: what is here
    // and there is compared afresh (nothing is taken for deleted).
    if (!known.url.empty() && !SameCalendar(known.url, cal->url())) {
        state.clear();
        known = sync::Collection();
    }
    known.url = cal->url();
    // The token moves on only with a sync that finished: until then the
    // state is saved with the one it was read from.
    const std::string startToken = known.token;

    ScheduleTable table(*env.fs);
    if (const int r = OpenTable(o, env, o.dryRun ? Access::kRead : Access::kCreate, table)) {
        return r;
    }
    Counts counts;
    bool failed = false;
    std::string failure;
    // Asked to stop (the window is closing): at the next request, with what
    // was done recorded.
    bool stopped = false;
    const auto stopping = [&] {
        stopped = stopped || (env.stopRequested && env.stopRequested());
        if (stopped && !failed) {
            failed = true;
            failure = "the sync was stopped; the next one finishes it";
        }
        return stopped;
    };
    // A write that meets a change made meanwhile (412) is never forced: the
    // server is read again and compared again, a few times at most.
    for (int round = 0;; ++round) {
        counts.retry = 0;
        std::vector<sync::Remote> remote;
        if (!ReadServer(*cal, etags, state, known, env, remote, why)) return serverFailed(why);
        table.GoToFirstRecord();
        const std::vector<Schedule> local = table.Records();
        const std::vector<sync::Action> plan = sync::Plan(local, state, remote);
        if (o.dryRun) {
            for (const sync::Action& a : plan) {
                if (a.step == sync::Step::kRecord || a.step == sync::Step::kForget) continue;
                env.out(std::string("would ") + StepWord(a.step) + ": " +
                        (a.schedule.name.empty() ? a.href : a.schedule.name) +
                        (a.why.empty() ? "" : " (" + a.why + ")"));
            }
            env.out("nothing was changed (--dry-run)");
            return kCliDone;
        }
        // The events left alone are told once, until they change.
        std::map<std::string, sync::LeftAlone> leftAlone;
        for (const sync::Action& a : plan) {
            if (a.step != sync::Step::kLeaveAlone) continue;
            const auto before = known.leftAlone.find(a.href);
            if (before == known.leftAlone.end() || before->second.etag != a.etag) {
                ++counts.leftAlone;
                env.out("left alone on the server: " + a.href + ": " + a.why);
            }
            leftAlone[a.href] = {a.etag, a.uid, a.why};
        }
        known.leftAlone = leftAlone;

        // Here first, in one change of the table: what the server gave, and
        // the copies of schedules changed on both sides.
        std::vector<std::pair<std::string, Schedule>> copied;  // original uid, copy
        const bool changesHere = std::any_of(plan.begin(), plan.end(), [](const sync::Action& a) {
            return a.step == sync::Step::kTake || a.step == sync::Step::kChangeHere ||
                   a.step == sync::Step::kKeepCopy;
        });
        if (changesHere) {
            const bool ok = table.MergeRecords([&](const std::vector<Schedule>& current) {
                ScheduleTable::Merge m;
                copied.clear();
                for (const sync::Action& a : plan) {
                    if (a.step == sync::Step::kTake || a.step == sync::Step::kChangeHere) {
                        std::size_t place = current.size();
                        for (std::size_t i = 0; i < current.size(); ++i) {
                            if (current[i].uid == a.uid) place = i;
                        }
                        if (place < current.size()) {
                            m.replace.push_back({place, a.schedule});
                        } else {
                            m.add.push_back(a.schedule);
                        }
                    } else if (a.step == sync::Step::kKeepCopy) {
                        Schedule copy = a.schedule;
                        copy.uid = NewScheduleUid();
                        copied.push_back({a.uid, copy});
                        m.add.push_back(copy);
                    }
                }
                return m;
            });
            if (!ok) return NotChanged(env, table, "the table did not take the server's schedules");
            for (const sync::Action& a : plan) {
                if (a.step == sync::Step::kTake || a.step == sync::Step::kChangeHere) {
                    state[a.uid] = {a.href, a.etag, sync::Digest(a.schedule)};
                    ++counts.received;
                }
            }
            counts.conflicts += static_cast<int>(copied.size());
            // Changed on both sides: the server's taken, this one kept.
            for (const auto& [uid, copy] : copied) {
                env.out("changed on both sides, kept as a schedule of its own: " + copy.name +
                        "\t" + copy.time);
            }
        }
        sync::Collection saving = known;
        saving.token = startToken;
        for (const sync::Action& a : plan) {
            if (a.step == sync::Step::kDeleteHere) {
                const Schedule& s = a.schedule;
                if (!table.Remove(s.name, s.time)) {
                    store.Save(state, saving);
                    return NotChanged(env, table, "a schedule the server deleted was not removed");
                }
                state.erase(a.uid);
                ++counts.deletedHere;
            } else if (a.step == sync::Step::kRecord) {
                state[a.uid] = {a.href, a.etag, sync::Digest(a.schedule)};
            } else if (a.step == sync::Step::kForget) {
                state.erase(a.uid);
            }
        }
        if (!store.Save(state, saving)) {
            env.err("tabrino-cli: the state of the sync could not be written beside the table");
            return kCliTable;
        }

        // Then the server, each write conditional on what was read.
        const DateTime stamp = env.nowUtc();
        const auto send = [&](const std::string& uid, const Schedule& s, const std::string& href,
                              const std::string& ifMatch) {
            const std::string path = href.find('/') == std::string::npos ? cal->PathOf(href) : href;
            const std::string text = ical::WriteCalendar({EventOf(s, uid)}, stamp);
            std::string etag, error;
            const long status = cal->Put(path, text, ifMatch, etag, error);
            if (status == 412) {
                ++counts.retry;
            } else if (status / 100 == 2) {
                state[uid] = {path, etag, sync::Digest(s)};
                ++counts.sent;
            } else {
                failed = true;
                failure = status == 0 ? error : "HTTP " + std::to_string(status) + " for a write";
            }
        };
        for (const sync::Action& a : plan) {
            if (failed || stopping()) break;
            if (a.step == sync::Step::kSend) {
                send(a.uid, a.schedule, a.href, "");
            } else if (a.step == sync::Step::kChangeThere) {
                send(a.uid, a.schedule, a.href, a.etag);
            } else if (a.step == sync::Step::kDeleteThere) {
                std::string error;
                const long status = cal->Delete(a.href, a.etag, error);
                if (status == 412) {
                    ++counts.retry;
                } else if (status / 100 == 2 || status == 404) {
                    state.erase(a.uid);
                    ++counts.deletedThere;
                } else {
                    failed = true;
                    failure =
                        status == 0 ? error : "HTTP " + std::to_string(status) + " for a delete";
                }
            }
        }
        for (const auto& [uid, copy] : copied) {
            if (failed || stopping()) break;
            send(copy.uid, copy, sync::ResourceName(copy.uid), "");
        }
        if (failed || counts.retry == 0 || round == 2) break;
        // Saved before looking again, so that what was written is known
        // even if the next look fails.
        if (!store.Save(state, saving)) {
            env.err("tabrino-cli: the state of the sync could not be written beside the table");
            return kCliTable;
        }
        known.token = token;
        if (!ListServer(*cal, state, known, etags, token, isCalendar, why)) {
            return serverFailed(why);
        }
    }
    // A server that gives no ETag for a write is asked for it.
    bool missing = false;
    for (const auto& [uid, s] : state) missing = missing || s.etag.empty();
    if (missing) {
        std::string error;
        bool offers = false;
        if (cal->List(etags, isCalendar, offers, error)) {
            for (auto& [uid, s] : state) {
                const auto it = etags.find(s.href);
                if (s.etag.empty() && it != etags.end()) s.etag = it->second;
            }
        }
    }
    if (!failed) known.token = token;
    const bool saved = store.Save(state, known);
    env.out(std::to_string(counts.sent) + " sent, " + std::to_string(counts.received) +
            " received, " + std::to_string(counts.deletedHere) + " deleted here, " +
            std::to_string(counts.deletedThere) + " deleted there, " +
            std::to_string(counts.conflicts) + " conflicts kept, " +
            std::to_string(counts.leftAlone) + " left alone" +
            (counts.retry > 0 ? ", " + std::to_string(counts.retry) +
                                    " changed by another meanwhile (the next sync takes them)"
                              : ""));
    if (stopped) {
        env.err("tabrino-cli: " + failure);
        return kCliServer;
    }
    if (failed) return serverFailed(failure);
    if (!saved) {
        env.err("tabrino-cli: the state of the sync could not be written beside the table");
        return kCliTable;
    }
    iniText.clear();
    if (env.fs->Exists(settingsPath)) env.readFile(settingsPath, iniText);
    env.writeFile(settingsPath, WithSyncSettings(iniText, {url, user}));
    if (typed && env.keepSyncPassword) env.keepSyncPassword(target, login.password);
    return kCliDone;
}

}  // namespace tabrino
