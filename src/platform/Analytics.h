#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {

// The analytics event logger of the app-services SDK. Called from the main thread; nothing here throws
// into the caller.
class Analytics {
public:
    struct Parameter {
        std::string name;
        std::variant<std::string, int64_t, double> value;
        bool operator==(const Parameter&) const = default;
    };

    virtual ~Analytics() = default;

    virtual void logEvent(std::string_view name, const std::vector<Parameter>& parameters) = 0;
    virtual void setUserId(std::string_view userId) = 0;
};

}  // namespace platform
