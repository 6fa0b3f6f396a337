#include "table_password.h"

#include <cstdlib>

#include "crypto.h"
#include "product.h"

namespace tabrino {

namespace {

std::string& Kept() {
    static std::string password = [] {
        const char* value = std::getenv(kTablePasswordSetting);
        // Set but empty is taken as not set: an empty password protects
        // nothing, and `set TABRINO_TABLE_PASSWORD=` is how a setting is
        // cleared in cmd.exe.
        return std::string(value != nullptr && *value != '\0' ? value : kDefaultTablePassword);
    }();
    return password;
}

}  // namespace

const std::string& TablePassword() {
    return Kept();
}

void ForgetTablePassword() {
    crypto::Wipe(Kept());
}

}  // namespace tabrino
