/*
 * Chains the platform's asynchronous sign-in steps into one callback that receives a server code.
 * req3rdPartyToken tries the silent and then the interactive sign-in, signedIn records the
 * success, and requestCode fetches the code; sendServerCode wraps this chain for a screen and
 * forwards the code to the main server. The callback is moved from step to step, and a life token
 * taken before each wait decides whether the answer may still be used.
 */
#include "account/ThirdPartyServices.h"

#include "account/G.h"
#include "core/app/ToastManager.h"
#include "core/geometry/Utils.h"
#include "core/lang/LanguageStorage.h"
#include "engine/GameObject.h"
#include "platform/Platform.h"

namespace {

// Null on a platform without a games sign-in. The platform keeps ownership, so callers fetch the
// pointer again for each step.
platform::GamesSignIn* gamesPlatform() {
    return platform::Platform::current().gamesSignIn.get();
}

}  // namespace

ThirdPartyServices* ThirdPartyServices::build(engine::GameObject& parent) {
    return parent.addComponent<ThirdPartyServices>();
}

void ThirdPartyServices::req3rdPartyToken(TokenCallback callback) {
    platform::GamesSignIn* games = gamesPlatform();
    // Without a games sign-in the caller gets "fail" at once and no toast appears.
    if (!games) {
        if (callback) callback(std::string(failText));
        return;
    }
    // After one success in this run, later calls skip both sign-ins and the toast and only fetch a
    // new code.
    if (isGoogleAuthenticated) {
        requestCode(std::move(callback));
        return;
    }
    auto alive = lifeToken();
    games->signInSilently([this, alive, callback = std::move(callback)](bool silentOk) mutable {
        // The lambda holds a bare this, so the token must be checked before any member is touched.
        if (!alive.alive()) return;
        if (silentOk) {
            signedIn(std::move(callback));
            return;
        }
        platform::GamesSignIn* again = gamesPlatform();
        if (!again) {
            makeToast(false);
            if (callback) callback(std::string(failText));
            return;
        }
        again->signInInteractively([this, alive, callback = std::move(callback)](bool interactiveOk) mutable {
            if (!alive.alive()) return;
            if (interactiveOk) {
                signedIn(std::move(callback));
                return;
            }
            makeToast(false);
            if (callback) callback(std::string(failText));
        });
    });
}

void ThirdPartyServices::sendServerCode(ResponsibleBehaviour& asker, const char* route,
                                        std::function<void()> withoutCode,
                                        ResponsibleBehaviour::Callback onAnswer) {
    ThirdPartyServices* games = G::S ? G::S->thirdPartyServices : nullptr;
    if (!games) {
        if (withoutCode) withoutCode();
        return;
    }
    // The token belongs to the asker, not to the services, because the answer is used on the
    // asker's behalf.
    auto alive = asker.lifeToken();
    games->req3rdPartyToken([&asker, alive, route, withoutCode = std::move(withoutCode),
                             onAnswer = std::move(onAnswer)](const std::optional<std::string>& code) {
        if (!alive.alive()) return;
        // Both ways of having no code, "fail" and an empty optional, lead to withoutCode.
        if (!code || *code == failText) {
            if (withoutCode) withoutCode();
            return;
        }
        asker.requestWithCallbackOnMe(true, route, onAnswer, Utils::encodeSingle(*code));
    });
}

void ThirdPartyServices::signedIn(TokenCallback callback) {
    // Set before the code is requested, so a failed code request does not cause another sign-in
    // next time.
    isGoogleAuthenticated = true;
    makeToast(true);
    requestCode(std::move(callback));
}

void ThirdPartyServices::requestCode(TokenCallback callback) {
    platform::GamesSignIn* games = gamesPlatform();
    if (!games) {
        // An empty optional, not "fail": at this point the sign-in has already succeeded and only
        // the code is absent.
        if (callback) callback(std::nullopt);
        return;
    }
    auto alive = lifeToken();
    games->requestServerSideAccess(true,
                                   [alive, callback = std::move(callback)](std::optional<std::string> code) {
                                       if (alive.alive() && callback) callback(code);
                                   });
}

std::string ThirdPartyServices::get3rdPartyNickname() {
    platform::GamesSignIn* games = gamesPlatform();
    if (!games) return {};
    return games->displayName().value_or("");
}

void ThirdPartyServices::makeToast(bool success) {
    if (!G::S || !G::S->toastManager || !G::S->languageStorage) return;
    const LanguageStorage& lang = *G::S->languageStorage;
    const char* key = success ? "googleorappleloginsuccessful" : "googleorappleloginunsuccessful";
    G::S->toastManager->postWarningMessage(lang.getText(key, {lang.getText("connectwithgoogle")}), nullptr);
}
