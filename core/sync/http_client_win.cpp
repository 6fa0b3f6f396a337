#include "http_client.h"

namespace tabrino {
namespace sync {

std::unique_ptr<HttpClient> MakeHttpClient(const HttpLogin&, std::string& why) {
    why = "this build of the program cannot sync yet";
    return nullptr;
}

}  // namespace sync
}  // namespace tabrino
