/*
 * Serves secrets from a map under one mutex, with the same sequence in get, set and remove. The
 * key is checked first, so an invalid key gets its own report even while a scripted failure is
 * set. The failure comes next and leaves the map untouched, so earlier secrets are readable again
 * once failWith receives an empty report.
 */
#include "platform/FakeCredentialStore.h"

namespace platform {

CredentialStore::Read FakeCredentialStore::get(std::string_view key) {
    if (!validKey(key)) return Read{std::nullopt, invalidKeyReport()};
    std::lock_guard lock(mutex_);
    if (!failure_.empty()) return Read{std::nullopt, failure_};
    auto it = secrets_.find(key);
    if (it == secrets_.end()) return Read{};
    return Read{it->second, {}};
}

CredentialStore::Write FakeCredentialStore::set(std::string_view key, std::string_view secret) {
    if (!validKey(key)) return Write{false, invalidKeyReport()};
    std::lock_guard lock(mutex_);
    if (!failure_.empty()) return Write{false, failure_};
    secrets_.insert_or_assign(std::string(key), std::string(secret));
    return Write{};
}

CredentialStore::Write FakeCredentialStore::remove(std::string_view key) {
    if (!validKey(key)) return Write{false, invalidKeyReport()};
    std::lock_guard lock(mutex_);
    if (!failure_.empty()) return Write{false, failure_};
    auto it = secrets_.find(key);
    // Removing an absent key gives the same answer as removing a stored one.
    if (it != secrets_.end()) secrets_.erase(it);
    return Write{};
}

void FakeCredentialStore::failWith(std::string report) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(report);
}

std::map<std::string, std::string, std::less<>> FakeCredentialStore::secrets() const {
    std::lock_guard lock(mutex_);
    return secrets_;
}

}  // namespace platform
