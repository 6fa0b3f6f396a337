// The console side of the companion: its arguments in the table's code page,
// lines of text in the console's, and standard input and output as bytes.
// Windows and POSIX siblings.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"

namespace tabrino {

// The arguments after the program's name, as the user typed them.
std::vector<CliArgument> ConsoleArguments(int argc, char** argv);

// Standard input and output pass bytes unchanged (files and exports).
void BinaryStandardStreams();

// One line typed at the terminal without showing it, after prompt (on
// standard error), in the bytes the password setting would have; false
// when there is no terminal or the line cannot be read.
bool ReadHiddenLine(const std::string& prompt, std::string& line);

// Whether the program that started this sync asks it to stop: the event
// whose handle TABRINO_SYNC_STOP names is set (Windows); never natively.
bool SyncStopRequested();

// A file by its path (a raw argument), as std::fopen opens it.
std::FILE* OpenFile(const std::string& path, const char* mode);

// A path as the table's code page has it, to be shown ("?" for what it
// cannot hold).
std::string PathAsTableText(const std::string& path);

// One line in the table's code page, written in the console's.
void WriteConsoleLine(std::FILE* to, const std::string& tableText);

}  // namespace tabrino
