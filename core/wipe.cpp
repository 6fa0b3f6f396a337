/*
 * Overwrites a string's bytes through a volatile pointer, so the stores survive optimisation, then
 * empties it.
 */
#include "crypto.h"

namespace tabrino {
namespace crypto {

void Wipe(std::string& secret) {
    volatile char* p = secret.empty() ? nullptr : &secret[0];
    for (std::size_t i = 0; i < secret.size(); ++i) p[i] = 0;
    secret.clear();
}

}  // namespace crypto
}  // namespace tabrino
