#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/CrashReporter.h"

namespace platform {

// Test double of the crash reporter: records every call. It is not ready until the test finishes the
// dependency check, and it can be told to throw from its calls like a failing SDK.
class FakeCrashReporter final : public CrashReporter {
public:
    void checkReady(std::function<void(bool available)> done) override;
    bool ready() const override;

    void recordNonFatal(const Report& report) override;
    void setCustomKey(std::string_view key, KeyValue value) override;
    void setUserId(std::string_view userId) override;

    // Ends a started dependency check with `available` (ready from now on when true). False when no
    // check was started or it has already ended.
    bool finishCheck(bool available);
    bool checkStarted() const;

    // While set, recordNonFatal, setCustomKey and setUserId throw std::runtime_error and record nothing.
    void setThrowing(bool throwing);

    std::vector<Report> reports() const;
    std::map<std::string, KeyValue, std::less<>> keys() const;
    std::string userId() const;

private:
    void throwIfScripted() const;

    mutable std::mutex mutex_;
    std::function<void(bool)> pendingCheck_;
    bool checkStarted_ = false;
    bool ready_ = false;
    bool throwing_ = false;
    std::vector<Report> reports_;
    std::map<std::string, KeyValue, std::less<>> keys_;
    std::string userId_;
};

}  // namespace platform
