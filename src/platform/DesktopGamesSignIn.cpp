/*
 * Answers each request with failure inside the call itself, so callers must expect their callback
 * before the method returns; empty callbacks are skipped.
 */
#include "platform/DesktopGamesSignIn.h"

namespace platform {

void DesktopGamesSignIn::signInSilently(SignInDone done) {
    if (done) done(false);
}

void DesktopGamesSignIn::signInInteractively(SignInDone done) {
    if (done) done(false);
}

void DesktopGamesSignIn::requestServerSideAccess(bool, CodeDone done) {
    if (done) done(std::nullopt);
}

std::optional<std::string> DesktopGamesSignIn::displayName() {
    return std::nullopt;
}

}  // namespace platform
