#pragma once

#include "platform/GamesSignIn.h"

namespace platform {

// The desktop has no games platform: every sign-in fails at once, there is no code and no name.
class DesktopGamesSignIn final : public GamesSignIn {
public:
    void signInSilently(SignInDone done) override;
    void signInInteractively(SignInDone done) override;
    void requestServerSideAccess(bool forceRefresh, CodeDone done) override;
    std::optional<std::string> displayName() override;
};

}  // namespace platform
