/*
 * Runs a command-line program without a console, feeds it optional input through one pipe and
 * collects its output and error text from another on a background job, which then calls done. One
 * run is held at a time: Start refuses until Finish or Stop has cleared the last one, even if its
 * process has already ended. Stop sets an event the child has inherited and terminates the process
 * only when it outlasts the wait.
 */
#include "sync_runner.h"

#include <cstdint>

#include "crypto.h"
#include "wide_text.h"

namespace tabrino {

std::string QuotedArgument(const std::string& arg) {
    // An empty argument needs the quotes, or it would vanish from the command line.
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (const char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote stand for half as many.
        out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    return out + "\"";
}

SyncRunner::~SyncRunner() {
    Stop(2000);
}

bool SyncRunner::Start(const std::string& cli, const std::vector<std::string>& args,
                       std::string input, std::function<void(const SyncRun&)> done) {
    // Wipes input on every way out of Start, the early failures included.
    struct Wiped {
        std::string& secret;
        ~Wiped() { crypto::Wipe(secret); }
    } wiped{input};
    if (job_) return false;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    if (!stop_) stop_.reset(CreateEventW(&inherit, TRUE, FALSE, nullptr));
    if (!stop_) return false;
    // The event is manual-reset and kept between runs, so it would still be set from an earlier
    // Stop.
    ResetEvent(stop_.get());
    HANDLE outRead = nullptr, outWrite = nullptr, inRead = nullptr, inWrite = nullptr;
    if (!CreatePipe(&outRead, &outWrite, &inherit, 0)) return false;
    UniqueHandle ownOutRead(outRead), childOut(outWrite);
    if (!CreatePipe(&inRead, &inWrite, &inherit, 0)) return false;
    UniqueHandle childIn(inRead), ownInWrite(inWrite);
    // Only the child's ends are inherited.
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);

    std::string line = QuotedArgument(cli);
    for (const std::string& a : args) line += " " + QuotedArgument(a);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = inRead;
    si.hStdOutput = outWrite;
    si.hStdError = outWrite;
    PROCESS_INFORMATION pi = {};
    // The companion finds the stop event by its handle's number.
    SetEnvironmentVariableW(
        L"TABRINO_SYNC_STOP",
        WidePath(std::to_string(reinterpret_cast<std::uintptr_t>(stop_.get()))).c_str());
    // No console: no window flashes up, and the companion writes its text
    // as the table has it.
    WideText wideLine = WidePath(line);
    crypto::Wipe(line);
    const BOOL started = CreateProcessW(WidePath(cli).c_str(), wideLine.data(), nullptr, nullptr,
                                        TRUE, DETACHED_PROCESS, nullptr, nullptr, &si, &pi);
    SetEnvironmentVariableW(L"TABRINO_SYNC_STOP", nullptr);
    SecureZeroMemory(wideLine.data(), wideLine.size() * sizeof(wchar_t));
    if (!started) return false;
    CloseHandle(pi.hThread);
    process_.reset(pi.hProcess);
    // While this process holds a write end of the output pipe, the job's read loop would never see
    // the end.
    childOut.reset();
    childIn.reset();
    if (!input.empty()) {
        input += "\n";
        DWORD written = 0;
        WriteFile(ownInWrite.get(), input.data(), static_cast<DWORD>(input.size()), &written,
                  nullptr);
    }
    // Closing the write end is what tells the child that its input is complete.
    ownInWrite.reset();
    output_ = std::move(ownOutRead);
    done_ = std::move(done);
    const HANDLE process = process_.get(), output = output_.get();
    job_ = std::make_unique<BackgroundJob>([this, process, output] {
        SyncRun run;
        char buf[4096];
        DWORD n = 0;
        // Past 1 MiB the loop still reads but drops the data, so the child does not block on a
        // full pipe. The size is checked before appending, so the text can pass the mark by up to
        // 4095 bytes.
        while (ReadFile(output, buf, sizeof buf, &n, nullptr) && n > 0) {
            // A companion gone wild is not read without end.
            if (run.output.size() < (1u << 20)) run.output.append(buf, n);
        }
        WaitForSingleObject(process, INFINITE);
        DWORD code = 0;
        run.exitCode = GetExitCodeProcess(process, &code) ? static_cast<int>(code) : -1;
        if (done_) done_(run);
    });
    return true;
}

void SyncRunner::Finish() {
    // The job works on the raw process and pipe handles, so it goes before they are closed.
    job_.reset();
    process_.reset();
    output_.reset();
}

void SyncRunner::Stop(DWORD ms) {
    if (!job_) return;
    if (stop_) SetEvent(stop_.get());
    if (WaitForSingleObject(process_.get(), ms) == WAIT_TIMEOUT) {
        TerminateProcess(process_.get(), 1);
    }
    Finish();
}

}  // namespace tabrino
