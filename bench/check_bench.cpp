// One reminder check over n schedules, none of them due (so every row is
// rebuilt and parsed), against a plain scan that only parses the same texts.
// Run: build/linux/bench/check_bench
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "product.h"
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

    explicit Fixture(int n) {
        char tmpl[] = "/tmp/tabrino-check-XXXXXX";
        dir = mkdtemp(tmpl);
        path = dir + "/Date.Edb";
        table.CreateTableFile(path, tabrino::kDefaultTablePassword, 1000);
        table.OpenTable(path, tabrino::kDefaultTablePassword);
        for (int i = 0; i < n; ++i) {
            texts.push_back(TimeText(i));
            table.AddRecord("日程" + std::to_string(i), texts.back());
        }
    }
    ~Fixture() {
        std::remove(path.c_str());
        rmdir(dir.c_str());
    }
};

Fixture& Get(int n) {
    static std::map<int, std::unique_ptr<Fixture>> cache;
    auto& f = cache[n];
    if (!f) f = std::make_unique<Fixture>(n);
    return *f;
}

DateTime Now() {
    DateTime t;
    DateTime::FromParts(2026, 12, 13, 10, 0, 0, t);
    return t;
}

void BM_ReminderCheck(benchmark::State& state) {
    Fixture& f = Get(static_cast<int>(state.range(0)));
    ScheduleList list;
    ReminderHooks hooks;
    hooks.raise = [](const std::string&, const std::string&) { return true; };
    hooks.now = Now;
    for (auto _ : state) ReminderCheck(f.table, list, hooks);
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

}  // namespace

BENCHMARK_MAIN();
