#include "table_password.h"

#include <cstdlib>

#include "product.h"

namespace tabrino {

const std::string& TablePassword() {
    static const std::string password = [] {
        const char* value = std::getenv(kTablePasswordSetting);
        return std::string(value != nullptr ? value : kDefaultTablePassword);
    }();
    return password;
}

}  // namespace tabrino
