#pragma once

#include <string>

namespace tabrino {

// The command line that opens address with a browser whose registered open
// command is command (as found for .htm files): the command is cut just
// before its "%1" placeholder (with the quote that opens it, when it is
// quoted), or loses its last character when it has none, and the address
// is appended after a space.
std::string BrowserCommandLine(const std::string& command, const std::string& address);

}  // namespace tabrino
