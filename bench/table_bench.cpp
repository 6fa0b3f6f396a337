// Opening a 10,000-record table beside the key derivation alone, reading all
// of it as the list rebuild does, and one add and one delete of the first
// record on a 1,000-record table, natively. Run: build/linux/bench/table_bench
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdio>
#include <string>

#include "product.h"
#include "schedule_table.h"
#include "table_format.h"

namespace {

using tabrino::ScheduleTable;

class BigTable {
public:
    explicit BigTable(int records) {
        char tmpl[] = "/tmp/tabrino-bench-XXXXXX";
        dir_ = mkdtemp(tmpl);
        path_ = dir_ + "/Date.Edb";
        ScheduleTable t;
        t.CreateTableFile(path_, tabrino::kDefaultTablePassword);
        t.OpenTable(path_, tabrino::kDefaultTablePassword);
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
        benchmark::DoNotOptimize(t.OpenTable(path, tabrino::kDefaultTablePassword));
    }
}
BENCHMARK(BM_OpenTable10k)->Unit(benchmark::kMillisecond);

void BM_ReadAll10k(benchmark::State& state) {
    ScheduleTable t;
    t.OpenTable(Table10k().path(), tabrino::kDefaultTablePassword);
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

// What an open cannot do without: the key derivation at the rounds of a new
// table.
void BM_KeyDerivationAlone(benchmark::State& state) {
    const std::uint8_t salt[tabrino::table_format::kSaltSize] = {1, 2, 3};
    for (auto _ : state) {
        benchmark::DoNotOptimize(tabrino::table_format::Keys::Derive(
            tabrino::kDefaultTablePassword, salt, ScheduleTable::kDefaultIterations));
    }
}
BENCHMARK(BM_KeyDerivationAlone)->Unit(benchmark::kMillisecond);

const BigTable& Table1k() {
    static BigTable t(1000);
    return t;
}

void BM_Add1k(benchmark::State& state) {
    ScheduleTable t;
    t.OpenTable(Table1k().path(), tabrino::kDefaultTablePassword);
    for (auto _ : state) {
        t.AddRecord("新日程", "2099年1月1日9时0分00秒");
        state.PauseTiming();
        t.GoToRecord(t.RecordCount());  // back to 1,000 records
        t.DeleteCurrentRecord();
        t.PurgeDeletedRecords();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Add1k)->Unit(benchmark::kMillisecond);

// The delete command: mark the first record and purge, which rewrites every
// record behind it.
void BM_DeleteFirst1k(benchmark::State& state) {
    ScheduleTable t;
    t.OpenTable(Table1k().path(), tabrino::kDefaultTablePassword);
    for (auto _ : state) {
        t.GoToRecord(1);
        t.DeleteCurrentRecord();
        t.PurgeDeletedRecords();
        state.PauseTiming();
        t.AddRecord("日程", "2010年1月22日9时30分00秒");  // back to 1,000 records
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DeleteFirst1k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
