// One reminder check over n schedules, none of them due (so every row is
// rebuilt and parsed), against a plain scan that only parses the same texts;
// the same with every schedule repeating (each row also shows how), and the
// next occurrence of such series.
// Run: build/linux/bench/check_bench
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "product.h"
#include "recurrence.h"
#include "repeat_presets.h"
#include "schedule_list.h"

namespace {

using namespace tabrino;

std::string TimeText(int i) {
    return "2099年" + std::to_string(i % 12 + 1) + "月" + std::to_string(i % 28 + 1) + "日" +
           std::to_string(i % 24) + "时" + std::to_string(i % 60) + "分00秒";
}

struct Fixture {
    std::string dir, path;
    ScheduleTable table;
    std::vector<std::string> texts;

    std::vector<recurrence::Series> series;

    Fixture(int n, bool repeating) {
        char tmpl[] = "/tmp/tabrino-check-XXXXXX";
        dir = mkdtemp(tmpl);
        path = dir + "/Date.Edb";
        table.CreateTableFile(path, tabrino::kDefaultTablePassword, 1000);
        table.OpenTable(path, tabrino::kDefaultTablePassword);
        std::vector<Schedule> rows;
        for (int i = 0; i < n; ++i) {
            texts.push_back(TimeText(i));
            std::string rule;
            if (repeating) {
                // The window's five repeats and a rule from elsewhere, in turn.
                recurrence::Series s;
                const DateTime start = ParseTimeText(texts.back());
                if (i % 6 == 5) {
                    s.start = start;
                    s.hasRule = true;
                    std::string error;
                    recurrence::ParseRule("FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1", s.rule,
                                          error);
                } else {
                    recurrence::PresetSeries(static_cast<recurrence::Preset>(i % 6 + 1), start, s);
                }
                series.push_back(s);
                rule = recurrence::FormatSeries(s);
            }
            rows.push_back({"日程" + std::to_string(i), texts.back(), rule});
        }
        table.AddRecords(rows);
    }
    ~Fixture() {
        std::remove(path.c_str());
        rmdir(dir.c_str());
    }
};

Fixture& Get(int n, bool repeating = false) {
    static std::map<std::pair<int, bool>, std::unique_ptr<Fixture>> cache;
    auto& f = cache[{n, repeating}];
    if (!f) f = std::make_unique<Fixture>(n, repeating);
    return *f;
}

DateTime Now() {
    DateTime t;
    DateTime::FromParts(2026, 12, 13, 10, 0, 0, t);
    return t;
}

// One check per iteration over the fixture's table, raising nothing.
void RunChecks(benchmark::State& state, bool repeating) {
    Fixture& f = Get(static_cast<int>(state.range(0)), repeating);
    ScheduleList list;
    ReminderHooks hooks;
    hooks.raise = [](const DueSchedule&) { return true; };
    hooks.now = Now;
    for (auto _ : state) ReminderCheck(f.table, list, hooks);
}

void BM_ReminderCheck(benchmark::State& state) {
    RunChecks(state, false);
}
BENCHMARK(BM_ReminderCheck)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_PlainScan(benchmark::State& state) {
    Fixture& f = Get(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        int due = 0;
        for (const std::string& text : f.texts) due += IsDue(ParseTimeText(text), Now());
        benchmark::DoNotOptimize(due);
    }
}
BENCHMARK(BM_PlainScan)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_ReminderCheckRepeating(benchmark::State& state) {
    RunChecks(state, true);
}
BENCHMARK(BM_ReminderCheckRepeating)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The check that raises: another program adds a schedule due now behind
// the fixture's (not timed), and the check with what it keeps from the last
// tick picks up the change, finds the new row, raises it and removes it.
void BM_CheckThatRaises(benchmark::State& state) {
    Fixture& f = Get(static_cast<int>(state.range(0)));
    ScheduleTable other;
    other.OpenTable(f.path, tabrino::kDefaultTablePassword);
    ScheduleList list;
    ListState kept;
    ReminderHooks hooks;
    int raised = 0;
    hooks.raise = [&](const DueSchedule&) { return ++raised > 0; };
    hooks.now = Now;
    hooks.list = &kept;
    ReminderCheck(f.table, list, hooks);
    for (auto _ : state) {
        state.PauseTiming();
        other.AddRecord("到时", "2026年12月13日9时00分00秒");
        state.ResumeTiming();
        ReminderCheck(f.table, list, hooks);
    }
    state.counters["raised"] = raised;
}
BENCHMARK(BM_CheckThatRaises)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The next occurrence of every one of the series after now: what moving all
// of them on would cost (a check moves one).
void BM_NextOccurrenceOfEach(benchmark::State& state) {
    Fixture& f = Get(static_cast<int>(state.range(0)), true);
    for (auto _ : state) {
        int found = 0;
        DateTime next;
        for (const recurrence::Series& s : f.series) {
            found += recurrence::NextOccurrence(s, Now(), false, next);
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_NextOccurrenceOfEach)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
