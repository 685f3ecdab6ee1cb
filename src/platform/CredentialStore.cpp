/*
 * Checks a credential key's length and then each character against a fixed set, and supplies one
 * refusal text that stays the same whatever key was refused.
 */
#include "platform/CredentialStore.h"

namespace platform {

bool CredentialStore::validKey(std::string_view key) {
    if (key.empty() || key.size() > 64) return false;
    for (char c : key) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                  c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

std::string CredentialStore::invalidKeyReport() {
    return "credential key is not valid: it must be 1 to 64 characters of A-Z, a-z, 0-9, '.', '_', '-'";
}

}  // namespace platform
