#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/GamesSignIn.h"

namespace platform {

// Test double of the games platform's sign-in. The test says how the silent and the interactive
// sign-in end, which code and name the platform gives, and may hold answers to deliver them later
// (on the thread that calls deliverHeld). A successful sign-in keeps the double signed in; codes and
// the name are given only while signed in.
class FakeGamesSignIn final : public GamesSignIn {
public:
    void signInSilently(SignInDone done) override;
    void signInInteractively(SignInDone done) override;
    void requestServerSideAccess(bool forceRefresh, CodeDone done) override;
    std::optional<std::string> displayName() override;

    void setSilentResult(bool success);
    void setInteractiveResult(bool success);
    // The code of every later request while signed in; none: the platform fails to give one.
    void setServerCode(std::optional<std::string> code);
    void setDisplayName(std::optional<std::string> name);
    void setSignedIn(bool signedIn);

    // While held, answers wait until deliverHeld(), which delivers them in order.
    void holdAnswers(bool hold);
    std::size_t deliverHeld();
    std::size_t heldCount() const;

    bool signedIn() const;
    int silentCalls() const;
    int interactiveCalls() const;
    int codeRequests() const;
    // Whether every code request so far asked for a forced refresh.
    bool allCodeRequestsForced() const;

private:
    void answer(std::function<void()> deliver);

    mutable std::mutex mutex_;
    bool silentResult_ = false;
    bool interactiveResult_ = false;
    std::optional<std::string> code_;
    std::optional<std::string> name_;
    bool signedIn_ = false;
    bool hold_ = false;
    int silentCalls_ = 0;
    int interactiveCalls_ = 0;
    int codeRequests_ = 0;
    bool allForced_ = true;
    std::vector<std::function<void()>> held_;
};

}  // namespace platform
