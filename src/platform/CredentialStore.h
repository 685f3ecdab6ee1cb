#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The platform's protected storage for credentials: named secrets kept apart from the game's files,
// so that they survive a wipe of the game's folder and are never written into its settings.
// Reports never contain a secret.
class CredentialStore {
public:
    struct Read {
        std::optional<std::string> value;  // none when the key is not stored
        std::string report;                // what went wrong; empty when all was well
    };
    struct Write {
        bool ok = true;      // false: nothing was changed
        std::string report;  // why it failed, or what was repaired on the way; empty when all was well
    };

    virtual ~CredentialStore() = default;

    virtual Read get(std::string_view key) = 0;
    virtual Write set(std::string_view key, std::string_view secret) = 0;
    virtual Write remove(std::string_view key) = 0;

    // A key is 1 to 64 characters of A-Z, a-z, 0-9, '.', '_' and '-'.
    static bool validKey(std::string_view key);
    // The report for a key that is not valid (it does not repeat the key).
    static std::string invalidKeyReport();
};

}  // namespace platform
