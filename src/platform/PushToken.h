#pragma once

#include <functional>
#include <string>

#include "engine/Event.h"

namespace platform {

// The push-message service of the app-services SDK, as far as the game uses it: the device token.
class PushToken {
public:
    // The answer to a token request: the token, or why there is none.
    struct Fetch {
        std::string token;
        std::string error;
        bool ok() const { return error.empty(); }
    };

    virtual ~PushToken() = default;

    // Starts the service; tokenReceived is raised whenever it is issued a token (the first one and any
    // later new one). Subscribe before starting.
    virtual void start() = 0;
    // Asks for the current token; `done` is called once, on the caller's thread or another one.
    // May be called from any thread.
    virtual void requestToken(std::function<void(const Fetch&)> done) = 0;

    // Raised on the main thread with the new token.
    engine::Event<const std::string&>& tokenReceived() { return tokenReceived_; }

protected:
    engine::Event<const std::string&> tokenReceived_;
};

}  // namespace platform
