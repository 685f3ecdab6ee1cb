/*
 * Answers sign-in and code requests from scripted values, at once or when the test releases them.
 * Each request counts itself and reads its outcome under the mutex, then passes a closure to
 * answer, which runs it or queues it for deliverHeld. Callbacks run with the mutex free, since
 * they may call back into this object.
 */
#include "platform/FakeGamesSignIn.h"

namespace platform {

void FakeGamesSignIn::answer(std::function<void()> deliver) {
    {
        std::lock_guard lock(mutex_);
        if (hold_) {
            held_.push_back(std::move(deliver));
            return;
        }
    }
    // The lock must be gone here: the sign-in closures call setSignedIn, which locks the same
    // non-recursive mutex.
    deliver();
}

void FakeGamesSignIn::signInSilently(SignInDone done) {
    bool ok;
    {
        std::lock_guard lock(mutex_);
        ++silentCalls_;
        // The result is fixed at the request, so changing the script later does not alter an
        // answer already held.
        ok = silentResult_;
    }
    answer([this, ok, done = std::move(done)] {
        // The state changes on delivery, before the callback, so done can already ask for a code
        // or the name.
        if (ok) setSignedIn(true);
        if (done) done(ok);
    });
}

void FakeGamesSignIn::signInInteractively(SignInDone done) {
    bool ok;
    {
        std::lock_guard lock(mutex_);
        ++interactiveCalls_;
        ok = interactiveResult_;
    }
    answer([this, ok, done = std::move(done)] {
        if (ok) setSignedIn(true);
        if (done) done(ok);
    });
}

void FakeGamesSignIn::requestServerSideAccess(bool forceRefresh, CodeDone done) {
    std::optional<std::string> code;
    {
        std::lock_guard lock(mutex_);
        ++codeRequests_;
        // One unforced request makes this false for good; with no requests it stays true.
        allForced_ = allForced_ && forceRefresh;
        // Decided at the request: while a successful sign-in is still held, a code request gets no
        // code, even if it is delivered after that sign-in.
        if (signedIn_) code = code_;
    }
    answer([code = std::move(code), done = std::move(done)] {
        if (done) done(code);
    });
}

std::optional<std::string> FakeGamesSignIn::displayName() {
    std::lock_guard lock(mutex_);
    return signedIn_ ? name_ : std::nullopt;
}

void FakeGamesSignIn::setSilentResult(bool success) {
    std::lock_guard lock(mutex_);
    silentResult_ = success;
}

void FakeGamesSignIn::setInteractiveResult(bool success) {
    std::lock_guard lock(mutex_);
    interactiveResult_ = success;
}

void FakeGamesSignIn::setServerCode(std::optional<std::string> code) {
    std::lock_guard lock(mutex_);
    code_ = std::move(code);
}

void FakeGamesSignIn::setDisplayName(std::optional<std::string> name) {
    std::lock_guard lock(mutex_);
    name_ = std::move(name);
}

void FakeGamesSignIn::setSignedIn(bool signedIn) {
    std::lock_guard lock(mutex_);
    signedIn_ = signedIn;
}

// Ending the hold does not release the queue; held answers still wait for deliverHeld, and new
// ones overtake them.
void FakeGamesSignIn::holdAnswers(bool hold) {
    std::lock_guard lock(mutex_);
    hold_ = hold;
}

std::size_t FakeGamesSignIn::deliverHeld() {
    std::vector<std::function<void()>> due;
    {
        std::lock_guard lock(mutex_);
        // Answers held during delivery go to the emptied list and wait for the next call. With two
        // held and the first callback causing another, this returns 2 and leaves 1.
        due.swap(held_);
    }
    for (auto& d : due) d();
    return due.size();
}

std::size_t FakeGamesSignIn::heldCount() const {
    std::lock_guard lock(mutex_);
    return held_.size();
}

bool FakeGamesSignIn::signedIn() const {
    std::lock_guard lock(mutex_);
    return signedIn_;
}

int FakeGamesSignIn::silentCalls() const {
    std::lock_guard lock(mutex_);
    return silentCalls_;
}

int FakeGamesSignIn::interactiveCalls() const {
    std::lock_guard lock(mutex_);
    return interactiveCalls_;
}

int FakeGamesSignIn::codeRequests() const {
    std::lock_guard lock(mutex_);
    return codeRequests_;
}

bool FakeGamesSignIn::allCodeRequestsForced() const {
    std::lock_guard lock(mutex_);
    return allForced_;
}

}  // namespace platform
