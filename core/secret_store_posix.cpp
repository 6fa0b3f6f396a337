#include "secret_store.h"

namespace tabrino {

// The password comes from the environment or the terminal here.
bool ReadSecret(const std::string&, std::string&) {
    return false;
}

bool HasSecret(const std::string&) {
    return false;
}

bool KeepSecret(const std::string&, const std::string&) {
    return false;
}

void ForgetSecret(const std::string&) {}

}  // namespace tabrino
