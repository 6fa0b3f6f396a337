// Starts from a valid table of three records and applies the input as a list
// of edits: cut the file, extend it, or set a byte among the marks, the count
// slots and the bytes behind the records. The table is refused, or opens with
// records that are all among the original ones, in their order, and takes an
// add afterwards.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "schedule_table.h"
#include "table_format.h"
#include "test_support.h"

namespace {

using namespace tabrino;
using Rows = std::vector<std::pair<std::string, std::string>>;

const std::vector<std::uint8_t>& Original(Rows& rows) {
    static Rows kept;
    static const std::vector<std::uint8_t> bytes = [] {
        test::MemoryDisk disk;
        ScheduleTable t(disk);
        t.CreateTableFile("Date.Edb", kDefaultTablePassword, 1);
        t.OpenTable("Date.Edb", kDefaultTablePassword);
        t.AddRecord("开会", "2010年1月22日9时30分00秒");
        t.AddRecord("午饭", "2010年1月22日12时00秒");
        t.AddRecord("晚饭", "2099年1月1日18时00秒");
        t.GoToRecord(2);
        t.DeleteCurrentRecord();
        kept = {{"开会", "2010年1月22日9时30分00秒"},
                {"午饭", "2010年1月22日12时00秒"},
                {"晚饭", "2099年1月1日18时00秒"}};
        return disk.Live().at("Date.Edb");
    }();
    rows = kept;
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Rows original;
    std::vector<std::uint8_t> file = Original(original);
    const std::size_t record = table_format::RecordSize(
        ScheduleTable::kNameWidth, ScheduleTable::kTimeWidth, table_format::kExtraWidth);
    for (std::size_t i = 0; i + 3 <= size; i += 3) {
        const std::uint8_t op = data[i], a = data[i + 1], b = data[i + 2];
        switch (op % 4) {
        case 0:  // cut
            file.resize(std::min(file.size(),
                                 table_format::kRecordsOffset + (a * 256u + b) % (4 * record)));
            break;
        case 1:  // extend
            file.insert(file.end(), a % 64, b);
            break;
        case 2:  // a count slot byte
            if (file.size() > table_format::kSlotsOffset + a % 32)
                file[table_format::kSlotsOffset + a % 32] = b;
            break;
        case 3: {  // a mark, or a byte behind the records
            const std::size_t at = a % 4 < 3 ? table_format::kRecordsOffset + (a % 4) * record
                                             : table_format::kRecordsOffset + 3 * record + b;
            if (at < file.size()) file[at] = b;
            break;
        }
        }
    }
    test::MemoryDisk disk(test::MemoryDisk::Image{{"Date.Edb", file}});
    ScheduleTable t(disk);
    if (!t.OpenTable("Date.Edb", kDefaultTablePassword)) return 0;
    std::size_t next = 0;
    t.GoToFirstRecord();
    for (std::int64_t n = t.RecordCount(); n > 0; --n) {
        const std::pair<std::string, std::string> row(t.ReadField(1), t.ReadField(2));
        while (next < original.size() && original[next] != row) ++next;
        if (next == original.size()) std::abort();  // a record that was never written
        ++next;
        t.SkipRecords();
    }
    if (!t.AddRecord("新", "1")) std::abort();
    ScheduleTable again(disk);
    if (!again.OpenTable("Date.Edb", kDefaultTablePassword)) std::abort();
    return 0;
}
