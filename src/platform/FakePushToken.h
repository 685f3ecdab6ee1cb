#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/PushToken.h"

namespace platform {

// Test double of the push-token service. The test issues tokens (raising tokenReceived), makes
// requests fail, or holds requests to answer them later. Requests may come from any thread.
class FakePushToken final : public PushToken {
public:
    void start() override;
    void requestToken(std::function<void(const Fetch&)> done) override;

    // Makes `token` the current token and raises tokenReceived with it (main thread).
    void issueToken(std::string token);
    // Requests fail with `error` from now on; an empty text makes them succeed again.
    void failRequests(std::string error);
    // While held, requests wait until answerHeld(), which answers them with the state at that time.
    void holdRequests(bool hold);
    std::size_t answerHeld();

    bool started() const;
    int requestCount() const;

private:
    Fetch currentAnswer() const;  // with the lock held

    mutable std::mutex mutex_;
    bool started_ = false;
    bool hold_ = false;
    int requests_ = 0;
    std::string token_;
    std::string error_;
    std::vector<std::function<void(const Fetch&)>> held_;
};

}  // namespace platform
