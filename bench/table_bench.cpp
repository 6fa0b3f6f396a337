// Opening a 10,000-record table and reading all of it as the list rebuild
// does, natively. Run: build/linux/bench/table_bench
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "schedule_table.h"

namespace {

using tabrino::ScheduleTable;

class BigTable {
public:
    explicit BigTable(int records) {
        char tmpl[] = "/tmp/tabrino-bench-XXXXXX";
        dir_ = mkdtemp(tmpl);
        path_ = dir_ + "/Date.Edb";
        ScheduleTable t;
        t.CreateTableFile(path_, "4096130");
        t.OpenTable(path_, "4096130");
        for (int i = 0; i < records; ++i) {
            t.AddRecord("日程" + std::to_string(i), "2010年1月22日9时30分00秒");
        }
    }
    ~BigTable() {
        std::remove(path_.c_str());
        rmdir(dir_.c_str());
    }
    const std::string& path() const { return path_; }

private:
    std::string dir_, path_;
};

const BigTable& Table10k() {
    static BigTable t(10000);
    return t;
}

void BM_OpenTable10k(benchmark::State& state) {
    const std::string& path = Table10k().path();
    for (auto _ : state) {
        ScheduleTable t;
        benchmark::DoNotOptimize(t.OpenTable(path, "4096130"));
    }
}
BENCHMARK(BM_OpenTable10k)->Unit(benchmark::kMillisecond);

void BM_ReadAll10k(benchmark::State& state) {
    ScheduleTable t;
    t.OpenTable(Table10k().path(), "4096130");
    for (auto _ : state) {
        t.GoToFirstRecord();
        for (std::int64_t n = t.RecordCount(); n > 0; --n) {
            benchmark::DoNotOptimize(t.ReadField(1));
            benchmark::DoNotOptimize(t.ReadField(2));
            t.SkipRecords();
        }
    }
}
BENCHMARK(BM_ReadAll10k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
