// Secrets kept for this user by the system under a name (Windows: the
// Credential Manager, as generic credentials): the calendar server's
// password, for the window and the companion alike. Natively the system
// keeps none here: every call says so.
#pragma once

#include <string>

namespace tabrino {

// False where the system keeps none under target (or none at all).
bool ReadSecret(const std::string& target, std::string& secret);
bool HasSecret(const std::string& target);
bool KeepSecret(const std::string& target, const std::string& secret);
void ForgetSecret(const std::string& target);

}  // namespace tabrino
