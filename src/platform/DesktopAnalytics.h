#pragma once

#include <filesystem>
#include <mutex>
#include <string>

#include "platform/Analytics.h"

namespace platform {

// The desktop analytics logger: each event becomes one JSON line, with the user id, appended to
// "analytics.log" in its folder. An event that cannot be written is dropped, as a phone drops events
// it cannot send.
class DesktopAnalytics final : public Analytics {
public:
    explicit DesktopAnalytics(std::filesystem::path logFolder);

    void logEvent(std::string_view name, const std::vector<Parameter>& parameters) override;
    void setUserId(std::string_view userId) override;

    const std::filesystem::path& logFile() const { return logFile_; }

private:
    const std::filesystem::path logFile_;
    std::mutex mutex_;  // guards the user id and the writing of a line
    std::string userId_;
};

}  // namespace platform
