#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "console.h"
#include "text_codec.h"

namespace tabrino {

// The console speaks UTF-8; the table, GBK. A path stays as the system
// gave it.
std::vector<CliArgument> ConsoleArguments(int argc, char** argv) {
    std::vector<CliArgument> args;
    for (int i = 1; i < argc; ++i) {
        CliArgument a;
        a.raw = argv[i];
        a.representable = Utf8ToTable(a.raw, a.text);
        if (!a.representable) a.text = a.raw;
        args.push_back(a);
    }
    return args;
}

void BinaryStandardStreams() {}

std::FILE* OpenFile(const std::string& path, const char* mode) {
    return std::fopen(path.c_str(), mode);
}

std::string PathAsTableText(const std::string& path) {
    std::string text;
    return Utf8ToTable(path, text) ? text : path;
}

bool ReadHiddenLine(const std::string& prompt, std::string& line) {
    const int tty = open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (tty < 0) return false;
    struct termios was;
    bool ok = tcgetattr(tty, &was) == 0;
    if (ok) {
        struct termios quiet = was;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ICANON;
        // Echo off before the prompt: whatever is typed once it shows is
        // neither shown nor flushed away.
        ok =
            tcsetattr(tty, TCSAFLUSH, &quiet) == 0 && write(tty, prompt.data(), prompt.size()) >= 0;
        line.clear();
        char c = 0;
        ssize_t n = 0;
        while (ok && (n = read(tty, &c, 1)) == 1 && c != '\n') line.push_back(c);
        ok = ok && n >= 0;
        tcsetattr(tty, TCSAFLUSH, &was);
        if (write(tty, "\n", 1) < 0) ok = false;
    }
    close(tty);
    return ok;
}

void WriteConsoleLine(std::FILE* to, const std::string& tableText) {
    const std::string shown = TableToConsole(tableText) + "\n";
    std::fwrite(shown.data(), 1, shown.size(), to);
}

// The password comes from the environment or the terminal here.
bool SyncStopRequested() {
    return false;
}

}  // namespace tabrino
