/*
 * Runs the cryptography on CNG. Aead::Create has an AES provider opened as a member, switches it
 * to GCM, makes the key from it and hands out the object only when all of this succeeded, so Seal
 * and Open can rely on key_. Both describe nonce, associated data and tag through Info and process
 * a whole message in one call. Key derivation and the MAC each open their own SHA-256 provider in
 * HMAC mode for the length of the call.
 */
#include <windows.h>

#include <bcrypt.h>

#include <vector>

#include "crypto.h"
#include "unique_handle_win.h"

#ifndef NT_SUCCESS
// Success and informational codes are zero or positive. Warnings and errors have the top bit set,
// so 0xC000000D reads as negative and counts as a failure.
#define NT_SUCCESS(status) (static_cast<NTSTATUS>(status) >= 0)
#endif

namespace tabrino {
namespace crypto {
namespace {

UniqueAlgorithm OpenAlgorithm(const wchar_t* id, ULONG flags) {
    UniqueAlgorithm alg;
    // A failed open lets go of the handle, so callers test the returned wrapper instead of a
    // status.
    if (!NT_SUCCESS(BCryptOpenAlgorithmProvider(alg.put(), id, nullptr, flags))) alg.release();
    return alg;
}

class CngAead final : public Aead {
public:
    bool Init(const std::uint8_t key[kKeySize]) {
        if (!alg_) return false;
        // An array, not a pointer, so that sizeof gives the whole string in bytes with its
        // terminator.
        static const wchar_t kGcm[] = BCRYPT_CHAIN_MODE_GCM;
        if (!NT_SUCCESS(BCryptSetProperty(alg_.get(), BCRYPT_CHAINING_MODE,
                                          reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(kGcm)),
                                          sizeof kGcm, 0))) {
            return false;
        }
        // Made after the chaining mode is set, because a key takes over its provider's mode when
        // it is generated. The null key object leaves its memory to CNG.
        return NT_SUCCESS(BCryptGenerateSymmetricKey(alg_.get(), key_.put(), nullptr, 0,
                                                     const_cast<PUCHAR>(key), kKeySize, 0));
    }

    bool Seal(const std::uint8_t nonce[kNonceSize], const std::uint8_t* aad, std::size_t aadSize,
              const std::uint8_t* plain, std::size_t size, std::uint8_t* cipher,
              std::uint8_t tag[kTagSize]) override {
        BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info = Info(nonce, aad, aadSize, tag);
        ULONG done = 0;
        // GCM output is as long as its input. Comparing done with the full size also refuses a
        // length ULONG cannot hold: 2^32 + 16 would be processed as 16 and not match.
        return NT_SUCCESS(BCryptEncrypt(key_.get(), const_cast<PUCHAR>(plain),
                                        static_cast<ULONG>(size), &info, nullptr, 0, cipher,
                                        static_cast<ULONG>(size), &done, 0)) &&
               done == size;
    }

    bool Open(const std::uint8_t nonce[kNonceSize], const std::uint8_t* aad, std::size_t aadSize,
              const std::uint8_t* cipher, std::size_t size, const std::uint8_t tag[kTagSize],
              std::uint8_t* plain) override {
        BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info =
            Info(nonce, aad, aadSize, const_cast<std::uint8_t*>(tag));
        ULONG done = 0;
        // A tag that does not match comes back as a failure status; plain may be used only when
        // the result is true.
        return NT_SUCCESS(BCryptDecrypt(key_.get(), const_cast<PUCHAR>(cipher),
                                        static_cast<ULONG>(size), &info, nullptr, 0, plain,
                                        static_cast<ULONG>(size), &done, 0)) &&
               done == size;
    }

private:
    static BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO Info(const std::uint8_t* nonce,
                                                      const std::uint8_t* aad, std::size_t aadSize,
                                                      std::uint8_t* tag) {
        BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info;
        // Zeroes the structure and sets its size and version. The zeroed chaining fields mean that
        // the message comes in a single call.
        BCRYPT_INIT_AUTH_MODE_INFO(info);
        info.pbNonce = const_cast<PUCHAR>(nonce);
        info.cbNonce = kNonceSize;
        info.pbAuthData = const_cast<PUCHAR>(aad);
        info.cbAuthData = static_cast<ULONG>(aadSize);
        info.pbTag = tag;
        info.cbTag = kTagSize;
        return info;
    }

    // Declared before key_ so that it is destroyed after it: a provider has to outlive its keys.
    UniqueAlgorithm alg_ = OpenAlgorithm(BCRYPT_AES_ALGORITHM, 0);
    UniqueCngKey key_;
};

}  // namespace

bool RandomBytes(void* out, std::size_t size) {
    return NT_SUCCESS(BCryptGenRandom(nullptr, static_cast<PUCHAR>(out), static_cast<ULONG>(size),
                                      BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

bool DeriveKey(const std::string& password, const std::uint8_t* salt, std::size_t saltSize,
               std::uint32_t iterations, std::uint8_t* out, std::size_t outSize) {
    const UniqueAlgorithm hmac =
        OpenAlgorithm(BCRYPT_SHA256_ALGORITHM, BCRYPT_ALG_HANDLE_HMAC_FLAG);
    if (!hmac || iterations == 0) return false;
    return NT_SUCCESS(BCryptDeriveKeyPBKDF2(
        hmac.get(), reinterpret_cast<PUCHAR>(const_cast<char*>(password.data())),
        static_cast<ULONG>(password.size()), const_cast<PUCHAR>(salt), static_cast<ULONG>(saltSize),
        iterations, out, static_cast<ULONG>(outSize), 0));
}

bool HmacSha256(const std::uint8_t* key, std::size_t keySize, const std::uint8_t* data,
                std::size_t size, std::uint8_t out[kMacSize]) {
    const UniqueAlgorithm hmac =
        OpenAlgorithm(BCRYPT_SHA256_ALGORITHM, BCRYPT_ALG_HANDLE_HMAC_FLAG);
    if (!hmac) return false;
    // Declared after hmac for the same reason: the hash goes first, then its provider.
    UniqueCngHash hash;
    if (!NT_SUCCESS(BCryptCreateHash(hmac.get(), hash.put(), nullptr, 0, const_cast<PUCHAR>(key),
                                     static_cast<ULONG>(keySize), 0))) {
        hash.release();
        return false;
    }
    return NT_SUCCESS(
               BCryptHashData(hash.get(), const_cast<PUCHAR>(data), static_cast<ULONG>(size), 0)) &&
           NT_SUCCESS(BCryptFinishHash(hash.get(), out, kMacSize, 0));
}

std::unique_ptr<Aead> Aead::Create(const std::uint8_t key[kKeySize]) {
    auto aead = std::make_unique<CngAead>();
    if (!aead->Init(key)) return nullptr;
    return aead;
}

}  // namespace crypto
}  // namespace tabrino
