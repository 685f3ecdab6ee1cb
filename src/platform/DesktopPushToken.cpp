#include "platform/DesktopPushToken.h"

#include <cstdint>
#include <cstdio>

namespace platform {

DesktopPushToken::DesktopPushToken(std::string_view deviceId) : token_(tokenFor(deviceId)) {}

std::string DesktopPushToken::tokenFor(std::string_view deviceId) {
    if (deviceId.empty()) return {};
    // 64-bit FNV-1a: fixed by definition, so the token stays the same across builds and runs, and it
    // does not show the device id itself to the servers.
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : deviceId) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return std::string("desktop-") + hex;
}

void DesktopPushToken::start() {
    if (started_ || token_.empty()) return;
    started_ = true;
    tokenReceived_.invoke(token_);
}

void DesktopPushToken::requestToken(std::function<void(const Fetch&)> done) {
    if (!done) return;
    if (token_.empty()) {
        done(Fetch{{}, "no push token: the device has no id"});
    } else {
        done(Fetch{token_, {}});
    }
}

}  // namespace platform
