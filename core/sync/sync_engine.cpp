#include "sync_engine.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "caldav.h"
#include "deletions.h"
#include "event_edit.h"
#include "ical.h"
#include "ical_lines.h"
#include "import_plan.h"
#include "recurrence.h"
#include "schedule_event.h"
#include "sync_state.h"
#include "table_error_words.h"
#include "text_codec.h"

namespace tabrino {
namespace sync {
namespace {

// The event's dismissal, when there is one, as a local moment.
bool AcknowledgedLocally(const std::vector<ical::ImportEvent>& events, const Environment& env,
                         DateTime& local, std::string& utcValue) {
    for (const ical::ImportEvent& e : events) {
        if (e.hasRecurrenceId || !e.hasAcknowledged) continue;
        utcValue = ical::DateTimeValue(e.acknowledged) + "Z";
        return env.utcToLocal(e.acknowledged, local);
    }
    return false;
}

// Whether the server's event still reminds: not when it was cancelled, its
// one reminder dismissed, or its one time over; a series dismissed up to a
// moment is moved on past it by the plan.
void Silence(const std::vector<ical::ImportEvent>& events, const std::vector<ical::TimeZone>& zones,
             const Environment& env, const ImportPlan& plan, Remote& r) {
    const std::string uid = r.schedule.uid;
    const bool cancelled = std::any_of(events.begin(), events.end(), [](const auto& e) {
        return !e.hasRecurrenceId && e.cancelled;
    });
    if (cancelled) {
        r.keepable = true;
        r.silenced = "cancelled";
        return;
    }
    DateTime acked;
    std::string ackValue;
    const bool hasAck = AcknowledgedLocally(events, env, acked, ackValue);
    // The moment it reminds at, even when that is past.
    const ImportPlan whenever = plan.schedules.empty()
                                    ? PlanImport(events, EarliestDateTime(), env.utcToLocal,
                                                 ScheduleTable::kNameWidth, zones)
                                    : plan;
    if (whenever.schedules.size() != 1) {
        r.why = "it is over, cancelled or done";
        return;
    }
    const PlannedSchedule& p = whenever.schedules[0];
    r.keepable = true;
    r.schedule = Schedule(p.name, TimeTextAt(p.at), p.rule, uid);
    r.schedule.zone = p.zone;
    // A series snoozed since its last dismissal reminds at the snooze too.
    for (const ical::ImportEvent& e : events) {
        DateTime at;
        if (!p.rule.empty() && !e.hasRecurrenceId && e.hasSnooze &&
            (!e.hasAcknowledged || e.acknowledged < e.snooze) && env.utcToLocal(e.snooze, at)) {
            r.snoozed = TimeTextAt(at);
        }
    }
    if (hasAck && !p.rule.empty()) {
        r.ackedUntil = acked;
        // Its occurrences up to the dismissal are done: due at the next.
        DateTime next = p.at;
        if (!(acked < next)) {
            if (!recurrence::NextStoredOccurrence(p.rule, p.zone, acked, false, env.utcToLocal,
                                                  next)) {
                r.silenced = ackValue;
            }
            r.schedule.time = TimeTextAt(next);
        }
    } else if (hasAck && !(acked < p.at)) {
        r.silenced = ackValue;
    } else if (plan.schedules.empty()) {
        r.silenced = "over";
    }
}

// The occurrences of a series that other programs moved or cancelled
// (events of its UID with a RECURRENCE-ID in the same resource) folded
// into the series itself: each replaced occurrence excluded, each moved one
// an extra date at its own time. The table keeps one schedule a resource,
// and so a moved occurrence reminds at its new time and a cancelled one
// not at all. False with why when they cannot be folded.
bool FoldOverrides(std::vector<ical::ImportEvent>& events, std::string& why) {
    const auto master = std::find_if(events.begin(), events.end(),
                                     [](const auto& e) { return !e.hasRecurrenceId; });
    const bool any =
        std::any_of(events.begin(), events.end(), [](const auto& e) { return e.hasRecurrenceId; });
    if (!any) return true;
    if (master == events.end() || (master->rrule.empty() && master->rdates.empty())) {
        why = "it holds moved occurrences without their series";
        return false;
    }
    ical::ImportEvent series = *master;
    for (const ical::ImportEvent& e : events) {
        if (!e.hasRecurrenceId) continue;
        if (e.uid != series.uid) {
            why = "it holds events of several UIDs";
            return false;
        }
        if (e.thisAndFuture) {
            why =
                "it changes an occurrence and all later ones (RANGE=THISANDFUTURE), which "
                "this program does not follow";
            return false;
        }
        series.exdates.push_back(e.recurrenceId);
        if (!e.cancelled && e.hasStart) series.rdates.push_back({e.start, e.kind, e.startTzid});
    }
    events.assign(1, series);
    return true;
}

// A series read back in this computer's own zone (as this program writes
// its schedules) is on this computer's clock, as the table keeps it.
void OnComputerClock(const SeriesZone* computer, Schedule& s) {
    SeriesZone z;
    if (computer && !s.zone.empty() && ParseSeriesZone(s.zone, z) && z.name == computer->name &&
        FormatZoneRule(z.rule) == FormatZoneRule(computer->rule)) {
        s.zone.clear();
    }
}

// What the server holds at one resource, as this program can keep it;
// its event's own summary (UTF-8, whole) in *summary when asked.
Remote RemoteOf(const std::string& href, const std::string& etag, const std::string& text,
                const Environment& env, const SeriesZone* computer,
                std::string* summary = nullptr) {
    Remote r;
    r.href = href;
    r.etag = etag;
    std::vector<ical::ImportEvent> events;
    std::vector<ical::TimeZone> zones;
    std::string error;
    if (!ical::ReadCalendar(text, events, error, &zones)) {
        r.keepable = false;
        r.why = "it is not iCalendar: " + error;
        return r;
    }
    bool summarised = false;
    for (const ical::ImportEvent& e : events) {
        if (e.hasRecurrenceId) continue;
        if (!e.uid.empty()) r.schedule.uid = e.uid;
        if (summary && !summarised) *summary = e.summary;
        summarised = true;
    }
    r.keepable = false;
    const bool folded = FoldOverrides(events, error);
    const ImportPlan plan =
        PlanImport(events, env.now(), env.utcToLocal, ScheduleTable::kNameWidth, zones);
    if (r.schedule.uid.empty()) {
        r.why = "its event has no UID";
    } else if (!folded) {
        r.why = error;
    } else if (!plan.refused.empty()) {
        r.why = plan.refused[0];
    } else if (plan.schedules.size() > 1) {
        r.why = "it has moved occurrences of its own, which a sync does not follow";
    } else {
        Silence(events, zones, env, plan, r);
        OnComputerClock(computer, r.schedule);
    }
    return r;
}

// One sync, step by step; each step gives false once the result says why.
class Engine {
public:
    Engine(const Request& request, const Environment& env)
        : request_(request), env_(env), store_(*env.fs, env.tablePath) {
        result_.dryRun = request.dryRun;
        zoned_ = env.computerZone && env.computerZone(computer_);
    }

    Result Run();

private:
    bool Fail(Failure kind, const std::string& detail) {
        result_.failure = kind;
        result_.detail = detail;
        return false;
    }
    // A request's failure: a refused login and other statuses told apart.
    bool ServerFailed(const std::string& why);
    bool TableFailed(const std::string& what) {
        return Fail(Failure::kTable, what + ": " + TableErrorText(table_.LastError()));
    }
    bool Lock();
    bool LoadState();
    bool List();
    bool ListChanges(bool& done);
    bool FindCalendar();
    bool Read(std::vector<Remote>& remote);
    bool Stopping();
    void Plan(const std::vector<Action>& plan);
    void NoteLeftAlone(const std::vector<Action>& plan);
    bool ChangeHere(const std::vector<Action>& plan);
    bool RecordHere(const std::vector<Action>& plan);
    bool SaveState(const Collection& collection);
    void Write(const std::string& uid, const Schedule& s, const std::string& href,
               const std::string& ifMatch);
    void Delete(const Action& a);
    void Acknowledge(const Action& a);
    void ChangeThere(const Action& a);
    bool SeriesChange(const std::string& text, const Schedule& there, const Schedule& here,
                      ical::EventChange& c, std::string& why) const;
    void Put(const std::string& uid, const Schedule& s, const std::string& path,
             const std::string& text, const std::string& ifMatch);
    bool Done(long status, const std::string& error, const char* what);
    bool FetchOne(const Action& a, std::string& text);
    bool SafeOver(const Action& a);
    void WriteThere(const std::vector<Action>& plan);
    void ForgetDeletions();
    void AskMissingEtags();
    void TokenAfterWrites();
    bool Round(bool& again);

    const Request& request_;
    const Environment& env_;
    Result result_;
    std::unique_ptr<File> lock_;
    StateStore store_;
    State state_;
    Collection known_;
    std::unique_ptr<CalDavCollection> cal_;
    std::map<std::string, std::string> etags_;  // path -> ETag, as listed
    std::string token_;                         // the one to keep after this sync
    std::string startToken_;
    bool isCalendar_ = true;
    ScheduleTable table_;
    std::vector<std::pair<std::string, Schedule>> copied_;  // original uid, copy
    bool writeFailed_ = false;
    HereNotes notes_;  // what the user did here, as noted beside the table
    // This computer's zone, which the events it writes carry, when it has
    // one.
    SeriesZone computer_;
    bool zoned_ = false;
    const SeriesZone* Computer() const { return zoned_ ? &computer_ : nullptr; }
    void Keep(const std::string& uid, Synced s);
};

// What the state keeps of uid from now on; a series' snooze stays as it was
// unless a step of its own changes it.
void Engine::Keep(const std::string& uid, Synced s) {
    Synced& kept = state_[uid];
    s.snoozed = kept.snoozed;
    kept = s;
}

// What the state keeps of a schedule as synced: a repeating one's time
// too, to tell when it has reminded here since.
Synced SyncedOf(const std::string& href, const std::string& etag, const Schedule& s,
                const std::string& silenced = std::string()) {
    return {href, etag, Digest(s), silenced, s.rule.empty() ? std::string() : s.time};
}

bool Engine::ServerFailed(const std::string& why) {
    if (why.find("HTTP 401") != std::string::npos) {
        result_.status = 401;
        return Fail(Failure::kLoginRefused, "the server refused the user name or password");
    }
    const std::size_t at = why.find("HTTP ");
    if (at != std::string::npos) {
        result_.status = std::atol(why.c_str() + at + 5);
        if (result_.status > 0) return Fail(Failure::kHttpStatus, why);
    }
    return Fail(Failure::kUnreachable, why);
}

// One sync of a table at a time (the window's and one typed in the
// companion): two at once would each record what the other did not know of.
bool Engine::Lock() {
    if (request_.dryRun) return true;
    const std::string path = env_.tablePath + ".sync-lock";
    lock_ = env_.fs->OpenExisting(path);
    if (!lock_) lock_ = env_.fs->CreateNew(path);
    if (!lock_) lock_ = env_.fs->OpenExisting(path);  // made meanwhile
    const LockResult locked = lock_ ? lock_->Lock(true) : LockResult::kUnsupported;
    if (locked == LockResult::kBusy) {
        return Fail(Failure::kAnotherSync,
                    "another sync of this table is under way; nothing was done");
    }
    if (locked != LockResult::kLocked) {
        return Fail(Failure::kTable, "the sync's lock beside the table could not be taken");
    }
    return true;
}

bool Engine::LoadState() {
    if (store_.Load(state_, known_)) return true;
    return Fail(Failure::kTable, "the state of the last sync beside the table could not be read");
}

// With the token of the last finished sync, only what changed since, laid
// over what that sync left (the schedules' resources and the events left
// alone); done is false when the server no longer offers that.
bool Engine::ListChanges(bool& done) {
    std::map<std::string, std::string> changed;
    std::vector<std::string> removed;
    std::string why;
    if (!cal_->Changes(known_.token, changed, removed, token_, done, why)) {
        return ServerFailed(why);
    }
    if (!done) return true;
    // Keyed by the path as this program knows it, compared decoded.
    std::map<std::string, std::string> keyOf;
    for (const auto& [uid, s] : state_) {
        etags_[s.href] = s.etag;
        keyOf[DecodedPath(s.href)] = s.href;
    }
    for (const auto& [href, l] : known_.leftAlone) {
        etags_[href] = l.etag;
        keyOf[DecodedPath(href)] = href;
    }
    const auto key = [&](const std::string& path) {
        const auto it = keyOf.find(DecodedPath(path));
        return it == keyOf.end() ? path : it->second;
    };
    for (const std::string& path : removed) etags_.erase(key(path));
    for (const auto& [path, etag] : changed) etags_[key(path)] = etag;
    return true;
}

// The collection's resources now (path -> ETag): what changed since the
// last finished sync where the server keeps a token, else the whole
// listing, with a token for next time where the server offers one.
bool Engine::List() {
    etags_.clear();
    token_.clear();
    isCalendar_ = true;
    if (!known_.token.empty() && SameCalendar(known_.url, cal_->url())) {
        bool done = false;
        if (!ListChanges(done)) return false;
        if (done) return true;
    }
    bool offers = false;
    std::string why;
    if (!cal_->List(etags_, isCalendar_, offers, why)) return ServerFailed(why);
    if (!isCalendar_ || !offers) return true;
    // The listing and its token in one answer: a change between two
    // answers would otherwise be missed for good.
    std::map<std::string, std::string> changed;
    std::vector<std::string> removed;
    bool offered = false;
    if (!cal_->Changes("", changed, removed, token_, offered, why)) return ServerFailed(why);
    if (offered) {
        etags_ = changed;
    } else {
        token_.clear();
    }
    return true;
}

// The address may be the server's (or the user's) rather than a
// calendar's: the calendars are looked up there, and one is taken when
// there is one.
bool Engine::FindCalendar() {
    std::string why;
    std::vector<std::pair<std::string, std::string>> calendars;
    if (!cal_->Discover(calendars, why)) return ServerFailed(why);
    if (calendars.size() != 1) {
        result_.calendars = calendars;
        return calendars.empty()
                   ? Fail(Failure::kNoCalendar, request_.url + " has no calendar")
                   : Fail(Failure::kSeveralCalendars,
                          request_.url + " has several calendars; name one with --url:");
    }
    if (!UrlAllowed(calendars[0].first, request_.insecure, why)) {
        return Fail(Failure::kInsecureAddress, why);
    }
    cal_ = std::make_unique<CalDavCollection>(*env_.http, calendars[0].first);
    return List();
}

// What the server holds as this program sees it; fetched only where the
// ETag is not the one of the last sync, or of an event left alone then.
bool Engine::Read(std::vector<Remote>& remote) {
    // Paths compared decoded, as servers escape them as they like.
    std::map<std::string, std::string> uidAt;
    for (const auto& [uid, s] : state_) uidAt[DecodedPath(s.href)] = uid;
    std::map<std::string, const LeftAlone*> leftAt;
    for (const auto& [href, l] : known_.leftAlone) leftAt[DecodedPath(href)] = &l;
    std::vector<std::string> changed;
    for (const auto& [path, etag] : etags_) {
        const auto synced = uidAt.find(DecodedPath(path));
        const auto left = leftAt.find(DecodedPath(path));
        Remote r;
        r.href = path;
        r.etag = etag;
        if (synced != uidAt.end() && !etag.empty() && state_.at(synced->second).etag == etag) {
            r.schedule.uid = synced->second;
            r.digest = state_.at(synced->second).digest;
            r.silenced = state_.at(synced->second).silenced;
            r.snoozed = state_.at(synced->second).snoozed;
            remote.push_back(r);
        } else if (left != leftAt.end() && !etag.empty() && left->second->etag == etag) {
            r.keepable = false;
            r.schedule.uid = left->second->uid;
            r.why = left->second->why;
            remote.push_back(r);
        } else {
            changed.push_back(path);
        }
    }
    std::map<std::string, std::pair<std::string, std::string>> fetched;
    std::string why;
    if (!changed.empty() && !cal_->Fetch(changed, fetched, why)) return ServerFailed(why);
    // Listed but not given by the fetch (left out of the answer, or answered
    // with an error of its own): nothing is known of it, so it is no
    // deletion. The sync stops before anything is changed, and the token
    // stays, so the next one asks again.
    for (const std::string& path : changed) {
        if (fetched.count(path) == 0) {
            return Fail(Failure::kUnreachable,
                        "the server listed " + path +
                            " but did not give it when asked for it; nothing was changed");
        }
    }
    for (const auto& [path, found] : fetched) {
        remote.push_back(RemoteOf(path, found.first, found.second, env_, Computer()));
    }
    return true;
}

// Asked to stop (the window is closing): at the next request, with what
// was done recorded.
bool Engine::Stopping() {
    if (result_.failure == Failure::kStopped) return true;
    if (!env_.stopRequested || !env_.stopRequested()) return false;
    if (result_.ok()) Fail(Failure::kStopped, "the sync was stopped; the next one finishes it");
    return true;
}

void Engine::Plan(const std::vector<Action>& plan) {
    for (const Action& a : plan) {
        if (a.step == Step::kRecord || a.step == Step::kForget) continue;
        result_.planned.push_back(
            {a.step, a.schedule.name.empty() ? a.href : a.schedule.name, a.why});
    }
}

// The events left alone are told once, until they change.
void Engine::NoteLeftAlone(const std::vector<Action>& plan) {
    std::map<std::string, LeftAlone> leftAlone;
    for (const Action& a : plan) {
        if (a.step != Step::kLeaveAlone) continue;
        const auto before = known_.leftAlone.find(a.href);
        if (before == known_.leftAlone.end() || before->second.etag != a.etag ||
            before->second.why != a.why) {
            ++result_.leftAlone;
            result_.leftAloneNotes.push_back({a.href, a.why});
        }
        leftAlone[a.href] = {a.etag, a.uid, a.why};
    }
    known_.leftAlone = leftAlone;
}

// Here first, in one change of the table: what the server gave, and the
// copies of schedules changed on both sides.
bool Engine::ChangeHere(const std::vector<Action>& plan) {
    copied_.clear();
    const bool any = std::any_of(plan.begin(), plan.end(), [](const Action& a) {
        return a.step == Step::kTake || a.step == Step::kChangeHere || a.step == Step::kKeepCopy ||
               a.step == Step::kSnoozeHere;
    });
    if (!any) return true;
    const bool ok = table_.MergeRecords([&](const std::vector<Schedule>& current) {
        ScheduleTable::Merge m;
        copied_.clear();
        for (const Action& a : plan) {
            if (a.step == Step::kTake || a.step == Step::kChangeHere ||
                a.step == Step::kSnoozeHere) {
                const std::string& uid = a.schedule.uid;
                const auto at = std::find_if(current.begin(), current.end(),
                                             [&](const Schedule& s) { return s.uid == uid; });
                if (at != current.end()) {
                    m.replace.push_back(
                        {static_cast<std::size_t>(at - current.begin()), a.schedule});
                } else {
                    m.add.push_back(a.schedule);
                }
            } else if (a.step == Step::kKeepCopy) {
                Schedule copy = a.schedule;
                copy.uid = NewScheduleUid();
                copied_.push_back({a.uid, copy});
                m.add.push_back(copy);
            }
        }
        return m;
    });
    if (!ok) return TableFailed("the table did not take the server's schedules");
    for (const Action& a : plan) {
        if (a.step == Step::kTake || a.step == Step::kChangeHere) {
            Keep(a.uid, SyncedOf(a.href, a.etag, a.schedule));
            ++result_.received;
        } else if (a.step == Step::kSnoozeHere) {
            state_[a.uid].snoozed = a.schedule.time;
            ++result_.received;
        }
    }
    result_.conflicts += static_cast<int>(copied_.size());
    for (const auto& [uid, copy] : copied_) result_.copies.push_back({copy.name, copy.time});
    return true;
}

bool Engine::SaveState(const Collection& collection) {
    if (store_.Save(state_, collection)) return true;
    return Fail(Failure::kTable, "the state of the sync could not be written beside the table");
}

// Deletions from the server (by UID: two schedules of one name and time
// are two schedules) and what only the state needs to know.
bool Engine::RecordHere(const std::vector<Action>& plan) {
    // The token moves on only with a sync that finished: until then the
    // state is saved with the one it was read from.
    Collection saving = known_;
    saving.token = startToken_;
    for (const Action& a : plan) {
        if (a.step == Step::kDeleteHere || a.step == Step::kSilenceHere) {
            Schedule key = a.schedule;
            key.uid = a.uid;
            if (table_.RemoveSchedule(key) == ChangeOutcome::kFailed) {
                store_.Save(state_, saving);
                return TableFailed("a schedule the server deleted was not removed");
            }
            // A silenced event stays on the server, and the state knows it
            // for one that does not remind.
            if (a.step == Step::kSilenceHere) {
                Keep(a.uid, SyncedOf(a.href, a.etag, a.schedule, a.silenced));
            } else {
                state_.erase(a.uid);
            }
            ++result_.deletedHere;
        } else if (a.step == Step::kSnoozeGone) {
            if (table_.RemoveSchedule(a.schedule) == ChangeOutcome::kFailed) {
                store_.Save(state_, saving);
                return TableFailed("a snooze dismissed on the server was not removed");
            }
            state_[a.uid].snoozed.clear();
            if (!a.schedule.name.empty()) ++result_.deletedHere;
        } else if (a.step == Step::kRecord) {
            Keep(a.uid, SyncedOf(a.href, a.etag, a.schedule, a.silenced));
        } else if (a.step == Step::kForget) {
            state_.erase(a.uid);
        }
    }
    return SaveState(saving);
}

// A write that meets a change made meanwhile (412) is never forced: the
// round is counted, and the server read again.
void Engine::Write(const std::string& uid, const Schedule& s, const std::string& href,
                   const std::string& ifMatch) {
    const std::string path = href.find('/') == std::string::npos ? cal_->PathOf(href) : href;
    Put(uid, s, path,
        ical::WriteCalendar({EventOf(s, uid, Computer(), env_.utcToLocal)}, env_.nowUtc()),
        ifMatch);
}

// text written at path (created when ifMatch is empty, else only over that
// ETag); the state then holds s as synced there.
void Engine::Put(const std::string& uid, const Schedule& s, const std::string& path,
                 const std::string& text, const std::string& ifMatch) {
    std::string etag, error;
    if (Done(cal_->Put(path, text, ifMatch, etag, error), error, "a write")) {
        Keep(uid, SyncedOf(path, etag, s));
        ++result_.sent;
    }
}

// Whether a write or delete went through: one that met a change made
// meanwhile (412) is counted to be read again, and any other refusal, or no
// answer, ends the writing.
bool Engine::Done(long status, const std::string& error, const char* what) {
    if (status / 100 == 2) return true;
    if (status == 412) {
        ++result_.retry;
        return false;
    }
    writeFailed_ = true;
    ServerFailed(status == 0 ? error : "HTTP " + std::to_string(status) + " for " + what);
    return false;
}

void Engine::Delete(const Action& a) {
    std::string error;
    const long status = cal_->Delete(a.href, a.etag, error);
    if (status == 404 || Done(status, error, "a delete")) {
        state_.erase(a.uid);
        ++result_.deletedThere;
    }
}

// The server's text of the action's resource, as it was listed; false
// when it cannot be had (the sync failed) or changed meanwhile (counted to
// be read again).
bool Engine::FetchOne(const Action& a, std::string& text) {
    std::map<std::string, std::pair<std::string, std::string>> fetched;
    std::string error;
    if (!cal_->Fetch({a.href}, fetched, error)) {
        writeFailed_ = true;
        ServerFailed(error);
        return false;
    }
    const auto found = fetched.find(a.href);
    if (found == fetched.end() || found->second.first != a.etag) {
        ++result_.retry;
        return false;
    }
    text = found->second.second;
    return true;
}

// A schedule that reminded here: the server's event as it stands now, with
// its alarms dismissed at this moment and nothing else changed. Snoozed
// here, the event also gets a snooze alarm at the snoozed time; every other
// computer reminds then too.
void Engine::Acknowledge(const Action& a) {
    std::string original, etag, error;
    if (!FetchOne(a, original)) return;
    const DateTime now = env_.nowUtc();
    const bool snooze = a.step == Step::kSnoozeThere;
    // The snoozed time text is local: it goes to UTC by the clock's present
    // offset (a snooze is minutes or a day away).
    const std::int64_t offset = env_.now().Seconds() - now.Seconds();
    const std::string text =
        snooze ? ical::WithSnooze(
                     original,
                     DateTime::FromSeconds(ParseTimeText(a.schedule.time).Seconds() - offset), now,
                     NewScheduleUid(), NewScheduleUid())
               : ical::WithAcknowledged(original, now);
    if (!Done(cal_->Put(a.href, text, a.etag, etag, error), error, "a write")) return;
    // A series moves on here and still reminds; a one-time schedule is done,
    // its event kept dismissed. (The table as this sync last looked at it.)
    const std::vector<Schedule>& here = table_.Records();
    const auto kept =
        std::find_if(here.begin(), here.end(), [&](const Schedule& s) { return s.uid == a.uid; });
    if (kept != here.end()) {
        Keep(a.uid, SyncedOf(a.href, etag, *kept));
        // A series' snooze is its snoozed occurrence's time; one due by now
        // is dismissed with it.
        std::string& snoozed = state_[a.uid].snoozed;
        if (snooze && a.schedule.uid != a.uid) {
            snoozed = a.schedule.time;
        } else if (!snoozed.empty() && !(env_.now() < ParseTimeText(snoozed))) {
            snoozed.clear();
        }
    } else {
        Synced& s = state_[a.uid];
        s.etag = etag;
        s.silenced = ical::DateTimeValue(now) + "Z";
    }
    ++(snooze ? result_.sent : result_.acknowledged);
}

// A change made here goes into the server's own text of its event: its
// summary, its times moved by as much as the reminder moved, a new repeat,
// and nothing else of what other programs wrote there.
void Engine::ChangeThere(const Action& a) {
    std::string text;
    if (!FetchOne(a, text)) return;
    std::string summary;
    const Remote there = RemoteOf(a.href, a.etag, text, env_, Computer(), &summary);
    if (!there.keepable) return Write(a.uid, a.schedule, a.href, a.etag);
    ical::EventChange c;
    c.rename = there.schedule.name != a.schedule.name;
    c.oldSummary = summary;
    c.newSummary = TableToUtf8OrQuestionMarks(a.schedule.name);
    c.timeText = TableToUtf8OrQuestionMarks(a.schedule.time);
    c.stampUtc = env_.nowUtc();
    std::string edited, why;
    const bool series = !a.schedule.rule.empty() || !there.schedule.rule.empty();
    if (!series) {
        c.shift =
            ParseTimeText(a.schedule.time).Seconds() - ParseTimeText(there.schedule.time).Seconds();
    }
    if ((series && !SeriesChange(text, there.schedule, a.schedule, c, why)) ||
        !ical::WithChange(text, c, edited, why)) {
        // Said once; the server keeps its version.
        result_.leftAloneNotes.push_back(
            {a.href, "the change made here to " + a.schedule.name + " is not sent: " + why});
        ++result_.leftAlone;
        Keep(a.uid, SyncedOf(a.href, a.etag, a.schedule));
        return;
    }
    Put(a.uid, a.schedule, a.href, edited, a.etag);
}

namespace {

// A schedule's times as a series: its own, or its one time.
bool SeriesOf(const Schedule& s, recurrence::Series& out) {
    std::string error;
    if (!s.rule.empty()) return recurrence::ParseSeries(s.rule, out, error);
    out = recurrence::Series();
    out.start = ParseTimeText(s.time);
    return !(out.start == EarliestDateTime());
}

recurrence::Series MovedBy(recurrence::Series s, std::int64_t seconds) {
    const auto moved = [seconds](DateTime& t) { t = DateTime::FromSeconds(t.Seconds() + seconds); };
    moved(s.start);
    for (DateTime& t : s.exdates) moved(t);
    for (DateTime& t : s.rdates) moved(t);
    if (s.hasRule && s.rule.hasUntil) moved(s.rule.until);
    return s;
}

}  // namespace

// What a change of a repeating schedule (or of one that starts or stops
// repeating) makes of its event, on the event's own clock: the whole
// series moved by a new time of day, or a new repeat from the new start.
// False with why when the event's clock is not the one the table counts
// the series on.
bool Engine::SeriesChange(const std::string& text, const Schedule& there, const Schedule& here,
                          ical::EventChange& c, std::string& why) const {
    std::vector<ical::ImportEvent> events;
    std::vector<ical::TimeZone> zones;
    if (!ical::ReadCalendar(text, events, why, &zones)) return false;
    const auto master = std::find_if(events.begin(), events.end(),
                                     [](const auto& e) { return !e.hasRecurrenceId; });
    if (master == events.end() || !master->hasStart) {
        why = "it has no event or to-do of its own";
        return false;
    }
    // The table's clock for the series: its zone, else this computer's.
    SeriesZone zone;
    const bool named = !here.zone.empty() && ParseSeriesZone(here.zone, zone);
    if (!named && zoned_) zone = computer_;
    const bool sameClock = here.zone == there.zone &&
                           (master->kind == ical::TimeKind::kZoned
                                ? master->startTzid == zone.name && (named || zoned_)
                            : master->kind == ical::TimeKind::kUtc ? named && zone.name == "UTC"
                                                                   : !named);
    recurrence::Series h, t;
    if (!sameClock || !SeriesOf(here, h) || !SeriesOf(there, t)) {
        why = "its event is written on another clock than the one its series is counted on here";
        return false;
    }
    c.shift = h.start.Seconds() - t.start.Seconds();
    if (!here.rule.empty() && !there.rule.empty() &&
        recurrence::FormatSeries(h) == recurrence::FormatSeries(MovedBy(t, c.shift))) {
        c.series = true;
        return true;
    }
    // A new repeat. The table's times are the reminder's: the event's are
    // as far before them as its first reminder is before its start.
    const std::int64_t alarm = t.start.Seconds() - master->start.Seconds();
    const bool date = master->kind == ical::TimeKind::kDate;
    const bool utc = master->kind != ical::TimeKind::kFloating && !date;
    c.newRule = true;
    if (here.rule.empty()) return true;
    if (h.hasRule) {
        recurrence::Rule r = h.rule;
        if (r.hasUntil && date) {
            why = "a whole-day series' new end is not written in place";
            return false;
        }
        if (r.hasUntil) r.until = DateTime::FromSeconds(r.until.Seconds() - alarm);
        c.rrule = RuleText(r, utc ? &zone : nullptr);
    }
    const std::string param = master->kind == ical::TimeKind::kZoned ? ";TZID=" + zone.name
                              : date                                 ? ";VALUE=DATE"
                                                                     : "";
    const std::string mark = master->kind == ical::TimeKind::kUtc ? "Z" : "";
    auto dates = [&](const char* name, const std::vector<DateTime>& v) {
        if (v.empty()) return;
        std::string line = name + param + ":";
        for (std::size_t i = 0; i < v.size(); ++i) {
            const std::string value =
                ical::DateTimeValue(DateTime::FromSeconds(v[i].Seconds() - alarm));
            line += (i ? "," : "") + (date ? value.substr(0, 8) : value + mark);
        }
        c.dates.push_back(line);
    };
    dates("EXDATE", h.exdates);
    dates("RDATE", h.rdates);
    return true;
}

// The deletions the user made here that this sync carried out, or that no
// longer mean anything (never synced, in the table again, or kept on the
// server because it was changed there meanwhile), come off the list; those
// still to do stay.
void Engine::ForgetDeletions() {
    if (request_.dryRun) return;
    table_.GoToFirstRecord();
    std::map<std::string, const Schedule*> inTable;
    for (const Schedule& s : table_.Records()) inTable[s.uid] = &s;
    std::set<std::string> deleted, snoozed;
    for (const std::string& uid : notes_.deleted) {
        const auto s = state_.find(uid);
        if (s == state_.end() || !s->second.silenced.empty() || inTable.count(uid) != 0) {
            deleted.insert(uid);
        }
    }
    // A snooze is done once its event has it, or once the schedule is gone
    // or at another time.
    for (const auto& [uid, time] : notes_.snoozed) {
        const auto here = inTable.find(uid);
        const auto s = state_.find(uid);
        if (here == inTable.end() || here->second->time != time ||
            (s != state_.end() && s->second.digest == Digest(*here->second))) {
            snoozed.insert(uid);
        }
    }
    ForgetDeletedHere(*env_.fs, env_.tablePath, deleted);
    ForgetSnoozedHere(*env_.fs, env_.tablePath, snoozed);
}

// A write over the server's resource is made only on the ETag it was read
// with; a weak one (W/) or none cannot hold it back from another's change,
// so such a write is not made, and the sync says so rather than trying
// again and again.
bool Engine::SafeOver(const Action& a) {
    const bool over = a.step == Step::kChangeThere || a.step == Step::kDeleteThere ||
                      a.step == Step::kAcknowledge || a.step == Step::kSnoozeThere;
    if (!over || (!a.etag.empty() && a.etag.rfind("W/", 0) != 0)) return true;
    writeFailed_ = true;
    Fail(Failure::kUnreachable, "the server gives " +
                                    std::string(a.etag.empty() ? "no ETag" : "only a weak ETag") +
                                    " for " + a.href +
                                    ", so it cannot be changed without the risk of writing over "
                                    "another change; nothing was written over it");
    return false;
}

// Then the server, each write conditional on what was read.
void Engine::WriteThere(const std::vector<Action>& plan) {
    for (const Action& a : plan) {
        if (writeFailed_ || Stopping() || !SafeOver(a)) return;
        if (a.step == Step::kSend) {
            Write(a.uid, a.schedule, a.href, "");
        } else if (a.step == Step::kChangeThere) {
            ChangeThere(a);
        } else if (a.step == Step::kDeleteThere) {
            Delete(a);
        } else if (a.step == Step::kAcknowledge || a.step == Step::kSnoozeThere) {
            Acknowledge(a);
        }
    }
    for (const auto& [uid, copy] : copied_) {
        if (writeFailed_ || Stopping()) return;
        Write(copy.uid, copy, ResourceName(copy.uid), "");
    }
}

// A server that gives no ETag for a write is asked for it.
void Engine::AskMissingEtags() {
    const bool missing = std::any_of(state_.begin(), state_.end(),
                                     [](const auto& s) { return s.second.etag.empty(); });
    if (!missing) return;
    std::string error;
    bool offers = false;
    if (!cal_->List(etags_, isCalendar_, offers, error)) return;
    for (auto& [uid, s] : state_) {
        const auto it = etags_.find(s.href);
        if (s.etag.empty() && it != etags_.end()) s.etag = it->second;
    }
}

// The token read before this sync's own writes would have the next sync ask
// for what changed since then. A server whose token stands for its content
// (xandikos) gives that same token again once the content is back where it
// was, as when a phone deletes what was just sent: the next sync would hear
// of no change and miss the deletion. So after writing, the token is asked
// for anew, and taken when all that changed since is what this sync wrote.
void Engine::TokenAfterWrites() {
    if (token_.empty() || result_.sent + result_.deletedThere + result_.acknowledged == 0) return;
    std::map<std::string, std::string> changed;
    std::vector<std::string> removed;
    std::string fresh, why;
    bool offered = false;
    if (!cal_->Changes(token_, changed, removed, fresh, offered, why) || !offered) return;
    std::map<std::string, std::string> etagAt;
    for (const auto& [uid, s] : state_) etagAt[DecodedPath(s.href)] = s.etag;
    for (const auto& [path, etag] : changed) {
        const auto it = etagAt.find(DecodedPath(path));
        if (it == etagAt.end() || it->second.empty() || it->second != etag) return;
    }
    for (const std::string& path : removed) {
        if (etagAt.count(DecodedPath(path)) != 0) return;
    }
    token_ = fresh;
}

// Read, compare, change here, write there; again is true when a write met
// a change made meanwhile and another round may take it.
bool Engine::Round(bool& again) {
    again = false;
    result_.retry = 0;
    std::vector<Remote> remote;
    if (!Read(remote)) return false;
    table_.GoToFirstRecord();
    const std::vector<Action> plan =
        sync::Plan(table_.Records(), state_, remote, request_.conflict, notes_);
    if (request_.dryRun) {
        Plan(plan);
        return true;
    }
    NoteLeftAlone(plan);
    if (!ChangeHere(plan) || !RecordHere(plan)) return false;
    WriteThere(plan);
    again = !writeFailed_ && result_.ok() && result_.retry > 0;
    return true;
}

Result Engine::Run() {
    std::string why;
    if (!UrlAllowed(request_.url, request_.insecure, why)) {
        Fail(Failure::kInsecureAddress, why);
        return result_;
    }
    cal_ = std::make_unique<CalDavCollection>(*env_.http, request_.url);
    if (!Lock() || !LoadState() || !List() || (!isCalendar_ && !FindCalendar())) return result_;
    // A state of another calendar says nothing of this one: what is here
    // and there is compared afresh (nothing is taken for deleted).
    if (!known_.url.empty() && !SameCalendar(known_.url, cal_->url())) {
        state_.clear();
        known_ = Collection();
    }
    known_.url = cal_->url();
    result_.url = cal_->url();
    startToken_ = known_.token;
    if (!env_.openTable(table_, request_.dryRun, why)) {
        Fail(Failure::kTable, why);
        return result_;
    }
    notes_.deleted = ReadDeletedHere(*env_.fs, env_.tablePath);
    notes_.snoozed = ReadSnoozedHere(*env_.fs, env_.tablePath);
    for (int round = 0;; ++round) {
        bool again = false;
        if (!Round(again)) return result_;
        if (request_.dryRun) return result_;
        if (!again || round == 2) break;
        // Saved before looking again, so that what was written is known
        // even if the next look fails.
        Collection saving = known_;
        saving.token = startToken_;
        if (!SaveState(saving)) return result_;
        known_.token = token_;
        if (!List()) return result_;
    }
    result_.ran = true;
    AskMissingEtags();
    if (result_.ok()) TokenAfterWrites();
    if (result_.ok()) known_.token = token_;
    const bool saved = store_.Save(state_, known_);
    if (result_.ok() && !saved) {
        Fail(Failure::kTable, "the state of the sync could not be written beside the table");
    }
    if (result_.ok()) ForgetDeletions();
    return result_;
}

}  // namespace

Result Run(const Request& request, const Environment& env) {
    return Engine(request, env).Run();
}

}  // namespace sync
}  // namespace tabrino
