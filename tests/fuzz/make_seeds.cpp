// Writes the fuzz targets' seed corpus with the program's own code: time texts
// as the window, the companion and the parser's users write them, and tables
// (empty, with records, marked, cut). Run: make_seeds DIR
#include <cstdio>
#include <string>
#include <vector>

#include "schedule_table.h"
#include "table_format.h"
#include "test_support.h"
#include "time_text.h"

namespace {

using namespace tabrino;

void Write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

void Write(const std::string& path, const std::string& text) {
    Write(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 1;
    const std::string dir = argv[1];
    DateTime t;
    DateTime::FromParts(2010, 1, 22, 9, 30, 0, t);
    const std::vector<std::string> texts = {ComposeTimeText(t, "9时30分"),
                                            ComposeTimeText(t, "9:30"),
                                            ComposeTimeText(t, "９：３０"),
                                            TimeTextAt(t),
                                            FormatDateTime(t),
                                            "2010-1-22 9:30",
                                            "2010/01/22 09:30:45",
                                            "２０１０年１月２２日９时３０分００秒",
                                            ComposeTimeText(t, "abc"),
                                            "100年1月1日",
                                            "9999年12月31日23时59分59秒"};
    for (std::size_t i = 0; i < texts.size(); ++i) {
        Write(dir + "/time-" + std::to_string(i), texts[i]);
    }
    // Eight bytes of a time for the round trip, then a typed time of day.
    Write(dir + "/compose-0", std::string("\x00\x00\x00\x0e\xa5\x3c\x2a\x10", 8) + "9时30分");

    test::MemoryDisk disk;
    ScheduleTable table(disk);
    table.CreateTableFile("Date.Edb", kDefaultTablePassword, 1);
    Write(dir + "/table-empty", disk.Live().at("Date.Edb"));
    table.OpenTable("Date.Edb", kDefaultTablePassword);
    table.AddRecord("开会", "2010年1月22日9时30分00秒");
    table.AddRecord("午饭", "2099年1月22日12时00秒");
    Write(dir + "/table-two", disk.Live().at("Date.Edb"));
    table.GoToRecord(2);
    table.DeleteCurrentRecord();
    std::vector<std::uint8_t> marked = disk.Live().at("Date.Edb");
    Write(dir + "/table-marked", marked);
    marked.resize(marked.size() - 100);
    Write(dir + "/table-cut", marked);
    Write(dir + "/edits-0", std::string("\x00\x01\x00\x01\x10\x20\x02\x05\x07\x03\x00\x2a", 12));

    // Authenticated journals whose counts no file can hold: 2^63 - 1, and the
    // count for which 96 + count * (the record size) wraps around 2^64.
    const std::vector<std::uint8_t> current = disk.Live().at("Date.Edb");
    table_format::Header header;
    table_format::DecodeHeader(current.data(), header);
    const auto keys =
        table_format::Keys::Derive(kDefaultTablePassword, header.salt, header.iterations);
    const std::int64_t counts[] = {
        INT64_MAX,
        static_cast<std::int64_t>(~std::uint64_t{0} / table_format::RecordSize(header) + 1)};
    for (std::size_t i = 0; keys && i < 2; ++i) {
        table_format::Journal journal;
        journal.newCount = counts[i];
        journal.front = static_cast<std::int64_t>((current.size() - table_format::kRecordsOffset) /
                                                  table_format::RecordSize(header));
        std::vector<std::uint8_t> forged = current;
        const std::vector<std::uint8_t> bytes = table_format::EncodeJournal(*keys, journal);
        forged.insert(forged.end(), bytes.begin(), bytes.end());
        Write(dir + "/table-huge-journal-" + std::to_string(i), forged);
    }
    return 0;
}
