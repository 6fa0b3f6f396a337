// tabrino-cli: the command-line companion over the window's table.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "clock.h"
#include "commands.h"
#include "console.h"
#include "crypto.h"
#include "dll_search.h"
#include "product.h"
#include "program_location.h"
#include "secret_store.h"
#include "table_password.h"

using namespace tabrino;

namespace {

// stdio rather than streams: no locale machinery in the program.
bool ReadStream(std::FILE* in, std::string& bytes) {
    bytes.clear();
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) bytes.append(buf, n);
    // fread gives 0 both at the end and on an error, so only ferror tells them apart; on false,
    // bytes still holds whatever arrived before the error.
    return !std::ferror(in);
}

// The path "-" means standard input, which stays open afterwards; only a file opened here is
// closed. When the file can't be opened, bytes keeps its old content.
bool ReadWhole(const std::string& path, std::string& bytes) {
    if (path == "-") return ReadStream(stdin, bytes);
    std::FILE* in = OpenFile(path, "rb");
    if (in == nullptr) return false;
    const bool ok = ReadStream(in, bytes);
    std::fclose(in);
    return ok;
}

bool WriteWhole(const std::string& path, const std::string& bytes) {
    if (path == "-") {
        // The flush is part of the result, because fwrite may only have filled the buffer and a
        // failing write would show up later.
        return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() &&
               std::fflush(stdout) == 0;
    }
    std::FILE* out = OpenFile(path, "wb");
    if (out == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // fclose stands first so that the file is closed even after a short write; it also writes out
    // the buffer, so its result counts too.
    return std::fclose(out) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    LoadDllsFromTheSystemFolderOnly();
    BinaryStandardStreams();
    CliEnvironment env;
    env.fs = &RealFileSystem();
    env.password = TablePassword();
    env.newPassword = [](std::string& password, std::string& why) {
        const char* set = std::getenv(kNewTablePasswordSetting);
        if (set != nullptr && *set != '\0') {
            password = set;
            return true;
        }
        std::string again;
        if (!ReadHiddenLine("new password: ", password) ||
            !ReadHiddenLine("the new password again: ", again)) {
            why = std::string("no terminal to type the new password at; set ") +
                  kNewTablePasswordSetting;
            return false;
        }
        const bool same = password == again;
        crypto::Wipe(again);
        if (!same) {
            why = "the two new passwords differ; nothing was changed";
            return false;
        }
        return true;
    };
    env.syncPassword = [](const std::string& target, std::string& password, bool& typed,
                          std::string& why) {
        typed = false;
        const char* set = std::getenv("TABRINO_SYNC_PASSWORD");
        if (set != nullptr && *set != '\0') {
            password = set;
            return true;
        }
        if (ReadSecret(target, password)) return true;
        if (!ReadHiddenLine("password for " + target.substr(target.rfind(' ') + 1) + ": ",
                            password)) {
            why = "no terminal to type the server's password at; set TABRINO_SYNC_PASSWORD";
            return false;
        }
        typed = true;
        return true;
    };
    env.keepSyncPassword = [](const std::string& target, const std::string& password) {
        KeepSecret(target, password);
    };
    env.readLine = [](std::string& line) {
        line.clear();
        for (int c; (c = std::getchar()) != EOF && c != '\n';) line += static_cast<char>(c);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return !line.empty() || !std::feof(stdin);
    };
    env.stopRequested = SyncStopRequested;
    env.defaultTable = TablePath(ProgramDirectory());
    env.defaultTableShown = PathAsTableText(env.defaultTable);
    env.now = LocalNow;
    env.nowUtc = UtcNow;
    env.utcToLocal = UtcToLocal;
    env.computerZone = ComputerZone;
    env.readFile = ReadWhole;
    env.writeFile = WriteWhole;
    env.out = [](const std::string& line) { WriteConsoleLine(stdout, line); };
    env.err = [](const std::string& line) { WriteConsoleLine(stderr, line); };
    return RunCli(ConsoleArguments(argc, argv), env);
}
