#include "table_password.h"

#include <cstdlib>

#include "crypto.h"
#include "product.h"

namespace tabrino {

namespace {

std::string& Kept() {
    static std::string password = [] {
        const char* value = std::getenv(kTablePasswordSetting);
        return std::string(value != nullptr ? value : kDefaultTablePassword);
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
