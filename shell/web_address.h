// Opening a web address in the user's browser.
#pragma once

#include <string>

namespace tabrino {

// Asks the shell to open address; when no association answers, starts the
// browser the registry names for web pages directly. False when neither
// could be started.
bool OpenWebAddress(const std::string& address);

}  // namespace tabrino
