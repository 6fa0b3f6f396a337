// The sync's three-way comparison: every combination of a schedule here, in
// the last sync's state and on the server, changed or not, and what the sync
// does about it; then two "computers" carrying the plans out against one
// server until they agree, with nothing lost and nothing doubled.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "caldav.h"
#include "dav_xml.h"
#include "event_edit.h"
#include "hotkey_choice.h"
#include "http_client.h"
#include "ical.h"
#include "import_plan.h"
#include "sync_plan.h"
#include "sync_report.h"
#include "sync_result.h"
#include "sync_settings.h"
#include "sync_state.h"
#include "test_support.h"

namespace tabrino {
namespace {

using sync::Action;
using sync::Remote;
using sync::State;
using sync::Step;
using test::MemoryDisk;

// Tests the sync from its decisions down to its wording, with the server as a map and the disk in
// memory. Plan takes a computer's table, its recorded State and a listing of the server, and
// returns actions; World carries these out and updates the State after each, so the next Plan
// starts from what was really done. Further tests store that State through power losses, and feed
// fixed text to the readers of server answers, addresses, settings, command output and hotkeys.
// They share no data with each other.
Schedule S(const std::string& uid, const std::string& name, const std::string& time,
           const std::string& rule = std::string()) {
    return Schedule(name, time, rule, uid);
}

// Keeps the kind and order of the actions and drops their uid, address and ETag, so the table of
// cases below compares steps alone.
std::vector<Step> Steps(const std::vector<Action>& plan) {
    std::vector<Step> out;
    for (const Action& a : plan) out.push_back(a.step);
    return out;
}

TEST(SyncPlanTest, EachCombinationOfHereLastAndThere) {
    const Schedule a = S("a", "开会", "2027年1月5日9时0分00秒");
    const Schedule a2 = S("a", "开会（改）", "2027年1月5日9时0分00秒");
    const Schedule a3 = S("a", "开会", "2027年1月6日9时0分00秒");
    const sync::Synced base = {"a.ics", "\"1\"", sync::Digest(a), "", ""};
    const Remote same = {"a.ics", "\"1\"", true, a, "", "", ""};
    const Remote changed = {"a.ics", "\"2\"", true, a3, "", "", ""};
    // Dismissed elsewhere (ACKNOWLEDGED at or after its reminder), cancelled,
    // and moved into the past.
    const Remote dismissed = {"a.ics", "\"3\"", true, a, "", "", "20270105T010000Z"};
    const Remote cancelled = {"a.ics", "\"3\"", true, a, "", "", "cancelled"};
    const Remote over = {"a.ics", "\"3\"", true,  S("a", "开会", "2026年1月5日9时0分00秒"),
                         "",      "",      "over"};
    struct Case {
        const char* what;
        std::vector<Schedule> here;
        bool hasBase;
        std::vector<Remote> there;
        std::vector<Step> steps;
        bool deletedHere = false;
    };
    const Case cases[] = {
        {"new here", {a}, false, {}, {Step::kSend}},
        {"new there", {}, false, {same}, {Step::kTake}},
        {"unchanged", {a}, true, {same}, {}},
        {"changed here", {a2}, true, {same}, {Step::kChangeThere}},
        {"changed there", {a}, true, {changed}, {Step::kChangeHere}},
        {"changed both", {a2}, true, {changed}, {Step::kChangeHere, Step::kKeepCopy}},
        {"changed both the same way",
         {a3},
         true,
         {{"a.ics", "\"2\"", true, a3, "", "", ""}},
         {Step::kRecord}},
        // Only what the user deleted is deleted on the server; what left the
        // table because it reminded stays there, dismissed.
        {"delivered here", {}, true, {same}, {Step::kAcknowledge}},
        {"deleted here", {}, true, {same}, {Step::kDeleteThere}, true},
        // Changed there since (dismissed): kept there, as any change there is.
        {"deleted here, dismissed there", {}, true, {dismissed}, {Step::kRecord}, true},
        {"deleted here, changed there", {}, true, {changed}, {Step::kTake}, true},
        {"delivered here, changed there", {}, true, {changed}, {Step::kTake}},
        {"delivered here, dismissed there too", {}, true, {dismissed}, {Step::kRecord}},
        {"dismissed there", {a}, true, {dismissed}, {Step::kSilenceHere}},
        {"changed here, dismissed there", {a3}, true, {dismissed}, {Step::kChangeThere}},
        {"cancelled there", {a}, true, {cancelled}, {Step::kSilenceHere}},
        {"moved into the past there", {a}, true, {over}, {Step::kSilenceHere}},
        {"over there as here", {a}, true, {{"a.ics", "\"1\"", true, a, "", "", "over"}}, {}},
        {"new there, dismissed", {}, false, {dismissed}, {Step::kRecord}},
        {"new there, over", {}, false, {over}, {Step::kLeaveAlone}},
        {"deleted there", {a}, true, {}, {Step::kDeleteHere}},
        {"deleted there, changed here", {a2}, true, {}, {Step::kSend}},
        {"deleted on both", {}, true, {}, {Step::kForget}},
        {"the same event new on both", {a}, false, {same}, {Step::kRecord}},
        {"different events of one UID new on both",
         {a2},
         false,
         {same},
         {Step::kChangeHere, Step::kKeepCopy}},
        {"cannot be kept there",
         {},
         false,
         {{"x.ics", "\"9\"", false, S("x", "", ""), "why", "", ""}},
         {Step::kLeaveAlone}},
        {"cannot be kept there any more",
         {a},
         true,
         {{"a.ics", "\"3\"", false, a, "why", "", ""}},
         {Step::kLeaveAlone}},
    };
    for (const Case& c : cases) {
        State last;
        if (c.hasBase) last["a"] = base;
        sync::HereNotes notes;
        if (c.deletedHere) notes.deleted = {"a"};
        EXPECT_EQ(Steps(sync::Plan(c.here, last, c.there, sync::Conflict::kKeepBoth, notes)),
                  c.steps)
            << c.what;
    }
    // Changed here while its event is one the sync leaves alone: said.
    State synced;
    synced["a"] = base;
    const std::vector<Action> told =
        sync::Plan({a2}, synced, {{"a.ics", "\"3\"", false, a, "why", "", ""}});
    ASSERT_EQ(Steps(told), std::vector<Step>({Step::kLeaveAlone}));
    EXPECT_EQ(told[0].why, "why; the change made here to 开会（改） is not sent");
    // Two events of one UID: both left alone, the schedule here untouched.
    const Remote twin = {"b.ics", "\"5\"", true, a3, "", "", ""};
    for (const bool hasBase : {false, true}) {
        State last;
        if (hasBase) last["a"] = base;
        const std::vector<Action> plan = sync::Plan({a}, last, {same, twin});
        EXPECT_EQ(Steps(plan), std::vector<Step>({Step::kLeaveAlone, Step::kLeaveAlone}));
        EXPECT_EQ(plan[0].why, "another event of the calendar has the same UID");
        EXPECT_TRUE(sync::Plan({}, last, {same, twin}).size() == 2);
    }
    // Snoozed here (again under its UID, to a later time): a snooze on the
    // event, whether or not its dismissal got there first; a time changed
    // otherwise moves the event.
    const Schedule snoozed = S("a", "开会", "2027年1月5日9时5分00秒");
    sync::HereNotes snooze;
    snooze.snoozed["a"] = snoozed.time;
    for (const Remote& r : {same, dismissed}) {
        EXPECT_EQ(Steps(sync::Plan({snoozed}, synced, {r}, sync::Conflict::kKeepBoth, snooze)),
                  std::vector<Step>({Step::kSnoozeThere}));
    }
    EXPECT_EQ(Steps(sync::Plan({snoozed}, synced, {same})),
              std::vector<Step>({Step::kChangeThere}));
    // Dismissed by this table, then back in it (written back unseen at
    // exit): it stays, to remind here.
    State dismissedHere;
    dismissedHere["a"] = base;
    dismissedHere["a"].silenced = "20270105T010000Z";
    const Remote ownDismissal = {"a.ics",         "\"1\"",           true, S("a", "", ""), "",
                                 sync::Digest(a), "20270105T010000Z"};
    EXPECT_TRUE(sync::Plan({a}, dismissedHere, {ownDismissal}).empty());
    // Dismissed once here, the event is not dismissed again, nor taken.
    State acked;
    acked["a"] = base;
    acked["a"].silenced = "20270105T010000Z";
    EXPECT_TRUE(sync::Plan({}, acked, {same}).empty());
    // The conflict policy decides only what both sides changed.
    State last;
    last["a"] = base;
    EXPECT_EQ(Steps(sync::Plan({a2}, last, {changed}, sync::Conflict::kServerWins)),
              std::vector<Step>({Step::kChangeHere}));
    const std::vector<Action> mine = sync::Plan({a2}, last, {changed}, sync::Conflict::kTableWins);
    ASSERT_EQ(Steps(mine), std::vector<Step>({Step::kChangeThere}));
    EXPECT_EQ(mine[0].schedule, a2);
    EXPECT_EQ(mine[0].etag, "\"2\"");
    for (const sync::Conflict policy : {sync::Conflict::kServerWins, sync::Conflict::kTableWins}) {
        EXPECT_EQ(Steps(sync::Plan({a}, last, {changed}, policy)),
                  std::vector<Step>({Step::kChangeHere}));
        EXPECT_EQ(Steps(sync::Plan({a2}, last, {same}, policy)),
                  std::vector<Step>({Step::kChangeThere}));
    }
}

TEST(SyncPlanTest, ARepeatingScheduleMovingOnIsNoChange) {
    const std::string rule = "20270105T090000 FREQ=DAILY";
    const Schedule before = S("r", "吃药", "2027年1月5日9时0分00秒", rule);
    const Schedule moved = S("r", "吃药", "2027年1月9日9时0分00秒", rule);
    EXPECT_EQ(sync::Digest(before), sync::Digest(moved));
    Schedule zoned = moved;
    zoned.zone = "UTC0 UTC";
    EXPECT_NE(sync::Digest(zoned), sync::Digest(moved));
    // A one-time schedule's time is what it is.
    EXPECT_NE(sync::Digest(S("o", "x", "1")), sync::Digest(S("o", "x", "2")));

    // Moved on here since the last sync: it reminded here, and the server's
    // event is told so (the series itself is the same).
    State last;
    last["r"] = {"r.ics", "\"1\"", sync::Digest(before), "", before.time};
    const Remote there = {"r.ics", "\"1\"", true, before, "", "", ""};
    EXPECT_EQ(Steps(sync::Plan({moved}, last, {there})), std::vector<Step>({Step::kAcknowledge}));
    EXPECT_TRUE(sync::Plan({before}, last, {there}).empty());
    // Dismissed elsewhere up to its time here: moved on as the server has it.
    Remote dismissed = {"r.ics", "\"2\"", true, moved, "", "", ""};
    dismissed.ackedUntil = ParseTimeText("2027年1月5日9时1分00秒");
    const std::vector<Action> plan = sync::Plan({before}, last, {dismissed});
    ASSERT_EQ(Steps(plan), std::vector<Step>({Step::kChangeHere}));
    EXPECT_EQ(plan[0].schedule.time, moved.time);
    // An older dismissal does not hold a later occurrence back.
    last["r"].time = moved.time;
    dismissed.schedule = S("r", "吃药", "2027年1月10日9时0分00秒", rule);
    EXPECT_EQ(Steps(sync::Plan({moved}, last, {dismissed})), std::vector<Step>({Step::kRecord}));
}

// A series' snoozed occurrence is a one-time schedule here that belongs to
// the series' event: it is put on that event, taken from it and dismissed
// with it, and never becomes an event of its own.
TEST(SyncPlanTest, ASeriesSnoozeGoesWithItsEvent) {
    const std::string rule = "20270105T090000 FREQ=DAILY";
    const Schedule before = S("r", "吃药", "2027年1月5日9时0分00秒", rule);
    const Schedule moved = S("r", "吃药", "2027年1月6日9时0分00秒", rule);
    const std::string at = "2027年1月5日9时5分00秒";
    const Schedule snooze = S(SnoozeUidOf("r"), "吃药", at);
    EXPECT_EQ(SeriesOfSnooze(snooze.uid), "r");
    EXPECT_EQ(SeriesOfSnooze("r"), "");
    EXPECT_EQ(SeriesOfSnooze("#snoozed"), "");
    sync::Synced base = {"r.ics", "\"1\"", sync::Digest(before), "", before.time};
    Remote there = {"r.ics", "\"1\"", true, before, "", "", ""};
    struct Case {
        const char* what;
        std::vector<Schedule> here;
        std::string was;          // the snooze at the last sync
        std::string thereSnooze;  // the event's
        std::vector<Step> steps;
    };
    const Case cases[] = {
        // One write: the snooze dismisses the occurrence that reminded.
        {"reminded and snoozed here", {moved, snooze}, "", "", {Step::kSnoozeThere}},
        {"its snooze reminded here", {moved}, at, at, {Step::kAcknowledge}},
        {"snoozed elsewhere", {before}, "", at, {Step::kRecord, Step::kSnoozeHere}},
        {"its snooze dismissed elsewhere",
         {before, snooze},
         at,
         "",
         {Step::kRecord, Step::kSnoozeGone}},
        {"snoozed on both", {before, snooze}, at, at, {}},
        {"snoozed again here",
         {before, S(snooze.uid, "吃药", "2027年1月5日9时15分00秒")},
         at,
         at,
         {Step::kSnoozeThere}},
    };
    for (const Case& c : cases) {
        State last;
        last["r"] = base;
        last["r"].snoozed = c.was;
        Remote r = there;
        r.snoozed = c.thereSnooze;
        if (c.was != c.thereSnooze) r.etag = "\"2\"";
        const std::vector<Action> plan = sync::Plan(c.here, last, {r});
        EXPECT_EQ(Steps(plan), c.steps) << c.what;
        for (const Action& a : plan) {
            EXPECT_EQ(a.uid, "r") << c.what;  // the series' event, never one of the snooze's
            if (a.step == Step::kSnoozeThere) {
                EXPECT_EQ(a.schedule, c.here[1]) << c.what;
            }
            if (a.step == Step::kSnoozeHere) {
                EXPECT_EQ(a.schedule, snooze) << c.what;
            }
        }
    }
    // Its series neither here nor synced (deleted here, or a table never
    // synced): a schedule of this table only, not sent.
    EXPECT_TRUE(sync::Plan({snooze}, State(), {}).empty());
    // An event of the calendar known by such a UID is one like any other.
    State own;
    own[snooze.uid] = {"x.ics", "\"1\"", sync::Digest(snooze), "", ""};
    EXPECT_EQ(Steps(sync::Plan({snooze}, own, {})), std::vector<Step>({Step::kDeleteHere}));
}

TEST(SyncPlanTest, ResourceNamesNeverLeaveTheCollection) {
    EXPECT_EQ(sync::ResourceName("2f1c-9A@example.org"), "2f1c-9A@example.org.ics");
    // An escaped slash keeps the whole uid in one path segment, so the leading dots cannot climb
    // out of the collection. The percent sign is escaped too, as %25, so it cannot be mistaken for
    // the start of an escape.
    EXPECT_EQ(sync::ResourceName("../x y/%"), "..%2Fx%20y%2F%25.ics");
    EXPECT_EQ(sync::ResourceName(".."), "%2E...ics");
    // Escaping goes byte by byte over the UTF-8 text: one character of three bytes gives three
    // escapes.
    EXPECT_EQ(sync::ResourceName("\xE5\xBC\x80"), "%E5%BC%80.ics");
}

// Two computers and one server, the steps carried out as a sync would
// (every write conditional on the ETag it read). After each has synced
// twice, all three hold the same schedules, once each.
class World {
public:
    struct Computer {
        std::vector<Schedule> table;
        State state;
        std::set<std::string> deleted;  // by the user, since the last sync
    };
    struct Resource {
        std::string etag;
        Schedule schedule;
        std::string silenced;  // dismissed
    };

    // stopAfter: the sync is cut off (killed, the network gone) after that
    // many steps; each step done is recorded as it is done.
    void Sync(Computer& c, int stopAfter = -1) {
        std::vector<Remote> listing;
        for (const auto& [href, r] : server_)
            listing.push_back({href, r.etag, true, r.schedule, "", "", r.silenced});
        sync::HereNotes notes;
        notes.deleted = c.deleted;
        for (const Action& a :
             sync::Plan(c.table, c.state, listing, sync::Conflict::kKeepBoth, notes)) {
            if (stopAfter-- == 0) return;
            Carry(c, a);
        }
        if (stopAfter != 0) c.deleted.clear();
    }

    // The server's events that still remind; the dismissed ones stay too.
    std::vector<Schedule> Server(bool dismissedToo = false) const {
        std::vector<Schedule> out;
        for (const auto& [href, r] : server_) {
            if (dismissedToo || r.silenced.empty()) out.push_back(r.schedule);
        }
        return out;
    }

private:
    // One counter serves the whole server, so a resource deleted and sent again never gets an ETag
    // it had before. The quotes are part of an ETag in HTTP.
    std::string NewEtag() { return "\"" + std::to_string(++etags_) + "\""; }

    void Carry(Computer& c, const Action& a) {
        auto mine = std::find_if(c.table.begin(), c.table.end(),
                                 [&](const Schedule& s) { return s.uid == a.uid; });
        switch (a.step) {
        case Step::kSend:
        case Step::kChangeThere: {
            const auto it = server_.find(a.href);
            // If-None-Match: * / If-Match: the ETag read.
            if (a.step == Step::kSend ? it != server_.end()
                                      : it == server_.end() || it->second.etag != a.etag) {
                return;  // 412: the next sync looks again
            }
            server_[a.href] = {NewEtag(), a.schedule, ""};
            c.state[a.uid] = {a.href, server_[a.href].etag, sync::Digest(a.schedule), "", ""};
            return;
        }
        case Step::kAcknowledge: {
            const auto it = server_.find(a.href);
            if (it == server_.end() || it->second.etag != a.etag) return;
            it->second = {NewEtag(), it->second.schedule, "ack"};
            c.state[a.uid].etag = it->second.etag;
            c.state[a.uid].silenced = "ack";
            return;
        }
        case Step::kSnoozeThere:
        case Step::kSnoozeHere:
        case Step::kSnoozeGone:
            return;  // the world keeps no alarms
        case Step::kSilenceHere:
            if (mine != c.table.end()) c.table.erase(mine);
            c.state[a.uid] = {a.href, a.etag, sync::Digest(a.schedule), a.silenced, ""};
            return;
        case Step::kDeleteThere: {
            const auto it = server_.find(a.href);
            if (it == server_.end() || it->second.etag != a.etag) return;
            server_.erase(it);
            c.state.erase(a.uid);
            return;
        }
        case Step::kTake:
        case Step::kChangeHere:
            if (mine != c.table.end()) {
                *mine = a.schedule;
            } else {
                c.table.push_back(a.schedule);
            }
            c.state[a.uid] = {a.href, a.etag, sync::Digest(a.schedule), "", ""};
            return;
        case Step::kDeleteHere:
            if (mine != c.table.end()) c.table.erase(mine);
            c.state.erase(a.uid);
            return;
        case Step::kKeepCopy: {
            // A schedule of its own, sent in the same sync.
            Schedule copy = a.schedule;
            copy.uid = a.uid + "-copy" + std::to_string(++copies_);
            c.table.push_back(copy);
            Carry(c, {Step::kSend, copy.uid, copy, sync::ResourceName(copy.uid), "", "", ""});
            return;
        }
        case Step::kRecord:
            c.state[a.uid] = {a.href, a.etag, sync::Digest(a.schedule), a.silenced, ""};
            return;
        case Step::kForget:
            c.state.erase(a.uid);
            return;
        case Step::kLeaveAlone:
            return;
        }
    }

    std::map<std::string, Resource> server_;
    int etags_ = 0;
    int copies_ = 0;
};

// Sorting makes the order of a table irrelevant, while a doubled schedule still shows as a second
// equal entry. The uid and rule are left out, so a copy is recognised by its name and time alone.
std::vector<std::string> Names(std::vector<Schedule> v) {
    std::vector<std::string> out;
    for (const Schedule& s : v) out.push_back(s.name + "@" + s.time);
    std::sort(out.begin(), out.end());
    return out;
}

TEST(SyncPlanTest, TwoComputersAgreeAfterSyncingTwice) {
    World world;
    World::Computer desk, laptop;
    desk.table = {S("1", "开会", "2027年1月5日9时0分00秒"),
                  S("2", "午饭", "2027年1月5日12时0分00秒"),
                  S("3", "吃药", "2027年1月5日8时0分00秒", "20270105T080000 FREQ=DAILY")};
    world.Sync(desk);
    // The laptop starts with no table and no state, so everything on the server is new to it and
    // is taken.
    world.Sync(laptop);
    EXPECT_EQ(Names(laptop.table), Names(desk.table));

    // On both at once: a change here, a change there, a delivered reminder,
    // a new one on each, and one schedule changed on both.
    desk.table[0].name = "开会（三楼）";           // 1 changed on the desk
    // Removed from the table only. The state still lists uid 2, so Plan passes on a deletion
    // instead of taking the schedule back from the server. Index 1 relies on the laptop having
    // taken the schedules in the order of their addresses.
    laptop.table.erase(laptop.table.begin() + 1);  // 2 delivered on the laptop
    laptop.table.push_back(S("4", "交报告", "2027年1月8日17时0分00秒"));
    desk.table.push_back(S("5", "理发", "2027年1月9日10时0分00秒"));
    for (Schedule& s : laptop.table) {
        if (s.uid == "3") s.rule = "20270105T080000 FREQ=WEEKLY";  // 3 changed on both
    }
    for (Schedule& s : desk.table) {
        if (s.uid == "3") s.name = "吃药（饭后）";
    }
    // In the first round the desk sends its changes to 1 and 3 and the new 5. The laptop takes 1
    // and 5, deletes 2 there, sends 4, and for 3 takes the desk's version and keeps its own as
    // 3-copy1. The second round brings 4, the copy and the deletion to the desk. That makes five:
    // 1, 3, 3-copy1, 4 and 5.
    for (int round = 0; round < 2; ++round) {
        world.Sync(desk);
        world.Sync(laptop);
    }
    EXPECT_EQ(Names(desk.table), Names(laptop.table));
    EXPECT_EQ(Names(world.Server()), Names(desk.table));
    const std::vector<std::string> names = Names(desk.table);
    for (const char* want :
         {"开会（三楼）@2027年1月5日9时0分00秒", "交报告@2027年1月8日17时0分00秒",
          "理发@2027年1月9日10时0分00秒", "吃药@2027年1月5日8时0分00秒",
          "吃药（饭后）@2027年1月5日8时0分00秒"}) {
        EXPECT_EQ(std::count(names.begin(), names.end(), want), 1) << want;
    }
    EXPECT_EQ(names.size(), 5u);  // the delivered 午饭 is gone everywhere
}

// Both computers' syncs cut off after every number of steps: the next good
// syncs finish the work, with nothing lost and nothing doubled.
TEST(SyncPlanTest, AnInterruptedSyncIsFinishedByTheNext) {
    // At 0 neither sync does anything. The desk has two steps to do and the laptop at most four,
    // so the higher values let both run to their end and the loop covers every cut between.
    for (int stop = 0; stop < 8; ++stop) {
        World world;
        World::Computer desk, laptop;
        desk.table = {S("1", "a", "t1"), S("2", "b", "t2")};
        world.Sync(desk);
        world.Sync(laptop);
        desk.table[0].name = "a2";
        desk.table.push_back(S("3", "c", "t3"));
        // As above, only the table loses uid 2, so this is a deletion still to be passed on when
        // the sync is cut.
        laptop.table.erase(laptop.table.begin() + 1);
        laptop.table.push_back(S("4", "d", "t4"));
        world.Sync(desk, stop);
        world.Sync(laptop, stop);
        for (int round = 0; round < 2; ++round) {
            world.Sync(desk);
            world.Sync(laptop);
        }
        const std::vector<std::string> want = {"a2@t1", "c@t3", "d@t4"};
        EXPECT_EQ(Names(desk.table), want) << "cut after " << stop;
        EXPECT_EQ(Names(laptop.table), want) << "cut after " << stop;
        EXPECT_EQ(Names(world.Server()), want) << "cut after " << stop;
    }
}

TEST(SyncStateTest, EveryFieldComesBackAndDamageIsNeverAState) {
    State state;
    state["a\tb\\c"] = {"a%09b.ics", "W/\"x\ny\"", "0123456789abcdef", "", ""};
    state["开会@example.org"] = {"/cal/%E5.ics", "", "", "20270105T010000Z", ""};
    state["end x"] = {"end", "end ", "+", "cancelled", "2027年1月5日9时0分00秒"};
    state["r"] = {"r.ics", "\"2\"", "0123", "", "2027年1月6日9时0分00秒", "2027年1月5日9时5分"};
    sync::Collection collection;
    collection.url = "https://cal.example.org/dav/alice/work/";
    collection.token = "http://radicale.org/ns/sync/3a\tb";
    collection.leftAlone["/dav/alice/work/x%20y.ics"] = {"\"9\"", "x@y",
                                                         "it has\tmoved\noccurrences"};
    const std::string text = sync::EncodeState(state, collection, 7);
    State back;
    sync::Collection backCollection;
    std::uint64_t generation = 0;
    ASSERT_TRUE(sync::DecodeState(text, back, backCollection, generation));
    EXPECT_EQ(generation, 7u);
    EXPECT_EQ(backCollection.url, collection.url);
    EXPECT_EQ(backCollection.token, collection.token);
    ASSERT_EQ(backCollection.leftAlone.size(), 1u);
    const sync::LeftAlone& left = backCollection.leftAlone.begin()->second;
    EXPECT_EQ(backCollection.leftAlone.begin()->first, "/dav/alice/work/x%20y.ics");
    EXPECT_EQ(left.etag, "\"9\"");
    EXPECT_EQ(left.uid, "x@y");
    EXPECT_EQ(left.why, "it has\tmoved\noccurrences");
    ASSERT_EQ(back.size(), state.size());
    for (const auto& [uid, s] : state) {
        EXPECT_EQ(back[uid].href, s.href) << uid;
        EXPECT_EQ(back[uid].etag, s.etag) << uid;
        EXPECT_EQ(back[uid].digest, s.digest) << uid;
        EXPECT_EQ(back[uid].silenced, s.silenced) << uid;
        EXPECT_EQ(back[uid].time, s.time) << uid;
        EXPECT_EQ(back[uid].snoozed, s.snoozed) << uid;
    }
    // Bytes behind the end (a shrink the disk lost) are not read.
    EXPECT_TRUE(sync::DecodeState(text + "stale tail", back, backCollection, generation));
    for (std::size_t cut = 0; cut < text.size(); ++cut) {
        EXPECT_FALSE(sync::DecodeState(text.substr(0, cut), back, backCollection, generation))
            << cut;
        std::string flipped = text;
        flipped[cut] = static_cast<char>(flipped[cut] ^ 0x20);
        EXPECT_FALSE(sync::DecodeState(flipped, back, backCollection, generation)) << cut;
    }
}

// A save cut off by a power loss at every step, on a disk that keeps its
// shrinks and on one that loses them: the state read afterwards is the one
// before the save or the one saved, and the next save works.
TEST(SyncStateTest, ASaveCutAnywhereLeavesTheOldStateOrTheNew) {
    const std::string table = "/t/Date.Edb";
    State small, large, next;
    for (int i = 0; i < 40; ++i) large["u" + std::to_string(i)] = {"h", "\"e\"", "d", "", ""};
    small["only"] = {"only.ics", "\"1\"", "x", "", ""};
    next["n"] = {"n.ics", "\"2\"", "y", "", ""};
    sync::Collection c;
    for (const bool loseShrinks : {false, true}) {
        MemoryDisk::Image start;
        {
            MemoryDisk disk;
            sync::StateStore store(disk, table);
            State none;
            ASSERT_TRUE(store.Load(none, c));
            EXPECT_TRUE(none.empty());
            ASSERT_TRUE(store.Save(large, c));
            ASSERT_TRUE(store.Save(small, c));
            start = disk.Live();
        }
        for (std::int64_t allowed = 0;; ++allowed) {
            MemoryDisk disk(start, allowed);
            disk.LoseShrinks(loseShrinks);
            sync::StateStore store(disk, table);
            State seen;
            ASSERT_TRUE(store.Load(seen, c));
            ASSERT_EQ(seen.size(), 1u);
            const bool saved = store.Save(next, c);
            for (const MemoryDisk::Image& image : disk.PowerLossImages()) {
                MemoryDisk after(image);
                after.LoseShrinks(loseShrinks);
                sync::StateStore again(after, table);
                State found;
                ASSERT_TRUE(again.Load(found, c));
                const bool old = found.size() == 1 && found.count("only") == 1;
                const bool fresh = found.size() == 1 && found.count("n") == 1;
                EXPECT_TRUE(old || fresh) << "after " << allowed << " steps";
                ASSERT_TRUE(again.Save(large, c));
                sync::StateStore third(after, table);
                ASSERT_TRUE(third.Load(found, c));
                EXPECT_EQ(found.size(), large.size());
            }
            if (saved && !disk.dead()) break;
        }
    }
}

// Answers as servers write them: prefixes of their own choosing, a property
// not found in its own propstat, calendar data with escaped characters; and
// what is not an answer.
TEST(DavXmlTest, ReadsMultistatusAnswersAndRefusesTheRest) {
    const std::string answer =
        "<?xml version='1.0' encoding='utf-8'?>\n"
        "<multistatus xmlns=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\">"
        "<response><href>/alice/cal/</href><propstat><prop><resourcetype><collection/>"
        "<C:calendar/></resourcetype><getetag>\"c\"</getetag></prop>"
        "<status>HTTP/1.1 200 OK</status></propstat></response>"
        "<response><href>/alice/cal/a%40x.ics</href><propstat><prop><getetag>\"1\"</getetag>"
        "<C:calendar-data>BEGIN:VCALENDAR\r\nSUMMARY:a &amp; b</C:calendar-data></prop>"
        "<status>HTTP/1.1 200 OK</status></propstat><propstat><prop><displayname/></prop>"
        "<status>HTTP/1.1 404 Not Found</status></propstat></response>"
        "<response><href>/alice/cal/gone.ics</href><status>HTTP/1.1 404 Not Found</status>"
        "</response><sync-token>http://x/sync/7</sync-token></multistatus>";
    sync::Multistatus m;
    std::string why;
    ASSERT_TRUE(sync::ParseMultistatus(answer, m, why)) << why;
    ASSERT_EQ(m.resources.size(), 3u);
    // The two elements carry different prefixes, none for DAV: and C for CalDAV, so they are
    // matched by namespace and not by the prefix written.
    EXPECT_TRUE(m.resources[0].collection && m.resources[0].calendar);
    EXPECT_EQ(m.resources[1].href, "/alice/cal/a%40x.ics");
    EXPECT_EQ(m.resources[1].etag, "\"1\"");
    // The 404 in this resource's second propstat concerns displayname alone and must not make the
    // whole resource count as missing.
    EXPECT_EQ(m.resources[1].status, 200);
    // XML reads a line end as LF, which the calendar reader takes.
    EXPECT_EQ(m.resources[1].calendarData, "BEGIN:VCALENDAR\nSUMMARY:a & b");
    // Here the status stands directly in the response, with no propstat, so it is the resource
    // itself that is gone.
    EXPECT_EQ(m.resources[2].status, 404);
    EXPECT_EQ(m.syncToken, "http://x/sync/7");
    // The HTML page is well-formed XML but has the wrong root, as a login page might; the fourth
    // is cut off before its closing tag. The last declares an entity, and since entities can
    // expand to far more text than was sent, it is refused however small.
    for (const char* bad :
         {"", "not xml", "<html><body>Login</body></html>", "<multistatus xmlns=\"DAV:\">",
          "<?xml version=\"1.0\"?><!DOCTYPE m [<!ENTITY a \"aaaa\">]>"
          "<multistatus xmlns=\"DAV:\">&a;</multistatus>"}) {
        EXPECT_FALSE(sync::ParseMultistatus(bad, m, why)) << bad;
        EXPECT_FALSE(why.empty()) << bad;
    }
}

TEST(DavXmlTest, AddressesThatMayCarryThePassword) {
    std::string why, out;
    // The second argument permits plain http to a remote host. Without it, http is accepted only
    // for this machine, where the password does not cross the network. It lifts no other rule: ftp
    // is refused even with true, and a login written into the address even over https.
    EXPECT_TRUE(sync::UrlAllowed("https://cal.example.org/dav/", false, why));
    EXPECT_TRUE(sync::UrlAllowed("http://127.0.0.1:5232/a/", false, why));
    EXPECT_TRUE(sync::UrlAllowed("http://localhost/a/", false, why));
    EXPECT_FALSE(sync::UrlAllowed("http://cal.example.org/dav/", false, why));
    EXPECT_TRUE(sync::UrlAllowed("http://cal.example.org/dav/", true, why));
    EXPECT_FALSE(sync::UrlAllowed("https://me:pw@cal.example.org/", false, why));
    EXPECT_FALSE(sync::UrlAllowed("ftp://cal.example.org/", true, why));
    EXPECT_FALSE(sync::UrlAllowed("https://cal.example.org/a b/", false, why));
    // Redirects and hrefs stay on the same server.
    EXPECT_TRUE(sync::ResolveOnServer("https://c.example.org/a/", "/b/x.ics", out));
    EXPECT_EQ(out, "https://c.example.org/b/x.ics");
    // A name without a leading slash is put behind the base's last slash, while the one above
    // replaced the whole path. The port stays in both forms.
    EXPECT_TRUE(sync::ResolveOnServer("http://127.0.0.1:5232/a/", "x.ics", out));
    EXPECT_EQ(out, "http://127.0.0.1:5232/a/x.ics");
    // Host names ignore case and 443 is the default port of https, so this is the same server
    // written differently.
    EXPECT_TRUE(
        sync::ResolveOnServer("https://c.example.org/a/", "https://C.example.org:443/z", out));
    EXPECT_FALSE(sync::ResolveOnServer("https://c.example.org/a/", "https://evil.example/z", out));
    // The same host over http counts as another server, as following it would send the password
    // unencrypted.
    EXPECT_FALSE(sync::ResolveOnServer("https://c.example.org/a/", "http://c.example.org/z", out));
}

// A server that answers every request with the same multistatus, and
// counts what it was asked.
class OneAnswerServer : public sync::HttpClient {
public:
    explicit OneAnswerServer(std::string body) : body_(std::move(body)) {}
    bool Send(const sync::HttpRequest& request, sync::HttpResponse& response,
              std::string&) override {
        asked.push_back(request.method + " " + request.url);
        response.status = request.method == "PROPFIND" || request.method == "REPORT" ? 207 : 204;
        response.body = body_;
        return true;
    }
    std::vector<std::string> asked;

private:
    std::string body_;
};

std::string ListingOf(const std::string& href) {
    return "<multistatus xmlns=\"DAV:\"><response><href>" + href +
           "</href><propstat><prop><getetag>\"1\"</getetag></prop>"
           "<status>HTTP/1.1 200 OK</status></propstat></response>"
           "<sync-token>http://example.org/t/1</sync-token></multistatus>";
}

// Whatever a server lists, nothing is fetched, written or deleted outside
// the collection: a step back, escaped or not, is refused by name.
TEST(CalDavTest, NothingListedLeadsOutOfTheCollection) {
    const std::string cal = "http://127.0.0.1:5232/alice/cal/";
    struct Case {
        const char* href;
        bool inside;
    };
    const Case cases[] = {
        {"/alice/cal/a.ics", true},
        {"/alice/c%61l/a%20b.ics", true},
        {"/alice/cal/a%2Fb.ics", true},  // a UID with a slash, as it is written
        {"http://127.0.0.1:5232/alice/cal/a.ics", true},
        {"/alice/cal/../victim/v.ics", false},
        {"/alice/cal/..%2Fvictim%2Fv.ics", false},
        {"/alice/cal/%2E%2E%2Fvictim%2Fv.ics", false},
        {"/alice/cal/a%5C..%5Cv.ics", false},
        {"/alice/cal/sub/v.ics", false},
        {"/alice/calendar/v.ics", false},
        {"/alice/victim/v.ics", false},
        {"/alice/cal/..", false},
    };
    for (const Case& c : cases) {
        OneAnswerServer server(ListingOf(c.href));
        CalDavCollection collection(server, cal);
        std::map<std::string, std::string> etags, changed;
        std::vector<std::string> removed;
        std::string why, token;
        bool isCalendar = false, offers = false;
        EXPECT_EQ(collection.List(etags, isCalendar, offers, why), c.inside) << c.href;
        EXPECT_EQ(collection.Changes("", changed, removed, token, offers, why), c.inside) << c.href;
        if (!c.inside) {
            EXPECT_NE(why.find(c.href), std::string::npos) << why;
        }
        std::string etag;
        const std::string path = c.href[0] == '/' ? c.href : c.href + 21;
        collection.Put(path, "x", "\"1\"", etag, why);
        collection.Delete(path, "\"1\"", why);
        const auto writes =
            std::count_if(server.asked.begin(), server.asked.end(), [](const std::string& a) {
                return a.rfind("PUT", 0) == 0 || a.rfind("DELETE", 0) == 0;
            });
        EXPECT_EQ(writes, c.inside ? 2 : 0) << c.href;
    }
}

// A meeting as Thunderbird keeps it on a shared calendar: folded lines, a
// zone, two alarms, a dismissal of an earlier time.
const char kRichEvent[] =
    "BEGIN:VCALENDAR\r\nPRODID:-//Mozilla.org/NONSGML Mozilla Calendar V1.1//EN\r\n"
    "VERSION:2.0\r\nBEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nBEGIN:STANDARD\r\n"
    "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nDTSTART:19701025T030000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n"
    "BEGIN:VEVENT\r\nCREATED:20261201T090000Z\r\nUID:board-7@example.org\r\n"
    "SUMMARY:Board meeting\r\nORGANIZER;CN=Ann:mailto:ann@example.org\r\n"
    "ATTENDEE;CN=Bob;PARTSTAT=ACCEPTED:mailto:bob@example.org\r\n"
    "DESCRIPTION:Quarterly figures\\, then the budget for the next year and a lon\r\n"
    " g line that a calendar program folds\r\nLOCATION:Room 3\r\n"
    "DTSTART;TZID=Europe/Berlin:20270120T100000\r\n"
    "DTEND;TZID=Europe/Berlin:20270120T110000\r\nX-MOZ-LASTACK:20261220T080000Z\r\n"
    "SEQUENCE:2\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER;VALUE=DURATION:-PT15M\r\n"
    "DESCRIPTION:Board meeting\r\nEND:VALARM\r\nBEGIN:VALARM\r\nACTION:AUDIO\r\n"
    "TRIGGER:-P1D\r\nACKNOWLEDGED:20261220T08\r\n 0000Z\r\nEND:VALARM\r\nEND:VEVENT\r\n"
    "END:VCALENDAR\r\n";

// The physical lines of a text that are not in the other, in order.
std::vector<std::string> LinesNotIn(const std::string& a, const std::string& b) {
    const std::vector<std::string> in = TextLines(b);
    std::vector<std::string> out;
    for (const std::string& line : TextLines(a)) {
        if (std::find(in.begin(), in.end(), line) == in.end()) out.push_back(line);
    }
    return out;
}

TEST(EventEditTest, ADismissalWritesItsOwnLinesAndNothingElse) {
    DateTime ack;
    ASSERT_TRUE(DateTime::FromParts(2027, 1, 20, 8, 45, 30, ack));
    const std::string edited = ical::WithAcknowledged(kRichEvent, ack);
    EXPECT_EQ(
        LinesNotIn(edited, kRichEvent),
        std::vector<std::string>({"ACKNOWLEDGED:20270120T084530Z", "ACKNOWLEDGED:20270120T084530Z",
                                  "X-MOZ-LASTACK:20270120T084530Z"}));
    // The dismissals it had are replaced (the folded one with its fold);
    // every other line stays, in its place.
    EXPECT_EQ(LinesNotIn(kRichEvent, edited),
              std::vector<std::string>(
                  {"X-MOZ-LASTACK:20261220T080000Z", "ACKNOWLEDGED:20261220T08", " 0000Z"}));
    for (std::size_t at = edited.find('\n'); at != std::string::npos;
         at = edited.find('\n', at + 1)) {
        EXPECT_EQ(edited[at - 1], '\r') << "a line end that is not CRLF at " << at;
    }
    // Read back, the event is dismissed as of that moment.
    std::vector<ical::ImportEvent> events;
    std::string error;
    ASSERT_TRUE(ical::ReadCalendar(edited, events, error)) << error;
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].hasAcknowledged);
    EXPECT_EQ(events[0].acknowledged, ack);
    EXPECT_EQ(events[0].alarms.size(), 2u);
    // Before, the later of its two dismissals; LF line ends stay LF.
    ASSERT_TRUE(ical::ReadCalendar(kRichEvent, events, error)) << error;
    DateTime before;
    ASSERT_TRUE(DateTime::FromParts(2026, 12, 20, 8, 0, 0, before));
    EXPECT_EQ(events[0].acknowledged, before);
    const std::string lf =
        "BEGIN:VCALENDAR\nBEGIN:VTODO\nUID:t\nDUE:20270120T100000Z\nEND:VTODO\n"
        "END:VCALENDAR\n";
    EXPECT_EQ(ical::WithAcknowledged(lf, ack),
              "BEGIN:VCALENDAR\nBEGIN:VTODO\nUID:t\nDUE:20270120T100000Z\n"
              "X-MOZ-LASTACK:20270120T084530Z\nEND:VTODO\nEND:VCALENDAR\n");
}

// Snoozed: the event stays where it is, its alarms dismissed now, a snooze
// alarm related to the first, and Thunderbird's snooze time; snoozed again,
// the first snooze gives way. Read back (as another computer does), it
// reminds at the snooze; dismissed after it, not at all.
TEST(EventEditTest, ASnoozeStaysOnItsEvent) {
    DateTime now, until, later;
    ASSERT_TRUE(DateTime::FromParts(2027, 1, 20, 8, 45, 0, now));
    ASSERT_TRUE(DateTime::FromParts(2027, 1, 20, 8, 50, 0, until));
    ASSERT_TRUE(DateTime::FromParts(2027, 1, 20, 9, 45, 0, later));
    const std::string once = ical::WithSnooze(kRichEvent, until, now, "snooze-1", "alarm-1");
    EXPECT_EQ(
        LinesNotIn(once, kRichEvent),
        std::vector<std::string>(
            {"UID:alarm-1", "ACKNOWLEDGED:20270120T084500Z", "ACKNOWLEDGED:20270120T084500Z",
             "X-MOZ-LASTACK:20270120T084500Z", "X-MOZ-SNOOZE-TIME:20270120T085000Z", "UID:snooze-1",
             "DESCRIPTION:Reminder", "TRIGGER;VALUE=DATE-TIME:20270120T085000Z",
             "RELATED-TO;RELTYPE=SNOOZE:alarm-1"}));
    const std::string twice = ical::WithSnooze(once, later, until, "snooze-2", "unused");
    EXPECT_EQ(twice.find("snooze-1"), std::string::npos);
    EXPECT_EQ(twice.find("unused"), std::string::npos);
    EXPECT_NE(twice.find("RELATED-TO;RELTYPE=SNOOZE:alarm-1"), std::string::npos);
    EXPECT_EQ(
        std::count(twice.begin(), twice.end(), '\n') - std::count(once.begin(), once.end(), '\n'),
        0);
    std::vector<ical::ImportEvent> events;
    std::vector<ical::TimeZone> zones;
    std::string error;
    ASSERT_TRUE(ical::ReadCalendar(twice, events, error, &zones)) << error;
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].alarms.size(), 2u);  // the snooze is no alarm of its own
    EXPECT_TRUE(events[0].hasSnooze);
    EXPECT_EQ(events[0].snooze, later);
    const auto utc = [](DateTime t, DateTime& out) {
        out = t;
        return true;
    };
    DateTime early;
    ASSERT_TRUE(DateTime::FromParts(2027, 1, 1, 0, 0, 0, early));
    ImportPlan plan = PlanImport(events, early, utc, 256, zones);
    ASSERT_EQ(plan.schedules.size(), 1u);
    EXPECT_EQ(plan.schedules[0].at, later);
    events[0].acknowledged = DateTime::FromSeconds(later.Seconds() + 60);
    plan = PlanImport(events, early, utc, 256, zones);
    ASSERT_EQ(plan.schedules.size(), 1u);
    EXPECT_NE(plan.schedules[0].at, later);  // its own alarm again: dismissed, as the sync sees

    // A series is snoozed on the series itself; its moved occurrence only
    // has its alarm dismissed.
    const std::string series =
        "BEGIN:VCALENDAR\nBEGIN:VEVENT\nUID:s\nDTSTART:20270118T090000Z\nRRULE:FREQ=DAILY\n"
        "BEGIN:VALARM\nACTION:DISPLAY\nTRIGGER:-PT15M\nEND:VALARM\nEND:VEVENT\n"
        "BEGIN:VEVENT\nUID:s\nRECURRENCE-ID:20270121T090000Z\nDTSTART:20270121T100000Z\n"
        "END:VEVENT\nEND:VCALENDAR\n";
    const std::string snoozedSeries = ical::WithSnooze(series, until, now, "snooze-s", "alarm-s");
    EXPECT_EQ(LinesNotIn(snoozedSeries, series),
              std::vector<std::string>(
                  {"UID:alarm-s", "ACKNOWLEDGED:20270120T084500Z", "X-MOZ-LASTACK:20270120T084500Z",
                   "X-MOZ-SNOOZE-TIME:20270120T085000Z", "UID:snooze-s", "DESCRIPTION:Reminder",
                   "TRIGGER;VALUE=DATE-TIME:20270120T085000Z", "RELATED-TO;RELTYPE=SNOOZE:alarm-s",
                   "X-MOZ-LASTACK:20270120T084500Z"}));
    // Thunderbird names a series' snooze by its occurrence.
    const std::string thunderbird =
        "BEGIN:VCALENDAR\nBEGIN:VEVENT\nUID:t\nDTSTART:20270118T090000Z\nRRULE:FREQ=DAILY\n"
        "X-MOZ-LASTACK:20270120T084500Z\nX-MOZ-SNOOZE-TIME-1800435600000000:20270120T085000Z\n"
        "END:VEVENT\nEND:VCALENDAR\n";
    ASSERT_TRUE(ical::ReadCalendar(thunderbird, events, error, &zones)) << error;
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].hasSnooze);
    EXPECT_EQ(events[0].snooze, until);
}

TEST(EventEditTest, AChangeMadeHereWritesOnlyTheLinesItOwns) {
    ical::EventChange rename;
    rename.rename = true;
    rename.oldSummary = "Board meeting";
    rename.newSummary = "Board meeting, room 5";
    ASSERT_TRUE(DateTime::FromParts(2027, 1, 20, 8, 45, 30, rename.stampUtc));
    std::string out, why;
    ASSERT_TRUE(ical::WithChange(kRichEvent, rename, out, why)) << why;
    EXPECT_EQ(LinesNotIn(out, kRichEvent),
              std::vector<std::string>({"SUMMARY:Board meeting\\, room 5", "SEQUENCE:3",
                                        "DESCRIPTION:Board meeting\\, room 5"}));
    EXPECT_EQ(LinesNotIn(kRichEvent, out),
              std::vector<std::string>(
                  {"SUMMARY:Board meeting", "SEQUENCE:2", "DESCRIPTION:Board meeting"}));
    // An hour later: its times in its zone, the alarms' offsets as they
    // were, the rest untouched. An event without SEQUENCE gets one.
    ical::EventChange later;
    later.shift = 3600;
    later.stampUtc = rename.stampUtc;
    ASSERT_TRUE(ical::WithChange(kRichEvent, later, out, why)) << why;
    EXPECT_EQ(LinesNotIn(out, kRichEvent),
              std::vector<std::string>({"DTSTART;TZID=Europe/Berlin:20270120T110000",
                                        "DTEND;TZID=Europe/Berlin:20270120T120000", "SEQUENCE:3"}));
    const std::string series =
        "BEGIN:VCALENDAR\nBEGIN:VEVENT\nUID:s\nDTSTART;VALUE=DATE:20270120\n"
        "DTEND;VALUE=DATE:20270121\nSUMMARY:Trip\nEND:VEVENT\nBEGIN:VEVENT\nUID:s\n"
        "RECURRENCE-ID;VALUE=DATE:20270127\nDTSTART;VALUE=DATE:20270128\nSUMMARY:Trip\n"
        "END:VEVENT\nEND:VCALENDAR\n";
    later.shift = 86400;
    ASSERT_TRUE(ical::WithChange(series, later, out, why)) << why;
    EXPECT_EQ(out,
              "BEGIN:VCALENDAR\nBEGIN:VEVENT\nUID:s\nDTSTART;VALUE=DATE:20270121\n"
              "DTEND;VALUE=DATE:20270122\nSUMMARY:Trip\nSEQUENCE:1\nEND:VEVENT\nBEGIN:VEVENT\n"
              "UID:s\nRECURRENCE-ID;VALUE=DATE:20270127\nDTSTART;VALUE=DATE:20270128\n"
              "SUMMARY:Trip\nEND:VEVENT\nEND:VCALENDAR\n");
    // A whole-day event moved by part of a day is not made a timed one.
    later.shift = 3600;
    EXPECT_FALSE(ical::WithChange(series, later, out, why));
    EXPECT_EQ(why, "it is a whole-day event, which moves by whole days only");
    // A long summary is folded as it is written, in the text's line ends.
    rename.newSummary = std::string(100, 'x');
    rename.oldSummary = "Trip";
    ASSERT_TRUE(ical::WithChange(series, rename, out, why)) << why;
    EXPECT_NE(out.find("SUMMARY:" + std::string(67, 'x') + "\n " + std::string(33, 'x') + "\n"),
              std::string::npos)
        << out;
}

// A series changed here: moved as a whole by a new time of day, its
// excluded dates, its end and its moved occurrences move with it (each still
// names the occurrence it replaces, and a cancelled one stays cancelled); a
// new repeat replaces the rule and its dates and leaves the rest.
TEST(EventEditTest, ASeriesChangedHereKeepsItsOccurrencesInStep) {
    const std::string weekly =
        "BEGIN:VCALENDAR\r\nBEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nBEGIN:STANDARD\r\n"
        "DTSTART:19701025T030000\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\n"
        "END:STANDARD\r\nEND:VTIMEZONE\r\nBEGIN:VEVENT\r\nUID:w\r\n"
        "DTSTART;TZID=Europe/Berlin:20270111T090000\r\n"
        "DTEND;TZID=Europe/Berlin:20270111T093000\r\n"
        "RRULE:FREQ=WEEKLY;UNTIL=20270301T080000Z\r\n"
        "EXDATE;TZID=Europe/Berlin:20270118T090000,20270125T090000\r\nSUMMARY:Sync\r\n"
        "LOCATION:Room 2\r\nBEGIN:VALARM\r\nTRIGGER:-PT10M\r\nACTION:DISPLAY\r\n"
        "END:VALARM\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nUID:w\r\n"
        "RECURRENCE-ID;TZID=Europe/Berlin:20270201T090000\r\n"
        "DTSTART;TZID=Europe/Berlin:20270202T140000\r\n"
        "DTEND;TZID=Europe/Berlin:20270202T143000\r\nSUMMARY:Sync\r\nBEGIN:VALARM\r\n"
        "TRIGGER;VALUE=DATE-TIME:20270202T125000Z\r\nACTION:DISPLAY\r\nEND:VALARM\r\n"
        "END:VEVENT\r\nBEGIN:VEVENT\r\nUID:w\r\n"
        "RECURRENCE-ID;TZID=Europe/Berlin:20270208T090000\r\nSTATUS:CANCELLED\r\n"
        "DTSTART;TZID=Europe/Berlin:20270208T090000\r\nSUMMARY:Sync\r\nEND:VEVENT\r\n"
        "END:VCALENDAR\r\n";
    ical::EventChange later;
    later.shift = 3600;
    later.series = true;
    ASSERT_TRUE(DateTime::FromParts(2027, 1, 20, 8, 45, 30, later.stampUtc));
    std::string out, why;
    ASSERT_TRUE(ical::WithChange(weekly, later, out, why)) << why;
    EXPECT_EQ(LinesNotIn(out, weekly),
              std::vector<std::string>({
                  "DTSTART;TZID=Europe/Berlin:20270111T100000",
                  "DTEND;TZID=Europe/Berlin:20270111T103000",
                  "RRULE:FREQ=WEEKLY;UNTIL=20270301T090000Z",
                  "EXDATE;TZID=Europe/Berlin:20270118T100000,20270125T100000",
                  "SEQUENCE:1",
                  "RECURRENCE-ID;TZID=Europe/Berlin:20270201T100000",
                  "DTSTART;TZID=Europe/Berlin:20270202T150000",
                  "DTEND;TZID=Europe/Berlin:20270202T153000",
                  "TRIGGER;VALUE=DATE-TIME:20270202T135000Z",
                  "RECURRENCE-ID;TZID=Europe/Berlin:20270208T100000",
                  "DTSTART;TZID=Europe/Berlin:20270208T100000",
              }));
    EXPECT_EQ(LinesNotIn(weekly, out).size(), 10u);
    // Every day from a new start instead: the rule and its dates replaced
    // where they stood, the start moved, the moved occurrences left alone.
    ical::EventChange daily = later;
    daily.series = false;
    daily.newRule = true;
    daily.shift = 86400;
    daily.rrule = "FREQ=DAILY";
    daily.dates = {"EXDATE;TZID=Europe/Berlin:20270115T090000"};
    ASSERT_TRUE(ical::WithChange(weekly, daily, out, why)) << why;
    EXPECT_EQ(
        LinesNotIn(out, weekly),
        std::vector<std::string>({"DTSTART;TZID=Europe/Berlin:20270112T090000",
                                  "DTEND;TZID=Europe/Berlin:20270112T093000", "RRULE:FREQ=DAILY",
                                  "EXDATE;TZID=Europe/Berlin:20270115T090000", "SEQUENCE:1"}));
    EXPECT_NE(out.find("RRULE:FREQ=DAILY\r\nEXDATE;TZID=Europe/Berlin:20270115T090000\r\n"
                       "SUMMARY:Sync\r\n"),
              std::string::npos)
        << out;
    // No longer repeating: the rule and its dates go, nothing else.
    daily.rrule.clear();
    daily.dates.clear();
    daily.shift = 0;
    ASSERT_TRUE(ical::WithChange(weekly, daily, out, why)) << why;
    EXPECT_EQ(LinesNotIn(out, weekly), std::vector<std::string>({"SEQUENCE:1"}));
    EXPECT_EQ(
        LinesNotIn(weekly, out),
        std::vector<std::string>({"RRULE:FREQ=WEEKLY;UNTIL=20270301T080000Z",
                                  "EXDATE;TZID=Europe/Berlin:20270118T090000,20270125T090000"}));
}

// Tabrino.ini is shared: the window and the companion change their own
// section and keep every other line.
TEST(SyncSettingsTest, TheSyncSectionIsReadAndReplacedAlone) {
    const std::string table = "C:\\Tabrino\\Date.Edb";
    const std::string ini =
        "[hotkey]\r\nkey=Ctrl+Alt+T\r\n[sync]\nurl=http://a/old/\nuser=bob\n[x]\r\ny=1\r\n";
    const SyncSettings read = ReadSyncSettings(ini, table);
    EXPECT_EQ(read.url, "http://a/old/");
    EXPECT_EQ(read.user, "bob");
    const std::string written =
        WithSyncSettings(ini, table, {"https://cal.example.org/dav/", "alice"});
    EXPECT_EQ(written,
              "[hotkey]\r\nkey=Ctrl+Alt+T\r\n[x]\r\ny=1\r\n[sync]\r\nurl=https://cal.example.org/"
              "dav/\r\nuser=alice\r\n");
    EXPECT_EQ(ReadSyncSettings(written, table).user, "alice");
    // Syncing stopped: the section goes, the rest stays.
    EXPECT_EQ(WithSyncSettings(written, table, {}), "[hotkey]\r\nkey=Ctrl+Alt+T\r\n[x]\r\ny=1\r\n");
    // A line end typed into a field cannot start a section of its own.
    const std::string sneaky = WithSyncSettings("", table, {"https://a/\r\n[hotkey]", "bob"});
    EXPECT_EQ(ReadSyncSettings(sneaky, table).url, "https://a/  [hotkey]");
    EXPECT_EQ(sneaky.find("\n[hotkey]"), std::string::npos);
}

// Two tables in one folder share Tabrino.ini but never a calendar: the
// program's own Date.Edb keeps [sync], any other its own section.
TEST(SyncSettingsTest, EachTableOfAFolderKeepsItsOwnCalendar) {
    EXPECT_EQ(SyncSectionOf("Date.Edb"), "sync");
    EXPECT_EQ(SyncSectionOf("/home/me/DATE.EDB"), "sync");
    EXPECT_EQ(SyncSectionOf("D:\\work\\Other.edb"), "sync other.edb");
    std::string ini = WithSyncSettings("", "/t/Date.Edb", {"https://c.example/a/", "alice"});
    EXPECT_TRUE(ReadSyncSettings(ini, "/t/other.edb").url.empty());
    ini = WithSyncSettings(ini, "/t/other.edb", {"https://c.example/b/", "bob"});
    EXPECT_EQ(ReadSyncSettings(ini, "/t/Date.Edb").url, "https://c.example/a/");
    EXPECT_EQ(ReadSyncSettings(ini, "/t/other.edb").url, "https://c.example/b/");
    EXPECT_EQ(ReadSyncSettings(ini, "/t/Other.EDB").user, "bob");
    // Stopping one table's sync leaves the other's.
    ini = WithSyncSettings(ini, "/t/Date.Edb", {});
    EXPECT_TRUE(ReadSyncSettings(ini, "/t/Date.Edb").url.empty());
    EXPECT_EQ(ReadSyncSettings(ini, "/t/other.edb").url, "https://c.example/b/");
}

TEST(SyncSettingsTest, ThePasswordIsKeptUnderTheUserAndServer) {
    EXPECT_EQ(SyncPasswordTarget("https://Cal.Example.ORG:8443/dav/alice/", "alice"),
              "Tabrino sync alice@cal.example.org");
    EXPECT_EQ(SyncPasswordTarget("http://127.0.0.1:5232/", "bob"), "Tabrino sync bob@127.0.0.1");
}

// The companion's result as the window tells it: the tray's line, the
// login refused, the copies named; and what 测试 found. The window reads the
// result's kind, never its words: every detail below is a sentence that
// would mislead a reader of words.
TEST(SyncReportTest, TheWindowTellsTheSyncsResultByItsKind) {
    DateTime now;
    ASSERT_TRUE(DateTime::FromParts(2027, 1, 5, 9, 5, 0, now));
    const std::string misleading = "the server refused the user name or password (HTTP 503)";
    struct Case {
        sync::Failure failure;
        long status;
        std::string line;
    };
    const Case cases[] = {
        {sync::Failure::kNone, 0, "已同步 9:05"},
        {sync::Failure::kLoginRefused, 401, "同步失败：用户名或密码不对"},
        {sync::Failure::kHttpStatus, 507, "同步失败：服务器出错（HTTP 507）"},
        {sync::Failure::kUnreachable, 0, "同步失败：无法连接服务器"},
        {sync::Failure::kTable, 0, "同步失败：日程表无法修改"},
        {sync::Failure::kAnotherSync, 0, "同步失败：另一次同步正在进行"},
        {sync::Failure::kStopped, 0, "同步失败：已中止"},
        {sync::Failure::kNoPassword, 0, "同步失败：没有保存的密码"},
        {sync::Failure::kInsecureAddress, 0, "同步失败：地址须以 https:// 开头"},
        {sync::Failure::kNoCalendar, 0, "同步失败：该地址下没有日历"},
        {sync::Failure::kSeveralCalendars, 0, "同步失败：地址下有几个日历，请在同步设置里选一个"},
        {sync::Failure::kSettings, 0, "同步失败：同步设置有误"},
    };
    for (const Case& c : cases) {
        sync::Result r;
        r.failure = c.failure;
        r.status = c.status;
        r.detail = misleading;
        // Whatever else the companion printed around its result line.
        const std::string output = "tabrino-cli: warning: " + misleading + "\n" +
                                   sync::EncodeResult(r) + "\r\nHTTP 401 password\n";
        const SyncReport report =
            ReadSyncRun(c.failure == sync::Failure::kNone ? 0 : 5, output, now);
        EXPECT_EQ(report.ok, c.failure == sync::Failure::kNone) << report.line;
        EXPECT_EQ(report.line, c.line);
        EXPECT_EQ(report.loginRefused, c.failure == sync::Failure::kLoginRefused) << c.line;
    }

    sync::Result kept;
    kept.ran = true;
    kept.copies = {{"开会", "2027年1月8日9时30分00秒"}, {"午饭\"\\", "2027年1月8日12时00秒"}};
    EXPECT_EQ(ReadSyncRun(0, sync::EncodeResult(kept), now).line,
              "已同步 9:05（两边都改过，另存为：开会、午饭\"\\）");
    // No result at all: the companion missing, or one that said only words.
    EXPECT_EQ(ReadSyncRun(-1, "", now).line, "同步失败：找不到 tabrino-cli.exe");
    const SyncReport words = ReadSyncRun(
        0, "2 sent, 1 received, 0 deleted here, 0 deleted there, 0 conflicts kept, 0 left alone\n",
        now);
    EXPECT_FALSE(words.ok);
    EXPECT_EQ(words.line, "同步失败：tabrino-cli.exe 没有给出结果");

    sync::Result dry;
    dry.dryRun = true;
    dry.planned = {{sync::Step::kTake, "Dentist", ""},
                   {sync::Step::kTake, "Team call", ""},
                   {sync::Step::kSend, "开会", ""},
                   {sync::Step::kDeleteHere, "x", ""}};
    SyncTrial t = ReadSyncTrial(0, sync::EncodeResult(dry));
    EXPECT_TRUE(t.ok);
    EXPECT_EQ(t.text, "连接成功：将收到 2 个日程，发送 1 个，另有 1 处改动。");
    sync::Result several;
    several.failure = sync::Failure::kSeveralCalendars;
    several.calendars = {{"http://127.0.0.1:5232/alice/work/", "Work"},
                         {"http://127.0.0.1:5232/alice/home/", ""}};
    t = ReadSyncTrial(1, sync::EncodeResult(several));
    EXPECT_FALSE(t.ok);
    EXPECT_EQ(t.calendars, several.calendars);
    sync::Result refused;
    refused.failure = sync::Failure::kLoginRefused;
    t = ReadSyncTrial(5, sync::EncodeResult(refused));
    EXPECT_EQ(t.text, "连接失败：用户名或密码不对。");
}

// The result line: every field back as it was, texts in the table's code
// page across the UTF-8 of the line; anything else is no result.
TEST(SyncResultTest, EveryFieldComesBackAndNothingElseReads) {
    sync::Result r;
    r.failure = sync::Failure::kHttpStatus;
    r.status = 503;
    r.detail = "HTTP 503 for a write \"quoted\"\t\x01";
    r.sent = 3, r.received = 4, r.deletedHere = 5, r.deletedThere = 6, r.conflicts = 1;
    r.leftAlone = 2, r.retry = 7;
    r.copies = {{"开会", "2027年1月8日9时30分00秒"}};
    r.leftAloneNotes = {{"/u1/cal/a.ics", "it is over, cancelled or done"}};
    r.calendars = {{"http://x/日历/", "工作"}};
    r.url = "http://127.0.0.1:5232/u1/tabrino/";
    r.ran = true;
    r.dryRun = true;
    r.planned = {{sync::Step::kLeaveAlone, "/u1/cal/b.ics", "its event has no UID"}};
    const std::string line = sync::EncodeResult(r);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    sync::Result back;
    ASSERT_TRUE(sync::DecodeResult("some words\n" + line + "\n", back));
    EXPECT_EQ(back.failure, r.failure);
    EXPECT_EQ(back.status, 503);
    EXPECT_EQ(back.detail, r.detail);
    EXPECT_EQ(std::vector<int>({back.sent, back.received, back.deletedHere, back.deletedThere,
                                back.conflicts, back.leftAlone, back.retry}),
              std::vector<int>({3, 4, 5, 6, 1, 2, 7}));
    ASSERT_EQ(back.copies.size(), 1u);
    EXPECT_EQ(back.copies[0].name, "开会");
    EXPECT_EQ(back.copies[0].time, r.copies[0].time);
    ASSERT_EQ(back.leftAloneNotes.size(), 1u);
    EXPECT_EQ(back.leftAloneNotes[0].why, r.leftAloneNotes[0].why);
    EXPECT_EQ(back.calendars, r.calendars);
    EXPECT_EQ(back.url, r.url);
    EXPECT_TRUE(back.ran);
    EXPECT_TRUE(back.dryRun);
    ASSERT_EQ(back.planned.size(), 1u);
    EXPECT_EQ(back.planned[0].step, sync::Step::kLeaveAlone);
    EXPECT_EQ(back.planned[0].what, "/u1/cal/b.ics");

    for (const std::string& bad :
         {std::string(), std::string("{\"tabrino-sync\":1"), line.substr(0, line.size() - 1),
          "x" + line, std::string("{\"tabrino-sync\":1,\"failure\":\"hungry\"}"),
          std::string(
              "{\"tabrino-sync\":1,\"failure\":\"none\",\"copies\":[[[[[[[[[[]]]]]]]]]]}")}) {
        EXPECT_FALSE(sync::DecodeResult(bad, back)) << bad;
    }
}

// The hotkey kept beside the sync's settings: written and read back, Ctrl+A
// when nothing (or nothing readable) is kept, "none" for no hotkey.
TEST(HotkeyChoiceTest, KeptAsTextAndReadBack) {
    const HotkeyChoice cases[] = {{'A', kHotkeyCtrl},
                                  {0x74, kHotkeyCtrl | kHotkeyAlt},
                                  {'7', kHotkeyShift | kHotkeyAlt},
                                  {186, kHotkeyCtrl | kHotkeyShift},
                                  {0, 0}};
    const char* const texts[] = {"Ctrl+A", "Ctrl+Alt+F5", "Alt+Shift+7", "Ctrl+Shift+#186", "none"};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(FormatHotkey(cases[i]), texts[i]);
        HotkeyChoice back{1, 1};
        ASSERT_TRUE(ParseHotkey(texts[i], back)) << texts[i];
        EXPECT_EQ(back, cases[i]) << texts[i];
    }
    HotkeyChoice c;
    for (const char* bad :
         {"", "Ctrl+", "Ctrl+Ctrl+A", "Hyper+A", "Ctrl+a", "F25", "#0", "Ctrl+AB"}) {
        EXPECT_FALSE(ParseHotkey(bad, c)) << bad;
    }
    EXPECT_EQ(HotkeyFromSettings(""), HotkeyChoice());
    EXPECT_EQ(HotkeyFromSettings("[hotkey]\r\nkey=Ctrl+Hyper+A\r\n"), HotkeyChoice());
    const std::string ini = WithHotkey(WithSyncSettings("", "Date.Edb", {"https://a/", "bob"}),
                                       {0x74, kHotkeyCtrl | kHotkeyAlt}, "Ctrl+A");
    EXPECT_EQ(FormatHotkey(HotkeyFromSettings(ini)), "Ctrl+Alt+F5");
    EXPECT_EQ(HotkeyToldBusy(ini), "Ctrl+A");
    EXPECT_EQ(ReadSyncSettings(ini, "Date.Edb").user, "bob");

    // The start-at-login shortcut's hotkey follows the choice: none for
    // none, and none for a key the shell's shortcuts cannot name.
    EXPECT_EQ(ShortcutHotkey(HotkeyChoice()), "Ctrl+A");
    EXPECT_EQ(ShortcutHotkey({0x74, kHotkeyCtrl | kHotkeyAlt}), "Ctrl+Alt+F5");
    EXPECT_EQ(ShortcutHotkey({'T', kHotkeyCtrl | kHotkeyAlt}), "Ctrl+Alt+T");
    EXPECT_EQ(ShortcutHotkey({0, 0}), "");
    EXPECT_EQ(ShortcutHotkey({186, kHotkeyCtrl | kHotkeyShift}), "");
}

}  // namespace
}  // namespace tabrino
