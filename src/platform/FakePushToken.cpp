/*
 * Answers token requests from state that a test sets. A request is answered at once or parked
 * until answerHeld(), and both paths take their answer from currentAnswer(). One mutex guards that
 * state; callbacks run after it is released, so they may call back into this object.
 */
#include "platform/FakePushToken.h"

namespace platform {

void FakePushToken::start() {
    std::lock_guard lock(mutex_);
    started_ = true;
}

PushToken::Fetch FakePushToken::currentAnswer() const {
    // A set error wins over an issued token, which stays stored and is served again once the error
    // is emptied.
    if (!error_.empty()) return Fetch{{}, error_};
    if (token_.empty()) return Fetch{{}, "no push token issued yet"};
    return Fetch{token_, {}};
}

void FakePushToken::requestToken(std::function<void(const Fetch&)> done) {
    Fetch answer;
    {
        std::lock_guard lock(mutex_);
        ++requests_;
        if (hold_) {
            held_.push_back(std::move(done));
            return;
        }
        answer = currentAnswer();
    }
    if (done) done(answer);
}

void FakePushToken::issueToken(std::string token) {
    {
        std::lock_guard lock(mutex_);
        token_ = token;
    }
    tokenReceived_.invoke(token);
}

void FakePushToken::failRequests(std::string error) {
    std::lock_guard lock(mutex_);
    error_ = std::move(error);
}

void FakePushToken::holdRequests(bool hold) {
    std::lock_guard lock(mutex_);
    hold_ = hold;
}

std::size_t FakePushToken::answerHeld() {
    std::vector<std::function<void(const Fetch&)>> held;
    Fetch answer;
    {
        std::lock_guard lock(mutex_);
        // The swap empties the list, so a callback that requests again while hold_ is set waits
        // for the next call.
        held.swap(held_);
        answer = currentAnswer();
    }
    for (auto& done : held) {
        if (done) done(answer);
    }
    return held.size();
}

bool FakePushToken::started() const {
    std::lock_guard lock(mutex_);
    return started_;
}

int FakePushToken::requestCount() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

}  // namespace platform
