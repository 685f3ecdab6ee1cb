#pragma once

#include <map>
#include <mutex>
#include <string>

#include "platform/CredentialStore.h"

namespace platform {

// Test double of the credential store: secrets in memory, keys checked like the desktop store. A test
// can make every call fail with a report, as a store whose file cannot be read.
class FakeCredentialStore final : public CredentialStore {
public:
    Read get(std::string_view key) override;
    Write set(std::string_view key, std::string_view secret) override;
    Write remove(std::string_view key) override;

    // While the report is not empty, get finds nothing and set and remove fail, all with that report.
    void failWith(std::string report);
    std::map<std::string, std::string, std::less<>> secrets() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string, std::less<>> secrets_;
    std::string failure_;
};

}  // namespace platform
