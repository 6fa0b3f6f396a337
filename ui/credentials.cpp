#include "credentials.h"

#include <windows.h>

#include <wincred.h>

namespace tabrino {

bool KeepPassword(const std::string& target, const std::string& password) {
    std::string name = target;
    CREDENTIALA cred = {};
    cred.Type = CRED_TYPE_GENERIC;
    cred.TargetName = &name[0];
    cred.CredentialBlobSize = static_cast<DWORD>(password.size());
    cred.CredentialBlob = reinterpret_cast<LPBYTE>(const_cast<char*>(password.data()));
    cred.Persist = CRED_PERSIST_LOCAL_MACHINE;
    return CredWriteA(&cred, 0) != FALSE;
}

bool PasswordKept(const std::string& target) {
    PCREDENTIALA cred = nullptr;
    if (!CredReadA(target.c_str(), CRED_TYPE_GENERIC, 0, &cred)) return false;
    SecureZeroMemory(cred->CredentialBlob, cred->CredentialBlobSize);
    CredFree(cred);
    return true;
}

void ForgetPassword(const std::string& target) {
    CredDeleteA(target.c_str(), CRED_TYPE_GENERIC, 0);
}

}  // namespace tabrino
