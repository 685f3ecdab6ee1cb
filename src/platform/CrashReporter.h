#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

namespace platform {

// The crash reporter of the app-services SDK: non-fatal error reports with custom keys and a user id.
// Every call may come from any thread. Nothing here throws into the caller. Callers pass text that is
// already free of secrets (see scrub); the reporter stores and sends what it is given.
class CrashReporter {
public:
    // A non-fatal error: its type name, its message and where it was caught.
    struct Report {
        std::string type;
        std::string message;
        std::string where;
        bool operator==(const Report&) const = default;
    };
    // A custom key's value. A string literal picks the string, an int the integer, a float the double.
    using KeyValue = std::variant<std::string, int64_t, bool, double>;

    virtual ~CrashReporter() = default;

    // Starts the SDK's dependency check; `done` gets whether the SDK is available, once, on the caller's
    // thread or later. The SDK counts as ready from then on when it was available.
    virtual void checkReady(std::function<void(bool available)> done) = 0;
    virtual bool ready() const = 0;

    virtual void recordNonFatal(const Report& report) = 0;
    virtual void setCustomKey(std::string_view key, KeyValue value) = 0;
    virtual void setUserId(std::string_view userId) = 0;

    // `text` cut to at most `maxBytes` bytes without splitting a UTF-8 sequence.
    static std::string scrub(std::string_view text, std::size_t maxBytes);
};

}  // namespace platform
