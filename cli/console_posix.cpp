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

void WriteConsoleLine(std::FILE* to, const std::string& tableText) {
    const std::string shown = TableToConsole(tableText) + "\n";
    std::fwrite(shown.data(), 1, shown.size(), to);
}

}  // namespace tabrino
