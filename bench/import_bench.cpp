// Import of a 10,000-event calendar into a new table, natively, as the
// companion runs it: the time from reading the file to the committed change,
// the parse alone beside it, and the bytes written to the table. Each event
// is its own schedule; the calendar is written by this program first, its
// times floating (plain), or in a zone described as Google Calendar writes
// it (google: from 1970) or as Outlook does (outlook: from 1601, a Windows
// zone name). SAVE keeps the calendar there (tools/import_speed.sh times
// python-icalendar's parse of the same file beside it).
// Run: build/linux/bench/import_bench [EVENTS] [plain|google|outlook] [SAVE]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "file_io.h"
#include "ical.h"
#include "product.h"

namespace {

using namespace tabrino;

// The platform's files, counting what is written through them.
class CountingFile final : public File {
public:
    // The counter is held by reference, so the object that owns it has to outlive this file.
    CountingFile(std::unique_ptr<File> inner, std::uint64_t& written)
        : inner_(std::move(inner)), written_(written) {}
    bool Size(std::uint64_t& size) override { return inner_->Size(size); }
    bool ReadAt(std::uint64_t o, void* d, std::size_t n) override {
        return inner_->ReadAt(o, d, n);
    }
    // The bytes are added before the write is forwarded, so a write that fails counts too, and
    // rewriting the same offset counts each time. The total can therefore exceed the size of the
    // table.
    bool WriteAt(std::uint64_t o, const void* d, std::size_t n) override {
        written_ += n;
        return inner_->WriteAt(o, d, n);
    }
    bool Truncate(std::uint64_t size) override { return inner_->Truncate(size); }
    bool Flush() override { return inner_->Flush(); }
    LockResult Lock(bool exclusive) override { return inner_->Lock(exclusive); }
    void Unlock() override { inner_->Unlock(); }

private:
    std::unique_ptr<File> inner_;
    std::uint64_t& written_;
};

// Both ways of getting a file go through Wrap, so all files opened here add to the one total in
// written. Moves and removals are forwarded without being counted.
class CountingFileSystem final : public FileSystem {
public:
    std::uint64_t written = 0;
    std::unique_ptr<File> OpenExisting(const std::string& p, bool w, FileError* e) override {
        return Wrap(RealFileSystem().OpenExisting(p, w, e));
    }
    std::unique_ptr<File> CreateNew(const std::string& p) override {
        return Wrap(RealFileSystem().CreateNew(p));
    }
    bool MoveNew(const std::string& f, const std::string& t) override {
        return RealFileSystem().MoveNew(f, t);
    }
    bool Remove(const std::string& p) override { return RealFileSystem().Remove(p); }
    bool Exists(const std::string& p) override { return RealFileSystem().Exists(p); }
    bool Identity(const std::string& p, FileId& id) override {
        return RealFileSystem().Identity(p, id);
    }

private:
    // A null file stays null, so the caller still sees that the open or create failed instead of
    // getting a wrapper around nothing.
    std::unique_ptr<File> Wrap(std::unique_ptr<File> f) {
        return f ? std::make_unique<CountingFile>(std::move(f), written) : nullptr;
    }
};

DateTime At(int y, int mo, int d, int h, int mi) {
    DateTime t;
    DateTime::FromParts(y, mo, d, h, mi, 0, t);
    return t;
}

// Fractional milliseconds on the steady clock, which adjustments of the wall clock do not disturb.
double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// Summer time from the last Sunday of March to the last Sunday of October. The rules start in
// 1970, so the events of 2030 lie sixty yearly changes later.
const char kGoogleZone[] =
    "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nX-LIC-LOCATION:Europe/Berlin\r\n"
    "BEGIN:DAYLIGHT\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nTZNAME:CEST\r\n"
    "DTSTART:19700329T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:DAYLIGHT\r\n"
    "BEGIN:STANDARD\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nTZNAME:CET\r\n"
    "DTSTART:19701025T030000\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nEND:STANDARD\r\n"
    "END:VTIMEZONE\r\n";
// The same two changeovers as in the zone above, but counted from 1601, which puts 429 years
// between the start of the rules and the events.
const char kOutlookZone[] =
    "BEGIN:VTIMEZONE\r\nTZID:W. Europe Standard Time\r\n"
    "BEGIN:STANDARD\r\nDTSTART:16010101T030000\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\n"
    "RRULE:FREQ=YEARLY;INTERVAL=1;BYDAY=-1SU;BYMONTH=10\r\nEND:STANDARD\r\n"
    "BEGIN:DAYLIGHT\r\nDTSTART:16010101T020000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
    "RRULE:FREQ=YEARLY;INTERVAL=1;BYDAY=-1SU;BYMONTH=3\r\nEND:DAYLIGHT\r\n"
    "END:VTIMEZONE\r\n";

}  // namespace

int main(int argc, char** argv) {
    // Text that is not a number becomes 0 here, which gives a calendar without events.
    const int events = argc > 1 ? std::atoi(argv[1]) : 10000;
    const std::string kind = argc > 2 ? argv[2] : "plain";
    if (kind != "plain" && kind != "google" && kind != "outlook") {
        std::fprintf(stderr, "import_bench: the kind is plain, google or outlook\n");
        return 1;
    }
    // mkdtemp replaces the X's in place, so the template has to be a writable array.
    char tmpl[] = "/tmp/tabrino-import-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    // Nothing is stored under the ics name: it only serves as the import's argument, and
    // env.readFile answers with the calendar in memory.
    const std::string table = dir + "/Date.Edb", ics = dir + "/big.ics";

    std::string calendar = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\n";
    std::string dtstart = "DTSTART:";
    if (kind == "google") {
        calendar += kGoogleZone;
        dtstart = "DTSTART;TZID=Europe/Berlin:";
    } else if (kind == "outlook") {
        calendar += kOutlookZone;
        dtstart = "DTSTART;TZID=W. Europe Standard Time:";
    }
    // Days stop at 28, so each date exists in its month: event 13 starts at 20300214T131300. The
    // start times repeat after 840 events, while the number in the UID and the summary keeps the
    // events distinct.
    for (int i = 0; i < events; ++i) {
        char start[32];
        std::snprintf(start, sizeof start, "2030%02d%02dT%02d%02d00", 1 + i % 12, 1 + i % 28,
                      i % 24, i % 60);
        calendar += "BEGIN:VEVENT\r\nUID:bench-" + std::to_string(i) +
                    "@example.org\r\nDTSTAMP:20260101T000000Z\r\n" + dtstart + start +
                    "\r\nSUMMARY:\xE4\xBC\x9A\xE8\xAE\xAE " + std::to_string(i) +
                    "\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\n"
                    "END:VEVENT\r\n";
    }
    calendar += "END:VCALENDAR\r\n";
    // Binary mode keeps the CRLF line ends as built. The file is saved before any clock starts.
    if (argc > 3) {
        FILE* out = std::fopen(argv[3], "wb");
        if (!out || std::fwrite(calendar.data(), 1, calendar.size(), out) != calendar.size()) {
            std::fprintf(stderr, "import_bench: %s could not be written\n", argv[3]);
            return 1;
        }
        std::fclose(out);
    }

    // env keeps a pointer to fs, and its callbacks refer to calendar and lines, so these must live
    // until the last RunCli.
    CountingFileSystem fs;
    CliEnvironment env;
    env.fs = &fs;
    env.defaultTable = table;
    env.password = kDefaultTablePassword;
    // Both clocks are fixed, making runs comparable, and must agree with utcToLocal: 07:00 UTC
    // plus 8 hours is 15:00 local. The events of 2030 all lie ahead of this moment.
    env.now = [] { return At(2026, 12, 13, 15, 0); };
    env.nowUtc = [] { return At(2026, 12, 13, 7, 0); };
    env.utcToLocal = [](DateTime utc, DateTime& local) {
        local = DateTime::FromSeconds(utc.Seconds() + 8 * 3600);
        return true;
    };
    // The path is ignored and the calendar copied from memory, so disk reading does not enter the
    // import's time.
    env.readFile = [&](const std::string&, std::string& bytes) {
        bytes = calendar;
        return true;
    };
    env.writeFile = [](const std::string&, const std::string&) { return true; };
    std::size_t lines = 0;
    // Output lines are only counted, which keeps the terminal out of the timing; errors still
    // reach stderr.
    env.out = [&](const std::string&) { ++lines; };
    env.err = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };

    // This parse is timed by itself and its events are not handed on: RunCli gets the calendar's
    // text afresh.
    auto start = std::chrono::steady_clock::now();
    std::vector<ical::ImportEvent> parsed;
    std::string error;
    ical::ReadCalendar(calendar, parsed, error);
    const double parse = Since(start);

    const std::vector<CliArgument> args = {{"import", true, "import"}, {ics, true, ics}};
    start = std::chrono::steady_clock::now();
    const int code = RunCli(args, env);
    const double import = Since(start);
    // The size is read past the counting layer and stays 0 if the table cannot be opened.
    std::uint64_t size = 0;
    if (auto f = RealFileSystem().OpenExisting(table, false)) f->Size(size);
    std::printf(
        "import of %d %s events (%zu KB of calendar): exit %d, %.0f ms (parse alone %.0f ms,"
        " key derivation included), %.2f MB written to a %.2f MB table\n",
        events, kind.c_str(), calendar.size() / 1024, code, import, parse, fs.written / 1e6,
        size / 1e6);

    // The same file again: everything is there already, nothing is written.
    fs.written = 0;
    // The table from the first run is still in place, and the counter was reset, so the figures
    // printed next belong to this run alone.
    start = std::chrono::steady_clock::now();
    RunCli(args, env);
    std::printf("the same import again: %.0f ms, %.2f MB written\n", Since(start),
                fs.written / 1e6);
    // rmdir removes only an empty directory, so the table has to go first.
    std::remove(table.c_str());
    rmdir(dir.c_str());
    // The exit code is that of the first import; the repeat does not affect it.
    return code;
}
