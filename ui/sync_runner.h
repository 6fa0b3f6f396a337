// The calendar sync run by the companion beside the program (tabrino-cli.exe
// sync, the same engine the command line uses) as a process of its own,
// waited for on a thread of its own: the window never waits for the
// network, and the program itself stays small. One sync at a time.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "background_job.h"
#include "unique_handle_win.h"

namespace tabrino {

struct SyncRun {
    int exitCode = -1;   // the companion's; -1 when it could not be started
    std::string output;  // what it wrote (standard output and error), in the table's code page
};

class SyncRunner {
public:
    SyncRunner() = default;
    ~SyncRunner();  // a sync under way is stopped (Stop(2000))
    SyncRunner(const SyncRunner&) = delete;
    SyncRunner& operator=(const SyncRunner&) = delete;

    // Starts the companion at cli with args (UTF-8, as paths are: the line
    // reaches it whole whatever the system's code page); input goes to its standard
    // input (then wiped here). done runs on the runner's thread when it has
    // ended (post to a window from there), and Finish is called after it.
    // False when a sync is under way or the companion could not be started.
    bool Start(const std::string& cli, const std::vector<std::string>& args, std::string input,
               std::function<void(const SyncRun&)> done);
    bool Busy() const { return job_ != nullptr; }
    // Joins the thread of a sync that has ended (its done has run).
    void Finish();
    // Asks a sync under way to stop at its next request and waits up to ms
    // for it; then ends it (a sync survives that: it records as it goes).
    void Stop(DWORD ms);

private:
    UniqueHandle stop_;     // set: stop at the next request (the companion inherits it)
    UniqueHandle process_;  // the companion's, while one runs
    UniqueHandle output_;   // the read end of its standard output and error
    std::function<void(const SyncRun&)> done_;
    std::unique_ptr<BackgroundJob> job_;
};

// An argument as the C runtime's and CommandLineToArgvW's rules read it
// back: quoted when it has a space, a tab or a quote, backslashes before a
// quote doubled.
std::string QuotedArgument(const std::string& arg);

}  // namespace tabrino
