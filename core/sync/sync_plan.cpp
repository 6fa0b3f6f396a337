#include "sync_plan.h"

#include <cstdint>
#include <set>

namespace tabrino {
namespace sync {
std::string Fnv64Hex(const std::string& bytes) {
    std::uint64_t h = 14695981039346656037ULL;
    for (const char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ULL;
    }
    static const char kHex[] = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i, h >>= 4) out[static_cast<std::size_t>(i)] = kHex[h & 15];
    return out;
}

std::string Digest(const Schedule& s) {
    std::string fields = s.name;
    fields += '\0';
    fields += s.rule;
    fields += '\0';
    fields += s.zone;
    fields += '\0';
    if (s.rule.empty()) fields += s.time;
    return Fnv64Hex(fields);
}

std::string ResourceName(const std::string& uid) {
    // Letters, digits and a few marks stay; everything else (a slash, a
    // space, a percent sign, bytes above ASCII) is written as %XX, so a UID
    // can never name another path.
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : uid) {
        const auto b = static_cast<unsigned char>(c);
        const bool plain = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') ||
                           (b >= '0' && b <= '9') || b == '-' || b == '_' || b == '.' || b == '@' ||
                           b == '~';
        if (plain) {
            out += c;
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    if (out.empty() || out == "." || out == "..") out = "%2E" + out;
    return out + ".ics";
}

namespace {

// One UID's three sides and what the plan makes of them.
struct Sides {
    const std::string& uid;
    const Schedule* L;  // here
    const Synced* B;    // at the last sync
    const Remote* R;    // there (a silenced one too)
    bool deleted;       // deleted here by the user
    bool snoozed;       // snoozed here to the time it has
    // A series' snoozed occurrence here (SnoozeUidOf(uid)), or null.
    const Schedule* snooze;
};

class Planner {
public:
    explicit Planner(Conflict conflict) : conflict_(conflict) {}
    void Take(const Sides& s);
    std::vector<Action> Steps() {
        reads_.insert(reads_.end(), sends_.begin(), sends_.end());
        return reads_;
    }
    void Read(Action a) { reads_.push_back(std::move(a)); }

private:
    void HereOnly(const Sides& s);
    void ThereOnly(const Sides& s);
    void Both(const Sides& s);
    void SeriesSnooze(const Sides& s);

    Conflict conflict_;
    std::vector<Action> reads_, sends_;
};

bool ChangedHere(const Sides& s) {
    return s.L && (!s.B || Digest(*s.L) != s.B->digest);
}
// A server that gives no ETag is compared by what it holds.
bool ChangedThere(const Sides& s) {
    if (!s.R || !s.B) return s.R != nullptr;
    if (s.R->etag.empty() && s.B->etag.empty() && s.R->digest.empty()) {
        return Digest(s.R->schedule) != s.B->digest;
    }
    return s.R->etag != s.B->etag;
}

void Planner::HereOnly(const Sides& s) {
    if (s.B && !ChangedHere(s)) {
        // Deleted on the server, untouched here: deleted here.
        reads_.push_back({Step::kDeleteHere, s.uid, *s.L, s.B->href, "", "", ""});
    } else {
        // New here, or changed here while deleted there: sent (to the
        // state's resource when there was one).
        const std::string href = s.B ? s.B->href : ResourceName(s.uid);
        sends_.push_back({Step::kSend, s.uid, *s.L, href, "", "", ""});
    }
}

void Planner::ThereOnly(const Sides& s) {
    const Remote& R = *s.R;
    if (R.silenced == "over" && !s.B) {
        // Over before this table ever had it: nothing to take, as said.
        reads_.push_back({Step::kLeaveAlone, s.uid, Schedule(), R.href, R.etag,
                          "it is over, cancelled or done", ""});
    } else if (s.B && !ChangedThere(s) && s.deleted) {
        // Deleted here by the user, untouched there: deleted there.
        sends_.push_back({Step::kDeleteThere, s.uid, R.schedule, R.href, R.etag, "", ""});
    } else if (!R.silenced.empty()) {
        // Nothing to remind of: kept in the state as such, so that it is
        // neither fetched nor taken again while it stays as it is.
        if (!s.B || s.B->etag != R.etag || s.B->silenced != R.silenced) {
            reads_.push_back({Step::kRecord, s.uid, R.schedule, R.href, R.etag, "", R.silenced});
        }
    } else if (s.B && !ChangedThere(s)) {
        // Reminded here: the event stays, its alarm dismissed.
        if (s.B->silenced.empty()) {
            sends_.push_back({Step::kAcknowledge, s.uid, R.schedule, R.href, R.etag, "", ""});
        }
    } else {
        reads_.push_back({Step::kTake, s.uid, R.schedule, R.href, R.etag, "", ""});
    }
}

void Planner::Both(const Sides& s) {
    const Schedule& L = *s.L;
    const Remote& R = *s.R;
    const bool same = Digest(L) == (R.digest.empty() ? Digest(R.schedule) : R.digest);
    const DateTime due = ParseTimeText(L.time);
    // Silenced there by this table itself (it reminded here, and was then
    // written back unseen at exit): it stays here, to remind here.
    const bool own = s.B && s.B->silenced == R.silenced && !ChangedThere(s);
    const bool silenced = !R.silenced.empty() && !(R.silenced == "over" && same) && !own;
    if (s.snoozed && ChangedHere(s) && L.rule.empty()) {
        // Snoozed here, after any dismissal: the event reminds again then.
        sends_.push_back({Step::kSnoozeThere, s.uid, L, R.href, R.etag, "", ""});
    } else if (silenced && ChangedHere(s)) {
        // Changed here since, while dismissed elsewhere: the change goes
        // there (at a new time the event reminds again everywhere).
        sends_.push_back({Step::kChangeThere, s.uid, L, R.href, R.etag, "", ""});
    } else if (silenced) {
        // Dismissed or cancelled elsewhere, or moved into the past: it
        // leaves the table here; the event stays as it is.
        reads_.push_back({Step::kSilenceHere, s.uid, L, R.href, R.etag, "", R.silenced});
    } else if (same && !L.rule.empty() && !(R.ackedUntil < due) &&
               R.ackedUntil != EarliestDateTime()) {
        // A series dismissed elsewhere up to its time here: moved on.
        reads_.push_back({Step::kChangeHere, s.uid, R.schedule, R.href, R.etag, "", ""});
    } else if (same) {
        const bool movedOn =
            s.B && !L.rule.empty() && !s.B->time.empty() && ParseTimeText(s.B->time) < due;
        if (movedOn && !ChangedThere(s)) {
            // A series that reminded here: its occurrences so far dismissed.
            sends_.push_back({Step::kAcknowledge, s.uid, L, R.href, R.etag, "", ""});
        } else if (!s.B || ChangedThere(s) || s.B->href != R.href || movedOn ||
                   (!L.rule.empty() && s.B->time.empty())) {
            // (A series synced before its time was kept gets it now.)
            reads_.push_back({Step::kRecord, s.uid, L, R.href, R.etag, "", ""});
        }
    } else if (ChangedHere(s) && ChangedThere(s) && conflict_ == Conflict::kKeepBoth) {
        // Both changed: the server's is taken, the table's kept as a
        // schedule of its own.
        reads_.push_back({Step::kChangeHere, s.uid, R.schedule, R.href, R.etag, "", ""});
        sends_.push_back({Step::kKeepCopy, s.uid, L, "", "", "", ""});
    } else if (ChangedThere(s) && !(ChangedHere(s) && conflict_ == Conflict::kTableWins)) {
        reads_.push_back({Step::kChangeHere, s.uid, R.schedule, R.href, R.etag, "", ""});
    } else {
        sends_.push_back({Step::kChangeThere, s.uid, L, R.href, R.etag, "", ""});
    }
    if (!silenced) SeriesSnooze(s);
}

// A series' snooze, compared on its own: its snoozed occurrence here, the
// snooze the series' event holds, and the one both had at the last sync.
void Planner::SeriesSnooze(const Sides& s) {
    const Schedule& L = *s.L;
    const Remote& R = *s.R;
    if (L.rule.empty()) return;
    const std::string was = s.B ? s.B->snoozed : std::string();
    const std::string& there = R.snoozed;
    Action* own = !sends_.empty() && sends_.back().uid == s.uid ? &sends_.back() : nullptr;
    if (s.snooze && s.snooze->time != was) {
        // Snoozed here: the series' event gets the snooze, which dismisses
        // its alarms now as a reminder here would.
        const Action a{Step::kSnoozeThere, s.uid, *s.snooze, R.href, R.etag, "", ""};
        if (own && own->step == Step::kAcknowledge) {
            *own = a;
        } else {
            sends_.push_back(a);
        }
    } else if (!s.snooze && !was.empty() && there == was) {
        // The snooze reminded here (or was deleted here): dismissed there
        // too, the series kept.
        if (!own) sends_.push_back({Step::kAcknowledge, s.uid, L, R.href, R.etag, "", ""});
    } else if (!there.empty() && there != was) {
        // Snoozed elsewhere: the snooze reminds here too.
        const std::string name = R.schedule.name.empty() ? L.name : R.schedule.name;
        reads_.push_back({Step::kSnoozeHere, s.uid, Schedule(name, there, "", SnoozeUidOf(s.uid)),
                          R.href, R.etag, "", ""});
    } else if (there.empty() && !was.empty()) {
        // Dismissed elsewhere: it leaves the table here.
        Schedule gone = s.snooze ? *s.snooze : Schedule("", was, "", SnoozeUidOf(s.uid));
        reads_.push_back({Step::kSnoozeGone, s.uid, gone, R.href, R.etag, "", ""});
    }
}

void Planner::Take(const Sides& s) {
    if (s.L && !s.R) {
        HereOnly(s);
    } else if (!s.L && s.R) {
        ThereOnly(s);
    } else if (s.L && s.R) {
        Both(s);
    } else if (s.B) {
        reads_.push_back({Step::kForget, s.uid, Schedule(), s.B->href, "", "", ""});
    }
}

}  // namespace

std::vector<Action> Plan(const std::vector<Schedule>& local, const State& last,
                         const std::vector<Remote>& remote, Conflict conflict,
                         const HereNotes& notes) {
    std::map<std::string, const Schedule*> here;
    for (const Schedule& s : local) here.emplace(s.uid, &s);
    // A series' snoozed occurrence goes with its series. One whose series
    // is neither here nor synced stays a schedule of this table only; a
    // schedule this program knows by such a UID is one like any other.
    std::map<std::string, const Schedule*> snoozeOf;
    for (const Schedule& s : local) {
        const std::string series = SeriesOfSnooze(s.uid);
        if (series.empty() || last.count(s.uid) != 0) continue;
        const auto h = here.find(series);
        if ((h != here.end() && !h->second->rule.empty()) || last.count(series) != 0) {
            snoozeOf[series] = &s;
        }
        here.erase(s.uid);
    }
    // Two resources of one UID: which of them is the schedule cannot be
    // told, so neither is taken, changed or deleted.
    std::map<std::string, int> resourcesOf;
    for (const Remote& r : remote) {
        if (r.keepable) ++resourcesOf[r.schedule.uid];
    }
    std::map<std::string, const Remote*> there;
    for (const Remote& r : remote) {
        if (r.keepable && resourcesOf[r.schedule.uid] == 1) there.emplace(r.schedule.uid, &r);
    }
    std::set<std::string> uids;
    for (const auto& [uid, s] : here) uids.insert(uid);
    for (const auto& [uid, s] : last) uids.insert(uid);
    for (const auto& [uid, r] : there) uids.insert(uid);
    Planner planner(conflict);
    // Events the server holds that cannot be kept: left alone, and their
    // UIDs are not taken for deleted ones.
    std::set<std::string> untouchable;
    for (const Remote& r : remote) {
        const bool twin = r.keepable && resourcesOf[r.schedule.uid] > 1;
        if (r.keepable && !twin) continue;
        std::string why = twin ? "another event of the calendar has the same UID" : r.why;
        // A change made here to its schedule cannot go there: said, not
        // dropped without a word.
        const auto h = here.find(r.schedule.uid);
        const auto b = last.find(r.schedule.uid);
        if (!twin && h != here.end() && b != last.end() && Digest(*h->second) != b->second.digest) {
            why += "; the change made here to " + h->second->name + " is not sent";
        }
        planner.Read({Step::kLeaveAlone, r.schedule.uid, Schedule(), r.href, r.etag, why, ""});
        if (!r.schedule.uid.empty()) untouchable.insert(r.schedule.uid);
    }
    for (const std::string& uid : uids) {
        if (uid.empty()) continue;  // a table an earlier build wrote: given one at its change
        const auto h = here.find(uid);
        const auto b = last.find(uid);
        const auto t = there.find(uid);
        const Schedule* L = h == here.end() ? nullptr : h->second;
        const auto snooze = notes.snoozed.find(uid);
        const Sides sides{uid,
                          L,
                          b == last.end() ? nullptr : &b->second,
                          t == there.end() ? nullptr : t->second,
                          notes.deleted.count(uid) != 0,
                          L && snooze != notes.snoozed.end() && snooze->second == L->time,
                          snoozeOf.count(uid) != 0 ? snoozeOf.at(uid) : nullptr};
        // The server holds it in a form this program does not take: it is
        // neither sent over it nor taken for deleted.
        if (!sides.R && untouchable.count(uid) != 0) continue;
        planner.Take(sides);
    }
    return planner.Steps();
}

}  // namespace sync
}  // namespace tabrino
