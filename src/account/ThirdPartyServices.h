#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/net/ResponsibleBehaviour.h"
#include "engine/Component.h"

namespace engine {
class GameObject;
}

// The games platform's sign-in, app-wide (held by the registry G): signs the player in, silently
// first and interactively when that fails, and obtains the one-time server code that the main server
// exchanges for the games account. Used by the login screen and the account pop-up. Platform answers
// arrive on the main thread; one that arrives after this component is gone is dropped.
class ThirdPartyServices final : public engine::Component {
public:
    // A fresh server code, the text "fail" when neither sign-in succeeded, or none when the platform
    // gave no code.
    using TokenCallback = std::function<void(const std::optional<std::string>& code)>;

    static constexpr const char* failText = "fail";

    // Signs in when needed (silent, then interactive, with the result toast), then asks for a code
    // with a forced refresh and hands it to the callback.
    void req3rdPartyToken(TokenCallback callback);
    // The games sign-in of the login screen and the account pop-up: a fresh code from the registry's
    // services (req3rdPartyToken), sent for `asker` to the main server's `route` as {"Item1": code};
    // `onAnswer` gets the answer. Without the services or without a code `withoutCode` runs instead.
    // Nothing runs once `asker` is gone.
    static void sendServerCode(ResponsibleBehaviour& asker, const char* route,
                               std::function<void()> withoutCode, ResponsibleBehaviour::Callback onAnswer);
    // The signed-in player's display name; empty when there is none or the platform fails.
    std::string get3rdPartyNickname();
    bool is3rdPartyAuthenticated() const { return isGoogleAuthenticated; }
    // The sign-in result toast: "googleorappleloginsuccessful" or "...unsuccessful" with
    // {0} = the text of "connectwithgoogle".
    void makeToast(bool success);

    // Whether a sign-in succeeded in this run of the app; only ever turns true.
    bool isGoogleAuthenticated = false;

    // The component on the persistent object.
    static ThirdPartyServices* build(engine::GameObject& parent);

private:
    void requestCode(TokenCallback callback);
    void signedIn(TokenCallback callback);
};
