#include "secret_store.h"

#include <windows.h>

#include <wincred.h>

#include "wide_text.h"

namespace tabrino {
namespace {

// The credential under target, wiped and freed when done with.
class StoredCredential {
public:
    explicit StoredCredential(const std::string& target) {
        if (!CredReadW(Wide(target).c_str(), CRED_TYPE_GENERIC, 0, &cred_)) cred_ = nullptr;
    }
    ~StoredCredential() {
        if (!cred_) return;
        SecureZeroMemory(cred_->CredentialBlob, cred_->CredentialBlobSize);
        CredFree(cred_);
    }
    StoredCredential(const StoredCredential&) = delete;
    StoredCredential& operator=(const StoredCredential&) = delete;

    const CREDENTIALW* get() const { return cred_; }

private:
    PCREDENTIALW cred_ = nullptr;
};

}  // namespace

bool ReadSecret(const std::string& target, std::string& secret) {
    const StoredCredential cred(target);
    if (!cred.get()) return false;
    secret.assign(reinterpret_cast<const char*>(cred.get()->CredentialBlob),
                  cred.get()->CredentialBlobSize);
    return true;
}

bool HasSecret(const std::string& target) {
    return StoredCredential(target).get() != nullptr;
}

bool KeepSecret(const std::string& target, const std::string& secret) {
    WideText name = Wide(target);
    CREDENTIALW cred = {};
    cred.Type = CRED_TYPE_GENERIC;
    cred.TargetName = name.data();
    cred.CredentialBlobSize = static_cast<DWORD>(secret.size());
    cred.CredentialBlob = reinterpret_cast<LPBYTE>(const_cast<char*>(secret.data()));
    cred.Persist = CRED_PERSIST_LOCAL_MACHINE;
    return CredWriteW(&cred, 0) != FALSE;
}

void ForgetSecret(const std::string& target) {
    CredDeleteW(Wide(target).c_str(), CRED_TYPE_GENERIC, 0);
}

}  // namespace tabrino
