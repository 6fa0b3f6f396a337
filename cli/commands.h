// The command-line companion: list, add, delete, export and import on the
// same table the window uses. Everything that touches the machine comes in
// through CliEnvironment, so the commands run the same natively, as Windows
// code and in tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "file_io.h"
#include "time_text.h"
#include "zone_rule.h"

namespace tabrino {

enum CliExit : int {
    kCliDone = 0,
    kCliUsage = 1,
    kCliTable = 2,
    kCliNoMatch = 3,
    kCliInputRefused = 4,
    kCliServer = 5,  // the calendar server could not be reached or refused
};

// One command-line argument in the table's code page; representable is false
// when the user typed a character that code page cannot hold. raw is the
// argument as a file name must have it (UTF-8 on Windows, whatever the
// system's code page; the bytes the system gave elsewhere).
struct CliArgument {
    std::string text;
    bool representable = true;
    std::string raw;
};

struct CliEnvironment {
    FileSystem* fs = nullptr;
    std::string defaultTable;       // the table beside the program
    std::string defaultTableShown;  // its path in the table's code page, to be shown
    std::string password;
    // The new password of `rekey` (TABRINO_NEW_TABLE_PASSWORD, or typed
    // twice at the terminal without echo); false with the reason, in
    // English, when there is none.
    std::function<bool(std::string& password, std::string& why)> newPassword;
    // The calendar server's password for user (TABRINO_SYNC_PASSWORD, or
    // typed at the terminal without echo); false with the reason.
    // target names the server and user ("Tabrino sync alice@cal.example.org");
    // typed says the password was typed, so that it is kept (where the
    // system keeps secrets) once a sync has shown it right.
    std::function<bool(const std::string& target, std::string& password, bool& typed,
                       std::string& why)>
        syncPassword;
    std::function<void(const std::string& target, const std::string& password)> keepSyncPassword;
    // One line of standard input (its line end dropped); false when there
    // is none.
    std::function<bool(std::string& line)> readLine;
    // Whether whoever started the sync asks it to stop (the window, closing):
    // asked between requests.
    std::function<bool()> stopRequested;
    std::function<DateTime()> now;  // local
    std::function<DateTime()> nowUtc;
    // UTC to local wall-clock time; false when the system cannot say.
    std::function<bool(DateTime utc, DateTime& local)> utcToLocal;
    // This computer's zone, which the events written for schedules on its
    // clock carry; unset or false: floating times.
    std::function<bool(SeriesZone& zone)> computerZone;
    // Whole files; "-" is standard input or output.
    std::function<bool(const std::string& path, std::string& bytes)> readFile;
    std::function<bool(const std::string& path, const std::string& bytes)> writeFile;
    // One line of output or of error text, in the table's code page.
    std::function<void(const std::string& line)> out;
    std::function<void(const std::string& line)> err;
};

int RunCli(const std::vector<CliArgument>& args, const CliEnvironment& env);

// The time a command-line TIME stands for: +10m, +2h, +1d from now, or any
// text the window's time text reads. False when it is neither.
bool CliTime(const std::string& text, DateTime now, DateTime& out);

}  // namespace tabrino
