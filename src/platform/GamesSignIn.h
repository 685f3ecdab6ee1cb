#pragma once

#include <functional>
#include <optional>
#include <string>

namespace platform {

// The games platform's sign-in: a silent and an interactive sign-in, a one-time code that the main
// server exchanges for the games account's identity, and the signed-in player's display name. Every
// answer is delivered once, on the main thread, at once or in a later frame. Nothing here throws into
// the caller. Codes are secrets: implementations never log them.
class GamesSignIn {
public:
    using SignInDone = std::function<void(bool success)>;
    using CodeDone = std::function<void(std::optional<std::string> code)>;

    virtual ~GamesSignIn() = default;

    // Signs in without showing anything (an account remembered on the device).
    virtual void signInSilently(SignInDone done) = 0;
    // Signs in with the platform's own screens; failure also when the player cancels.
    virtual void signInInteractively(SignInDone done) = 0;
    // A fresh one-time server code for the signed-in player (forceRefresh: never a cached one); none
    // when not signed in or the platform fails.
    virtual void requestServerSideAccess(bool forceRefresh, CodeDone done) = 0;
    // The signed-in player's display name; none when not signed in or the platform fails.
    virtual std::optional<std::string> displayName() = 0;
};

}  // namespace platform
