#include "dav_xml.h"

namespace tabrino {
namespace sync {

bool ParseMultistatus(const std::string&, Multistatus&, std::string& why) {
    why = "this build of the program cannot sync yet";
    return false;
}

}  // namespace sync
}  // namespace tabrino
