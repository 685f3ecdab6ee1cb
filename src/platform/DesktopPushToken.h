#pragma once

#include <string>
#include <string_view>

#include "platform/PushToken.h"

namespace platform {

// The desktop push token: a pseudo token derived from the device id, the same in every run on the
// same device. start() raises tokenReceived once; requests are answered at once.
class DesktopPushToken final : public PushToken {
public:
    explicit DesktopPushToken(std::string_view deviceId);

    void start() override;
    void requestToken(std::function<void(const Fetch&)> done) override;

    // "desktop-" and 16 hex digits of a hash of the device id; empty for an empty device id.
    static std::string tokenFor(std::string_view deviceId);

private:
    const std::string token_;
    bool started_ = false;
};

}  // namespace platform
