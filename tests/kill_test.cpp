// A child adds, deletes and purges on a table in a loop and reports each
// change before it starts and once it is acknowledged; the parent kills it
// with SIGKILL at a random moment, reopens the table and checks that every
// acknowledged change is there, none twice and nothing half (the change under
// way may have happened or not). Every fourth child starts from the table
// made a version 1 table again, so its first change is an upgrade.
// TABRINO_KILLS sets how many kills (default 150; run with 1000 or more for
// the long test).
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "schedule_list.h"
#include "schedule_table.h"
#include "table_format.h"
#include "test_support.h"

namespace tabrino {
namespace {

using test::kPassword;

// The child: runs until killed. Lines: "a N" before adding s-N, "A N" once
// added; "b N K" before adding s-N .. s-(N+K-1) in one change (as an import
// does), "B N K" once added; "d N" before deleting s-N (mark and purge), "D
// N" once both are done.
[[noreturn]] void Child(const std::string& path, int out, long next, std::vector<long> alive,
                        unsigned seed) {
    ScheduleTable t;
    if (!t.OpenTable(path, kPassword)) _exit(3);
    std::mt19937 rng(seed);
    auto say = [&](char what, long n, long k = 1) {
        char line[48];
        const int len = std::snprintf(line, sizeof line, "%c %ld %ld\n", what, n, k);
        if (write(out, line, static_cast<std::size_t>(len)) != len) _exit(4);
    };
    for (;;) {
        const unsigned pick = rng() % 6;
        if (pick == 0) {
            const long k = 1 + static_cast<long>(rng() % 4);
            std::vector<Schedule> rows;
            for (long i = 0; i < k; ++i) rows.push_back({"s-" + std::to_string(next + i), "t"});
            say('b', next, k);
            if (!t.AddRecords(rows)) _exit(7);
            say('B', next, k);
            for (long i = 0; i < k; ++i) alive.push_back(next++);
        } else if (alive.empty() || pick % 3 != 0) {
            say('a', next);
            if (!t.AddRecord("s-" + std::to_string(next), "t")) _exit(5);
            say('A', next);
            alive.push_back(next++);
        } else {
            const std::size_t i = rng() % alive.size();
            const long n = alive[i];
            say('d', n);
            if (!FindSchedule(t, "s-" + std::to_string(n), "t") || !t.DeleteCurrentRecord() ||
                !t.PurgeDeletedRecords()) {
                _exit(6);
            }
            say('D', n);
            alive.erase(alive.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

// Gives the table the header of version 1 (whose records and slots are
// those of this version), as if an earlier build had written it.
void MakeVersionOne(const std::string& path) {
    std::vector<std::uint8_t> bytes = test::ReadAll(path);
    ASSERT_GE(bytes.size(), table_format::kRecordsOffset);
    table_format::Header header;
    ASSERT_TRUE(table_format::DecodeHeader(bytes.data(), header));
    if (header.version == table_format::kFirstVersion) return;
    const auto keys = table_format::Keys::Derive(kPassword, header.salt, header.iterations);
    ASSERT_TRUE(keys);
    header.version = table_format::kFirstVersion;
    table_format::EncodeHeader(header, bytes.data());
    ASSERT_TRUE(keys->SealHeader(bytes.data()));
    test::WriteAll(path, bytes);
}

// Reads the child's lines into said until it has acknowledged `want`
// changes (lines in capitals); false when it stops answering first (it
// ended, or two minutes passed: a guard, not a measure).
bool WaitForAcknowledged(int from, int want, std::string& said) {
    int acknowledged = 0;
    std::size_t counted = 0;
    while (acknowledged < want) {
        struct pollfd p = {from, POLLIN, 0};
        if (poll(&p, 1, 120000) <= 0) return false;
        char buf[4096];
        const ssize_t n = read(from, buf, sizeof buf);
        if (n <= 0) return false;
        said.append(buf, static_cast<std::size_t>(n));
        for (std::size_t end; (end = said.find('\n', counted)) != std::string::npos;
             counted = end + 1) {
            acknowledged += said[counted] >= 'A' && said[counted] <= 'Z';
        }
    }
    return true;
}

TEST(KillTest, EveryAcknowledgedChangeSurvivesSigkill) {
    const char* env = std::getenv("TABRINO_KILLS");
    const int kills = env ? std::atoi(env) : 150;
    test::TempDir dir;
    const std::string path = dir.File("Date.Edb");
    {
        ScheduleTable t;
        ASSERT_TRUE(t.CreateTableFile(path, kPassword, 100));
    }
    std::mt19937 rng(20261213);
    std::set<long> present;  // acknowledged and not deleted
    long next = 0;
    int changes = 0, upgrades = 0, wanted = 0;
    for (int k = 0; k < kills; ++k) {
        if (k % 4 == 3) {
            MakeVersionOne(path);
            if (HasFatalFailure()) return;
        }
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const std::vector<long> alive(present.begin(), present.end());
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            Child(path, fds[1], next, alive, rng());
        }
        close(fds[1]);
        // The kill comes after the child has acknowledged a number of changes
        // (at least one when it starts from version 1, so that the upgrade is
        // among them) and then somewhere inside the next one: by what the
        // child has done, not by how long it had, so a busy machine kills at
        // the same points as an idle one.
        std::string said;
        const int want = static_cast<int>(rng() % 3) + (k % 4 == 3 ? 1 : 0);
        const bool waited = WaitForAcknowledged(fds[0], want, said);
        usleep(rng() % 8000);
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(waited) << "the child stopped answering before " << want << " changes";
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself, status " << status;
        wanted += want;

        char buf[4096];
        ssize_t n;
        while ((n = read(fds[0], buf, sizeof buf)) > 0)
            said.append(buf, static_cast<std::size_t>(n));
        close(fds[0]);
        // The change under way at the kill, if any: its start without its end.
        char pendingKind = 0;
        long pending = -1, pendingCount = 0;
        for (std::size_t at = 0; at < said.size();) {
            const std::size_t end = said.find('\n', at);
            if (end == std::string::npos) break;  // a line cut by the kill
            const char what = said[at];
            char* rest = nullptr;
            const long number = std::strtol(said.c_str() + at + 2, &rest, 10);
            const long count = std::strtol(rest, nullptr, 10);
            at = end + 1;
            if (what == 'a' || what == 'd' || what == 'b') {
                pendingKind = what;
                pending = number;
                pendingCount = count;
            } else {
                pendingKind = 0;
                ++changes;
                if (what == 'A' || what == 'B') {
                    for (long i = 0; i < count; ++i) present.insert(number + i);
                    next = number + count;
                } else {
                    present.erase(number);
                }
            }
        }
        // Names of an add under way are never used again.
        if (pendingKind == 'a' || pendingKind == 'b') next = pending + pendingCount;

        ScheduleTable t;
        ASSERT_TRUE(t.OpenTable(path, kPassword)) << "kill " << k;
        // A delete stopped between its mark and its purge leaves its record
        // marked: deleted as far as the next purge goes, which removes it.
        std::multiset<long> seen;
        t.GoToFirstRecord();
        for (std::int64_t r = t.RecordCount(); r > 0; --r) {
            EXPECT_EQ(t.ReadField(2), "t");
            if (!t.IsCurrentRecordDeleted()) seen.insert(std::atol(t.ReadField(1).c_str() + 2));
            t.SkipRecords();
        }
        std::multiset<long> expected(present.begin(), present.end());
        std::multiset<long> withPending = expected;
        if (pendingKind == 'a' || pendingKind == 'b') {
            for (long i = 0; i < pendingCount; ++i) withPending.insert(pending + i);
        }
        if (pendingKind == 'd') withPending.erase(pending);
        if (!(seen == expected || seen == withPending)) {
            std::string diff;
            for (long v : expected) {
                if (!seen.count(v)) diff += " missing " + std::to_string(v);
            }
            for (long v : seen) {
                if (!expected.count(v)) diff += " extra " + std::to_string(v);
            }
            FAIL() << "kill " << k << ": the table holds " << seen.size() << " records, "
                   << expected.size() << " acknowledged;" << diff
                   << "; under way: " << (pendingKind ? pendingKind : '-') << " " << pending << "\n"
                   << said.substr(said.size() > 200 ? said.size() - 200 : 0);
        }
        // What the table holds now is what the next child starts from.
        present = std::set<long>(seen.begin(), seen.end());
        if (k % 4 == 3) {
            const std::vector<std::uint8_t> after = test::ReadAll(path);
            upgrades += after[table_format::kVersionOffset] == table_format::kVersion;
        }
    }
    EXPECT_GE(changes, wanted);
    EXPECT_GT(upgrades, 0);
    std::printf("%d kills survived, %d acknowledged changes, none lost; %d upgrades\n", kills,
                changes, upgrades);
}

}  // namespace
}  // namespace tabrino
