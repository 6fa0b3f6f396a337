/*
 * Wraps the Windows credential calls so that a password can be stored, tested for and deleted
 * under a target name, without a function that returns it.
 */
#include "credentials.h"

#include <windows.h>

#include <wincred.h>

#include "wide_text.h"

namespace tabrino {

// The blob is raw bytes with an explicit length, without a terminator. Writing to an existing
// target replaces its password.
bool KeepPassword(const std::string& target, const std::string& password) {
    WideText name = Wide(target);
    CREDENTIALW cred = {};
    cred.Type = CRED_TYPE_GENERIC;
    cred.TargetName = name.data();
    cred.CredentialBlobSize = static_cast<DWORD>(password.size());
    cred.CredentialBlob = reinterpret_cast<LPBYTE>(const_cast<char*>(password.data()));
    cred.Persist = CRED_PERSIST_LOCAL_MACHINE;
    return CredWriteW(&cred, 0) != FALSE;
}

bool PasswordKept(const std::string& target) {
    PCREDENTIALW cred = nullptr;
    if (!CredReadW(Wide(target).c_str(), CRED_TYPE_GENERIC, 0, &cred)) return false;
    // CredReadW hands back the password itself, so it is wiped before the memory is freed.
    SecureZeroMemory(cred->CredentialBlob, cred->CredentialBlobSize);
    CredFree(cred);
    return true;
}

void ForgetPassword(const std::string& target) {
    CredDeleteW(Wide(target).c_str(), CRED_TYPE_GENERIC, 0);
}

}  // namespace tabrino
