// What the companion's commands share: the parsed options, opening the
// table, and the usage text. For the commands' own files only.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "commands.h"
#include "ical.h"
#include "schedule_table.h"

namespace tabrino {

// The longest name the table holds: its name field's width in bytes.
constexpr std::size_t kNameLimit = ScheduleTable::kNameWidth;

struct Options {
    std::string table;  // as the system gave it
    std::string tableText;
    bool json = false;
    bool force = false;
    bool bom = true;
    bool help = false;
    bool version = false;
    std::string format = "ics";
    std::string repeat;     // add and edit --repeat
    std::string uid;        // delete and edit --uid: the schedule with that identity
    std::string url, user;  // sync
    bool insecure = false;
    bool dryRun = false;
    bool passwordStdin = false;  // sync: the password as a line of standard input
    std::string report;          // sync --report=json: the result as one line of JSON
    bool hasTime = false;
    CliArgument time;
    bool hasNewTime = false;  // edit --new-time
    CliArgument newTime;
    bool hasNewName = false;  // edit --name
    CliArgument newName;
    std::vector<CliArgument> words;  // the command and its operands
};

// The table the options name: --table's path, or the one beside the program.
std::string TablePathOf(const Options& o, const CliEnvironment& env);
std::string ShownTablePath(const Options& o, const CliEnvironment& env);

enum class Access { kRead, kChange, kCreate };

// Opens the table of the options: for reading only, for changing, or for
// changing after creating it when it is missing. A table another program
// creates at the same moment is the one opened. kCliDone, or the exit code
// after saying why.
int OpenTable(const Options& o, const CliEnvironment& env, Access access, ScheduleTable& table);

// Says why the table did not take a change; kCliTable.
int NotChanged(const CliEnvironment& env, const ScheduleTable& table, const std::string& what);

// Each line of text, in turn.
void Lines(const std::string& text, const std::function<void(const std::string&)>& to);
// The reason (when there is one) and the usage on standard error; kCliUsage.
int Usage(const CliEnvironment& env, const std::string& why);

int Import(const Options& o, const CliEnvironment& env);
int Sync(const Options& o, const CliEnvironment& env);

}  // namespace tabrino
