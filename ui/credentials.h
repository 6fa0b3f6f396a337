// The sync's password in the system's credential store (a generic
// credential of this user, named by SyncPasswordTarget): kept, asked
// whether there is one, taken away. Never read back into the window.
#pragma once

#include <string>

namespace tabrino {

bool KeepPassword(const std::string& target, const std::string& password);
bool PasswordKept(const std::string& target);
void ForgetPassword(const std::string& target);

}  // namespace tabrino
