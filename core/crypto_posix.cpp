/*
 * Encrypts, authenticates, derives keys and draws random bytes through OpenSSL. Aead::Create
 * copies the key into an object, and each Seal or Open builds its own cipher context from that
 * copy, so no cipher state passes from one call to the next. Failures come back as false, and
 * run-time sizes are checked against INT_MAX before they are cast to OpenSSL's int lengths.
 */
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>

#include "crypto.h"

namespace tabrino {
namespace crypto {
namespace {

struct CtxDeleter {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxDeleter>;

class OpenSslAead final : public Aead {
public:
    explicit OpenSslAead(const std::uint8_t key[kKeySize]) { std::copy(key, key + kKeySize, key_); }
    // A plain memset just before the object dies could be optimised away; OPENSSL_cleanse is not.
    ~OpenSslAead() override { OPENSSL_cleanse(key_, sizeof key_); }

    bool Seal(const std::uint8_t nonce[kNonceSize], const std::uint8_t* aad, std::size_t aadSize,
              const std::uint8_t* plain, std::size_t size, std::uint8_t* cipher,
              std::uint8_t tag[kTagSize]) override {
        Ctx ctx(EVP_CIPHER_CTX_new());
        int len = 0;
        // The && chain keeps the order GCM needs: key and nonce, then the associated data (the
        // null output marks it as such), then the text, then the final step. Only after that can
        // the tag be read.
        return ctx && size <= INT_MAX && aadSize <= INT_MAX &&
               EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key_, nonce) == 1 &&
               EVP_EncryptUpdate(ctx.get(), nullptr, &len, aad, static_cast<int>(aadSize)) == 1 &&
               EVP_EncryptUpdate(ctx.get(), cipher, &len, plain, static_cast<int>(size)) == 1 &&
               EVP_EncryptFinal_ex(ctx.get(), cipher + len, &len) == 1 &&
               EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, tag) == 1;
    }

    bool Open(const std::uint8_t nonce[kNonceSize], const std::uint8_t* aad, std::size_t aadSize,
              const std::uint8_t* cipher, std::size_t size, const std::uint8_t tag[kTagSize],
              std::uint8_t* plain) override {
        Ctx ctx(EVP_CIPHER_CTX_new());
        int len = 0;
        std::uint8_t t[kTagSize];
        std::copy(tag, tag + kTagSize, t);
        // The expected tag has to be set before the final step, which does the comparison. plain
        // is filled earlier than that, so its bytes count only when the result is true.
        return ctx && size <= INT_MAX && aadSize <= INT_MAX &&
               EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key_, nonce) == 1 &&
               EVP_DecryptUpdate(ctx.get(), nullptr, &len, aad, static_cast<int>(aadSize)) == 1 &&
               EVP_DecryptUpdate(ctx.get(), plain, &len, cipher, static_cast<int>(size)) == 1 &&
               EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, t) == 1 &&
               EVP_DecryptFinal_ex(ctx.get(), plain + len, &len) == 1;
    }

private:
    std::uint8_t key_[kKeySize];
};

}  // namespace

bool RandomBytes(void* out, std::size_t size) {
    return size <= INT_MAX &&
           RAND_bytes(static_cast<unsigned char*>(out), static_cast<int>(size)) == 1;
}

bool DeriveKey(const std::string& password, const std::uint8_t* salt, std::size_t saltSize,
               std::uint32_t iterations, std::uint8_t* out, std::size_t outSize) {
    // An iteration count of 3000000000 fits uint32_t but not int, so it is refused here instead of
    // turning negative in the cast.
    return iterations > 0 && iterations <= INT_MAX && password.size() <= INT_MAX &&
           saltSize <= INT_MAX && outSize <= INT_MAX &&
           PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt,
                             static_cast<int>(saltSize), static_cast<int>(iterations), EVP_sha256(),
                             static_cast<int>(outSize), out) == 1;
}

bool HmacSha256(const std::uint8_t* key, std::size_t keySize, const std::uint8_t* data,
                std::size_t size, std::uint8_t out[kMacSize]) {
    unsigned int len = 0;
    return keySize <= INT_MAX &&
           HMAC(EVP_sha256(), key, static_cast<int>(keySize), data, size, out, &len) != nullptr &&
           len == kMacSize;
}

std::unique_ptr<Aead> Aead::Create(const std::uint8_t key[kKeySize]) {
    return std::make_unique<OpenSslAead>(key);
}

}  // namespace crypto
}  // namespace tabrino
