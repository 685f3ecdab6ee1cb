#pragma once

#include <string>
#include <vector>

#include "platform/Analytics.h"

namespace platform {

// Test double of the analytics logger: records every event and the user id.
class FakeAnalytics final : public Analytics {
public:
    struct Event {
        std::string name;
        std::vector<Parameter> parameters;
        bool operator==(const Event&) const = default;
    };

    void logEvent(std::string_view name, const std::vector<Parameter>& parameters) override;
    void setUserId(std::string_view userId) override { userId_ = userId; }

    const std::vector<Event>& events() const { return events_; }
    const std::string& userId() const { return userId_; }

private:
    std::vector<Event> events_;
    std::string userId_;
};

}  // namespace platform
