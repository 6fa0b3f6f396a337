// Cuts the power after every possible step of scripted sessions, with the
// unflushed writes of that moment lost, torn or reordered in every way the
// disk model allows, and checks that the table reopens with every
// acknowledged change, nothing twice and nothing half: the change under way
// at the cut is either wholly there or not at all.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "schedule_table.h"
#include "table_format.h"
#include "test_support.h"

namespace tabrino {
namespace {

using test::MemoryDisk;

using test::kPassword;
constexpr char kPath[] = "Date.Edb";

struct Row {
    std::string name, time;
    bool deleted;
    std::string rule;
    bool operator==(const Row& o) const {
        return name == o.name && time == o.time && deleted == o.deleted && rule == o.rule;
    }
};
using Model = std::vector<Row>;

struct Op {
    enum Kind { kAdd, kAddMany, kDelete, kPurge, kReplace, kMerge } kind;
    std::string name, time;
    int many = 0;      // kAddMany: name-0 .. name-(many-1), all at time
    std::string rule;  // kReplace: the first record named name gets time and rule
};
Op Add(const std::string& name, const std::string& time) {
    return {Op::kAdd, name, time, 0, ""};
}
Op AddMany(const std::string& name, const std::string& time, int many) {
    return {Op::kAddMany, name, time, many, ""};
}
Op Delete(const std::string& name) {
    return {Op::kDelete, name, "", 0, ""};
}
Op Purge() {
    return {Op::kPurge, "", "", 0, ""};
}
// A repeating schedule moving on, or a rule set: one record rewritten.
Op Replace(const std::string& name, const std::string& time, const std::string& rule) {
    return {Op::kReplace, name, time, 0, rule};
}

// An import meeting a changed event: the first live record named name
// gets time (and no rule), and added comes behind the last, in one change.
Op Merge(const std::string& name, const std::string& time, const std::string& added) {
    return {Op::kMerge, name, time, 0, added};
}

std::vector<Schedule> Batch(const Op& op) {
    std::vector<Schedule> rows;
    for (int i = 0; i < op.many; ++i) rows.push_back({op.name + "-" + std::to_string(i), op.time});
    return rows;
}

// What the op does to the model when it takes effect.
Model Applied(Model m, const Op& op) {
    switch (op.kind) {
    case Op::kAdd:
        m.push_back({op.name, op.time, false, ""});
        break;
    case Op::kAddMany:
        for (const Schedule& r : Batch(op)) m.push_back({r.name, r.time, false, ""});
        break;
    case Op::kDelete:
        for (Row& r : m) {
            if (r.name == op.name) {
                r.deleted = true;
                break;
            }
        }
        break;
    case Op::kReplace:
        for (Row& r : m) {
            if (r.name == op.name && !r.deleted) {
                r.time = op.time;
                r.rule = op.rule;
                break;
            }
        }
        break;
    case Op::kMerge:
        for (Row& r : m) {
            if (r.name == op.name && !r.deleted) {
                r.time = op.time;
                r.rule = "";
                break;
            }
        }
        m.push_back({op.rule, op.time, false, ""});
        break;
    case Op::kPurge: {
        Model kept;
        for (const Row& r : m) {
            if (!r.deleted) kept.push_back(r);
        }
        m = kept;
        break;
    }
    }
    return m;
}

// Runs op as the program does (a delete finds the first record with the name
// from record 1, as the reminder check does); true when the table said so.
bool RunOp(ScheduleTable& t, const Op& op) {
    switch (op.kind) {
    case Op::kAdd:
        return t.AddRecord(op.name, op.time);
    case Op::kAddMany:
        return t.AddRecords(Batch(op));
    case Op::kDelete:
        t.GoToFirstRecord();
        if (!t.FindRecord([&] { return t.ReadField(kNameFieldName) == op.name; })) return true;
        return t.DeleteCurrentRecord();
    case Op::kPurge:
        return t.PurgeDeletedRecords();
    case Op::kReplace:
        t.GoToFirstRecord();
        for (const Schedule& r : t.Records()) {
            if (r.name == op.name) return t.Replace(r.name, r.time, op.time, op.rule);
        }
        return true;
    case Op::kMerge:
        return t.MergeRecords([&](const std::vector<Schedule>& current) {
            ScheduleTable::Merge m;
            for (std::size_t i = 0; i < current.size(); ++i) {
                if (current[i].name == op.name) {
                    m.replace.push_back({i, {op.name, op.time}});
                    break;
                }
            }
            m.add.push_back({op.rule, op.time});
            return m;
        });
    }
    return false;
}

Model Read(ScheduleTable& t) {
    Model m;
    t.GoToFirstRecord();
    for (std::int64_t i = t.RecordCount(); i > 0; --i) {
        m.push_back({t.ReadField(1), t.ReadField(2), t.IsCurrentRecordDeleted(), t.ReadRule()});
        t.SkipRecords();
    }
    return m;
}

struct Script {
    const char* name;
    std::vector<Op> ops;
};

std::vector<Script> Scripts() {
    return {
        {"adds and deletes",
         {Add("开会", "2010年1月22日9时30分00秒"), Add("午饭", "2010年1月22日12时00秒"),
          Add("x", "abc00秒"), Delete("午饭"), Purge(), Add("晚饭", "2010年1月22日18时00秒"),
          Delete("开会"), Purge(), Add("y", "t")}},
        {"same names and marks left unpurged",
         {Add("same", "1"), Add("same", "2"), Delete("same"), Add("z", "3"), Purge(), Delete("z"),
          Add("w", "4"), Delete("same"), Purge(), Purge(), Add("v", "5")}},
        {"everything removed",
         {Add("a", "1"), Delete("a"), Purge(), Add("b", "2"), Add("c", "3"), Delete("b"),
          Delete("c"), Purge(), Add("d", "4")}},
        {"repeating schedules moving on",
         {Add("a", "1"), Add("b", "2"), Replace("a", "3", "20100122T093000 FREQ=DAILY"),
          Delete("b"), Purge(), Replace("a", "4", "20100122T093000 FREQ=DAILY"), Add("c", "5"),
          Replace("c", "5", "20100123T093000 FREQ=WEEKLY;BYDAY=SA"), Replace("a", "4", "")}},
        {"imports that replace and add",
         {Add("a", "1"), Add("b", "2"), Replace("b", "2", "20100122T093000 FREQ=DAILY"),
          Merge("b", "5", "c"), Delete("a"), Merge("c", "6", "d"), Purge(), Merge("d", "7", "e"),
          Merge("nobody", "8", "f")}},
        {"imports among adds and deletes",
         {Add("a", "1"), AddMany("导入", "2027年1月1日9时0分00秒", 3), Delete("导入-1"), Purge(),
          AddMany("b", "2", 2), Delete("a"), AddMany("c", "3", 1), Purge(), Add("d", "4")}},
    };
}

class TableCrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        MemoryDisk disk;
        ScheduleTable t(disk);
        ASSERT_TRUE(t.CreateTableFile(kPath, kPassword, 100));
        fresh_ = disk.Live();
    }

    // The fresh table after ops, each applied to model too.
    MemoryDisk::Image After(const std::vector<Op>& ops, Model& model) {
        MemoryDisk disk(fresh_);
        ScheduleTable t(disk);
        EXPECT_TRUE(t.OpenTable(kPath, kPassword));
        for (const Op& op : ops) {
            EXPECT_TRUE(RunOp(t, op));
            model = Applied(model, op);
        }
        return disk.Live();
    }

    MemoryDisk::Image fresh_;
};

// Which of the images a cut can leave are checked (all of them natively).
bool Sampled(std::size_t image, std::int64_t step) {
    return test::Sampled(image, static_cast<std::size_t>(step));
}

// The schedules a user sees: marked records left out.
Model Live(const Model& m) {
    Model live;
    for (const Row& r : m) {
        if (!r.deleted) live.push_back(r);
    }
    return live;
}

// Every image the cut can leave opens, shows exactly the acknowledged
// changes or those and the one under way, and takes changes again. With
// liveOnly, marked records are not compared (an upgrade purges them).
void CheckEveryImage(const MemoryDisk& disk, const Model& acknowledged, const Model& withNext,
                     const std::string& where, std::int64_t step, int& images,
                     bool liveOnly = false) {
    const bool loseShrinks = disk.losesShrinks();
    const std::vector<MemoryDisk::Image> all = disk.PowerLossImages();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (!Sampled(i, step)) continue;
        const MemoryDisk::Image& image = all[i];
        MemoryDisk after(image);
        after.LoseShrinks(loseShrinks);
        ScheduleTable t(after);
        ASSERT_TRUE(t.OpenTable(kPath, kPassword)) << where;
        const Model seen = Read(t);
        if (liveOnly) {
            EXPECT_TRUE(Live(seen) == Live(acknowledged) || Live(seen) == Live(withNext)) << where;
        } else {
            EXPECT_TRUE(seen == acknowledged || seen == withNext) << where;
        }
        ASSERT_TRUE(t.AddRecord("after", "crash")) << where;
        ScheduleTable again(after);
        ASSERT_TRUE(again.OpenTable(kPath, kPassword)) << where;
        Model expect = seen;
        expect.push_back({"after", "crash", false, ""});
        EXPECT_EQ(liveOnly ? Live(Read(again)) : Read(again), liveOnly ? Live(expect) : expect)
            << where;
        ++images;
    }
}

// Runs script from start, cutting the power after every step, with one
// program or two taking turns (each change by the other one than the last,
// each reading what the other wrote).
void CutAfterEveryStep(const MemoryDisk::Image& start, const Script& s, bool twoPrograms,
                       bool liveOnly = false, bool loseShrinks = false,
                       bool shrinksComeBack = false) {
    Model initial;
    std::int64_t total = 0;
    {
        MemoryDisk disk(start);
        disk.LoseShrinks(loseShrinks);
        disk.LoseShrinksAtPowerLoss(shrinksComeBack);
        ScheduleTable t(disk);
        ASSERT_TRUE(t.OpenTable(kPath, kPassword));
        initial = Read(t);
        for (const Op& op : s.ops) ASSERT_TRUE(RunOp(t, op)) << s.name;
        total = disk.steps();
    }
    ASSERT_GT(total, 20) << s.name;
    const std::string who = std::string(twoPrograms ? " (two programs)" : "") +
                            (loseShrinks ? " (shrinks lost)" : "") +
                            (shrinksComeBack ? " (shrinks undone by the cut)" : "");
    int images = 0;
    for (std::int64_t allowed = 0; allowed <= total; ++allowed) {
        MemoryDisk disk(start, allowed);
        disk.LoseShrinks(loseShrinks);
        disk.LoseShrinksAtPowerLoss(shrinksComeBack);
        ScheduleTable a(disk), b(disk);
        ASSERT_TRUE(a.OpenTable(kPath, kPassword));
        ASSERT_TRUE(b.OpenTable(kPath, kPassword));
        Model acknowledged = initial, withNext;
        for (std::size_t i = 0; i < s.ops.size(); ++i) {
            withNext = Applied(acknowledged, s.ops[i]);
            ScheduleTable& t = twoPrograms && i % 2 == 1 ? b : a;
            if (!RunOp(t, s.ops[i])) break;
            acknowledged = withNext;
            if (disk.dead()) break;
        }
        if (!disk.dead()) withNext = acknowledged;
        CheckEveryImage(
            disk, acknowledged, withNext,
            std::string(s.name) + who + ": power lost after step " + std::to_string(allowed),
            allowed, images, liveOnly);
        if (::testing::Test::HasFatalFailure()) return;
    }
    EXPECT_GT(images, 3 * total / static_cast<std::int64_t>(test::kSampleEvery)) << s.name << who;
}

TEST_F(TableCrashTest, ReopenShowsTheAcknowledgedChangesAndAtMostTheOneUnderWay) {
    // The model is the same code in both builds; as Windows code under Wine,
    // where it runs several times slower, the two-program runs are left to
    // the native build.
#ifdef _WIN32
    const bool programs[] = {false};
#else
    const bool programs[] = {false, true};
#endif
    for (const Script& s : Scripts()) {
        for (const bool two : programs) {
            CutAfterEveryStep(fresh_, s, two);
            if (HasFatalFailure()) return;
        }
    }
}

// The same on storage that keeps flushed writes but loses every shrinking of
// the file: bytes of earlier changes stay behind the records, and a cut in
// the middle of a purge must still leave the table that opens.
TEST_F(TableCrashTest, ACutWhereShrinksAreLostLeavesATableThatOpens) {
    for (const Script& s : Scripts()) {
        CutAfterEveryStep(fresh_, s, false, false, true);
        if (HasFatalFailure()) return;
    }
}

// The same where the program sees each shrink but a power cut undoes it,
// the bytes behind the shorter end as they were: a journal written at the
// end the program saw would not end the file found after the cut.
TEST_F(TableCrashTest, ACutThatUndoesShrinksLeavesATableThatOpens) {
    for (const Script& s : Scripts()) {
        CutAfterEveryStep(fresh_, s, false, false, false, true);
        if (HasFatalFailure()) return;
    }
}

// A table an earlier version wrote, with a delete it marked and never
// purged: its upgrade by the first change is one change like any other.
TEST_F(TableCrashTest, UpgradeOfAnOldTableSurvivesEveryPowerCut) {
    for (const char* fixture : {"table_v1_unauthenticated_marks.edb", "table_linux.edb"}) {
        const auto bytes = test::ReadAll(std::string(TABRINO_TEST_DATA) + "/" + fixture);
        ASSERT_FALSE(bytes.empty()) << fixture;
        const MemoryDisk::Image old = {{kPath, bytes}};
        const Script s = {fixture,
                          {Add("新", "2027年1月1日9时0分00秒"), Delete("开会"), Add("x", "1"),
                           Purge(), AddMany("y", "2", 2)}};
        CutAfterEveryStep(old, s, false, true);
        if (HasFatalFailure()) return;
    }
}

// A change of password (tabrino-cli rekey) cut by a power loss after every
// step: each image is the whole table under the old password or the whole
// table under the new one, never a mix and never neither; once the change
// was acknowledged, the new one. Whichever opens takes changes again, and
// then only that one opens.
TEST_F(TableCrashTest, ARekeyLeavesTheOldTableOrTheNewOne) {
    const char kNew[] = "新的密码";
    Model model;
    const MemoryDisk::Image start =
        After({Add("a", "1"), Add("b", "2"), Replace("a", "3", "20100122T093000 FREQ=DAILY"),
               Add("c", "4"), Delete("b")},
              model);
    if (HasFailure()) return;
    std::int64_t total = 0;
    {
        MemoryDisk d(start);
        ScheduleTable t(d);
        ASSERT_TRUE(t.OpenTable(kPath, kPassword));
        ASSERT_TRUE(t.Rekey(kNew));
        total = d.steps();
    }
    ASSERT_GT(total, 5);
    int images = 0, asOld = 0, asNew = 0;
    for (std::int64_t allowed = 0; allowed <= total; ++allowed) {
        MemoryDisk disk(start, allowed);
        bool acknowledged = false;
        {
            ScheduleTable t(disk);
            ASSERT_TRUE(t.OpenTable(kPath, kPassword));
            acknowledged = t.Rekey(kNew) && !disk.dead();
        }
        const std::vector<MemoryDisk::Image> all = disk.PowerLossImages();
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (!Sampled(i, allowed)) continue;
            const std::string where = "power lost after step " + std::to_string(allowed);
            MemoryDisk after(all[i]);
            ScheduleTable withNew(after), withOld(after);
            const bool newOpens = withNew.OpenTable(kPath, kNew);
            const bool oldOpens = withOld.OpenTable(kPath, kPassword);
            ASSERT_TRUE(newOpens || oldOpens) << where;
            EXPECT_TRUE(newOpens || !acknowledged) << where;
            if (newOpens && oldOpens) {
                // Committed, not yet applied: the old password reads the old
                // table but changes nothing, or the rekey would be undone.
                EXPECT_EQ(Read(withOld), model) << where;
                EXPECT_FALSE(withOld.AddRecord("old", "password")) << where;
                EXPECT_EQ(withOld.LastError(), TableError::kRekeyPending) << where;
            }
            ScheduleTable& t = newOpens ? withNew : withOld;
            EXPECT_EQ(Read(t), model) << where;
            ASSERT_TRUE(t.AddRecord("after", "crash")) << where;
            ScheduleTable n(after), o(after);
            const bool newAgain = n.OpenTable(kPath, kNew);
            const bool oldAgain = o.OpenTable(kPath, kPassword);
            EXPECT_NE(newAgain, oldAgain) << where;
            EXPECT_EQ(newAgain, newOpens) << where;
            Model expect = model;
            expect.push_back({"after", "crash", false, ""});
            EXPECT_EQ(Read(newAgain ? n : o), expect) << where;
            asNew += newOpens;
            asOld += oldOpens;
            ++images;
        }
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(asNew, 0);
    EXPECT_GT(asOld, 0);
    std::printf("rekey: %d images, %d under the old password, %d under the new one\n", images,
                asOld, asNew);
}

// A rekey reported done stays done: with any one step of it failing on a
// disk that goes on afterwards (its journal committed, writing it out cut
// short), a program still holding the old password (a running window)
// changes nothing, and the new password opens the whole table. Not done,
// the old password keeps the table as it was.
TEST_F(TableCrashTest, ARekeyReportedDoneCannotBeUndone) {
    const char kNew[] = "新的密码";
    Model model;
    const MemoryDisk::Image start = After({Add("a", "1"), Add("b", "2"), Add("c", "3")}, model);
    if (HasFailure()) return;
    std::int64_t opened = 0, total = 0;
    {
        MemoryDisk d(start);
        ScheduleTable window(d), cli(d);
        ASSERT_TRUE(window.OpenTable(kPath, kPassword));
        ASSERT_TRUE(cli.OpenTable(kPath, kPassword));
        opened = d.steps();
        ASSERT_TRUE(cli.Rekey(kNew));
        total = d.steps() - opened;
    }
    int done = 0;
    for (std::int64_t failing = 1; failing <= total; ++failing) {
        const std::string where = "step " + std::to_string(failing) + " of the rekey failed";
        MemoryDisk disk(start);
        ScheduleTable window(disk), cli(disk);
        ASSERT_TRUE(window.OpenTable(kPath, kPassword));
        ASSERT_TRUE(cli.OpenTable(kPath, kPassword));
        disk.FailStep(disk.steps() + failing);
        const bool reported = cli.Rekey(kNew);
        const bool windowChanged = window.AddRecord("window", "after");
        ScheduleTable withNew(disk), withOld(disk);
        if (reported) {
            ++done;
            EXPECT_FALSE(windowChanged) << where;
            ASSERT_TRUE(withNew.OpenTable(kPath, kNew)) << where;
            EXPECT_EQ(Read(withNew), model) << where;
            ASSERT_TRUE(withNew.AddRecord("new", "password")) << where;
            EXPECT_FALSE(withOld.OpenTable(kPath, kPassword)) << where;
        } else {
            ASSERT_TRUE(withOld.OpenTable(kPath, kPassword)) << where;
            Model expect = model;
            if (windowChanged) expect.push_back({"window", "after", false, ""});
            EXPECT_EQ(Read(withOld), expect) << where;
            EXPECT_FALSE(withNew.OpenTable(kPath, kNew)) << where;
        }
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(done, 0);
}

// A purge applied half-way (some records already moved down, the count
// not yet lowered), and then any one byte of its journal damaged: the table
// is refused, or reads as before or after the purge; never with a record
// twice or one come back.
TEST_F(TableCrashTest, HalfAppliedPurgeWithADamagedJournalIsRefused) {
    MemoryDisk before(fresh_);
    {
        ScheduleTable t(before);
        ASSERT_TRUE(t.OpenTable(kPath, kPassword));
        for (int i = 1; i <= 6; ++i) ASSERT_TRUE(t.AddRecord("n" + std::to_string(i), "t"));
        ASSERT_TRUE(RunOp(t, Delete("n2")));
    }
    const MemoryDisk::Image marked = before.Live();
    Model old, purged;
    {
        MemoryDisk d(marked);
        ScheduleTable t(d);
        ASSERT_TRUE(t.OpenTable(kPath, kPassword));
        old = Read(t);
        purged = Applied(old, Purge());
    }
    std::int64_t total = 0;
    {
        MemoryDisk d(marked);
        ScheduleTable t(d);
        ASSERT_TRUE(t.OpenTable(kPath, kPassword));
        ASSERT_TRUE(t.PurgeDeletedRecords());
        total = d.steps();
    }
    int halfway = 0, refused = 0, asBefore = 0, asAfter = 0;
    const std::size_t recordSize = table_format::RecordSize(256, 128, table_format::kExtraWidth);
    for (std::int64_t allowed = 1; allowed < total; ++allowed) {
        MemoryDisk cut(marked, allowed);
        ScheduleTable u(cut);
        ASSERT_TRUE(u.OpenTable(kPath, kPassword));
        u.PurgeDeletedRecords();
        const std::vector<std::uint8_t> file = cut.Live().at(kPath);
        const std::size_t records = table_format::kRecordsOffset + 6 * recordSize;
        if (file.size() <= records) continue;  // no journal at the end
        // Whether a record has moved yet: the third place no longer holds
        // its old bytes.
        const auto at3 = table_format::RecordOffset(3, recordSize);
        halfway += !std::equal(file.begin() + static_cast<std::ptrdiff_t>(at3),
                               file.begin() + static_cast<std::ptrdiff_t>(at3 + recordSize),
                               marked.at(kPath).begin() + static_cast<std::ptrdiff_t>(at3));
        for (std::size_t b = records; b < file.size(); ++b) {
            if (!test::Sampled(b, static_cast<std::size_t>(allowed))) continue;
            std::vector<std::uint8_t> damaged = file;
            damaged[b] ^= 0xA5;
            MemoryDisk image({{kPath, damaged}});
            ScheduleTable r(image);
            const std::string where =
                "step " + std::to_string(allowed) + ", byte " + std::to_string(b - records);
            if (!r.OpenTable(kPath, kPassword)) {
                ++refused;
                EXPECT_EQ(image.Live().at(kPath), damaged) << where;
                continue;
            }
            const Model seen = Read(r);
            EXPECT_TRUE(seen == old || seen == purged) << where;
            asBefore += seen == old;
            asAfter += seen == purged;
        }
    }
    EXPECT_GT(halfway, 0);
    EXPECT_GT(refused, 0);
    std::printf("damaged journals: %d refused, %d read as before the purge, %d as after\n", refused,
                asBefore, asAfter);
}

// Storage that keeps flushed writes but loses every shrinking of the file:
// an applied journal stays behind the records, and must never be applied
// again over later changes. After every change, a fresh open reads exactly
// what the changes so far made.
TEST_F(TableCrashTest, LostShrinksNeverBringAJournalBack) {
    for (const Script& s : Scripts()) {
        MemoryDisk disk(fresh_);
        disk.LoseShrinks(true);
        ScheduleTable t(disk);
        ASSERT_TRUE(t.OpenTable(kPath, kPassword));
        Model model;
        for (std::size_t i = 0; i < s.ops.size(); ++i) {
            ASSERT_TRUE(RunOp(t, s.ops[i])) << s.name << ", change " << i;
            model = Applied(model, s.ops[i]);
            ScheduleTable again(disk);
            ASSERT_TRUE(again.OpenTable(kPath, kPassword)) << s.name << ", change " << i;
            EXPECT_EQ(Read(again), model) << s.name << ", change " << i;
        }
    }
}

// One step failing alone while the disk goes on (a write or a flush the
// storage refuses): a change that says false is not in the table, one that
// says true is, for every step of every change of the scripts.
TEST_F(TableCrashTest, AFailedChangeIsNotInTheTable) {
    int refused = 0, tried = 0;
    for (const Script& s : Scripts()) {
        std::int64_t total = 0;
        {
            MemoryDisk disk(fresh_);
            ScheduleTable t(disk);
            ASSERT_TRUE(t.OpenTable(kPath, kPassword));
            for (const Op& op : s.ops) ASSERT_TRUE(RunOp(t, op));
            total = disk.steps();
        }
        for (std::int64_t fail = 1; fail <= total; ++fail) {
            MemoryDisk disk(fresh_);
            disk.FailStep(fail);
            ScheduleTable t(disk);
            ASSERT_TRUE(t.OpenTable(kPath, kPassword));
            Model model;
            for (const Op& op : s.ops) {
                const bool said = RunOp(t, op);
                if (said) model = Applied(model, op);
                refused += !said;
                ScheduleTable again(disk);
                ASSERT_TRUE(again.OpenTable(kPath, kPassword)) << s.name << " step " << fail;
                ASSERT_EQ(Read(again), model)
                    << s.name << ": step " << fail << " failed, the change said "
                    << (said ? "true" : "false");
                // The table the change ran on reads the same.
                ASSERT_EQ(Read(t), model) << s.name << " step " << fail;
            }
            ++tried;
        }
    }
    EXPECT_GT(refused, tried / 4);
}

// Making a missing table: the cut leaves no table or the new empty one, never
// a half-written file at the table's path; and a table that is already there
// is never touched by a creation.
TEST_F(TableCrashTest, CreatingATableLeavesNoneOrTheNewOne) {
    std::int64_t total = 0;
    {
        MemoryDisk disk;
        ScheduleTable t(disk);
        ASSERT_TRUE(t.CreateTableFile(kPath, kPassword, 100));
        total = disk.steps();
    }
    int images = 0, withTable = 0;
    for (std::int64_t allowed = 0; allowed <= total; ++allowed) {
        MemoryDisk disk(allowed);
        ScheduleTable t(disk);
        t.CreateTableFile(kPath, kPassword, 100);
        for (const MemoryDisk::Image& image : disk.PowerLossImages()) {
            MemoryDisk after(image);
            ScheduleTable u(after);
            const std::string where = "power lost after step " + std::to_string(allowed);
            if (after.Exists(kPath)) {
                ++withTable;
                ASSERT_TRUE(u.OpenTable(kPath, kPassword)) << where;
                EXPECT_EQ(u.RecordCount(), 0) << where;
            } else {
                ASSERT_TRUE(u.CreateTableFile(kPath, kPassword, 100)) << where;
                ASSERT_TRUE(u.OpenTable(kPath, kPassword)) << where;
            }
            ASSERT_TRUE(u.AddRecord("first", "1")) << where;
            ++images;
        }
    }
    EXPECT_GT(withTable, 0);
    EXPECT_GT(images, total);

    MemoryDisk disk(fresh_);
    {
        ScheduleTable t(disk);
        ASSERT_TRUE(t.OpenTable(kPath, kPassword));
        ASSERT_TRUE(t.AddRecord("old", "1"));
    }
    const MemoryDisk::Image withOld = disk.Live();
    ScheduleTable t(disk);
    EXPECT_FALSE(t.CreateTableFile(kPath, kPassword, 100));
    EXPECT_EQ(disk.Live(), withOld);
}

}  // namespace
}  // namespace tabrino
