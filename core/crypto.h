// The table file's cryptography, from the platform: CNG on Windows, OpenSSL's
// libcrypto on Linux. Nothing here is hand-written cryptography.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tabrino {
namespace crypto {

constexpr std::size_t kKeySize = 32;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
constexpr std::size_t kMacSize = 32;

bool RandomBytes(void* out, std::size_t size);

// Overwrites a secret's bytes with zeros in a way the compiler keeps, then
// empties it: a password is not left in freed memory.
void Wipe(std::string& secret);

// PBKDF2 with HMAC-SHA256.
bool DeriveKey(const std::string& password, const std::uint8_t* salt, std::size_t saltSize,
               std::uint32_t iterations, std::uint8_t* out, std::size_t outSize);

bool HmacSha256(const std::uint8_t* key, std::size_t keySize, const std::uint8_t* data,
                std::size_t size, std::uint8_t out[kMacSize]);

// AES-256-GCM with a 96-bit nonce and a 128-bit tag.
class Aead {
public:
    virtual ~Aead() = default;
    static std::unique_ptr<Aead> Create(const std::uint8_t key[kKeySize]);

    virtual bool Seal(const std::uint8_t nonce[kNonceSize], const std::uint8_t* aad,
                      std::size_t aadSize, const std::uint8_t* plain, std::size_t size,
                      std::uint8_t* cipher, std::uint8_t tag[kTagSize]) = 0;
    // False when the tag does not match: wrong key or altered bytes.
    virtual bool Open(const std::uint8_t nonce[kNonceSize], const std::uint8_t* aad,
                      std::size_t aadSize, const std::uint8_t* cipher, std::size_t size,
                      const std::uint8_t tag[kTagSize], std::uint8_t* plain) = 0;
};

}  // namespace crypto
}  // namespace tabrino
