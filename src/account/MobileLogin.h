#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/geometry/RotatingIndex.h"
#include "core/net/ResponsibleBehaviour.h"
#include "engine/Event.h"

class SmartButton;
class SmartText;
namespace engine {
class GameObject;
class Image;
class InputField;
}  // namespace engine

// The login on a device, in the start scene (AS): renews a stored login token, or lets the player
// sign in with the games platform or with name and password, or create a profile; then runs one fixed
// chain (account record, unpaid-purchase gate, ban gate, remote settings) and ends in the campaign,
// the world list, or directly in the last world played.
class MobileLogin final : public ResponsibleBehaviour {
public:
    static constexpr const char* loginRoute = "open/login";
    static constexpr const char* registerRoute = "open/register";
    static constexpr int32_t minimumNameLength = 3;
    static constexpr size_t gamesNameLength = 16;  // characters of the games name put into the name field
    // A renewal that failed for another reason than a refused token (401 or 403) is tried again after
    // this, with the stored token kept.
    static constexpr float renewalRetrySeconds = 3.f;

    // Set by the world list's button for the password login; cleared only by cancelling the pop-up.
    static inline bool enteredFromServerSelectScene = false;

    engine::GameObject* loggingInParent = nullptr;
    engine::GameObject* createProfileParent = nullptr;
    engine::Image* profilePic = nullptr;
    std::optional<RotatingIndex> profilePicRotator;  // into the profile pictures; made at profile creation
    engine::InputField* usernameInput = nullptr;
    SmartText* usernameError = nullptr;
    engine::InputField* inviterUsernameInput = nullptr;
    SmartButton* invitedByFriendButton = nullptr;
    engine::GameObject* invitedByFriendInput = nullptr;
    SmartText* inviteUsernameError = nullptr;
    SmartText* selectedLanguage = nullptr;
    SmartButton* createProfileButton = nullptr;
    engine::Image* selectedLanguageLogo = nullptr;
    std::optional<RotatingIndex> languageRotator;  // into the languages
    SmartButton* googleLoginButton = nullptr;
    SmartButton* appleLoginButton = nullptr;  // the second platform's sign-in; always hidden here
    engine::GameObject* passwordLoginPopup = nullptr;
    engine::InputField* loginUsernameInput = nullptr;
    engine::InputField* loginPasswordInput = nullptr;
    SmartText* passwordLoginError = nullptr;

    void openProfileCreation();
    void openEmailLoginPopup();

    // ---- buttons
    void thirdPartyLoginClicked();
    void createProfileSubmitClicked();
    void invitedByFriendClicked();
    void getJWTbyPassword();
    void btn_cancelEmailLogin();
    void swapProfilePicture(bool left);
    void rotateLanguage();

    // The chain after every successful login or renewal: store the token, set it as the main server's
    // bearer, then account record, unpaid-purchase gate, ban gate, remote settings and the scene.
    void finishLogin(const std::string& token);

    // The name with blanks trimmed from both ends, or the language key of why it is refused
    // ("minimumtextlength" with {0} = 3, "naming-restrictions").
    struct NameCheck {
        std::string name;
        const char* errorKey = nullptr;
    };
    static NameCheck checkName(std::string_view text);

    void start() override;

    // The login's object "MobileLogin" under parent with its screens, inactive until the start loader
    // shows it.
    static MobileLogin* build(engine::GameObject& parent);

private:
    void startLogic();
    void sendRenewal(const std::string& storedToken);
    void onRenewalAnswer(const WebanswerSmall& answer, const std::string& storedToken);
    void register_(const std::optional<std::string>& code);
    void onRegisterAnswer(const WebanswerSmall& answer);
    void onThirdPartyLoginAnswer(const WebanswerSmall& answer);
    void onPasswordLoginAnswer(const WebanswerSmall& answer);
    // After a fresh sign-in or registration: the last world is forgotten, then finishLogin.
    void freshLogin(const WebanswerSmall& answer);
    void afterGates();
    void onSettingsAnswer(const WebanswerSmall& answer);
    void onSingleplayerAnswer(const WebanswerSmall& answer);
    void onJoinAnswer(const WebanswerSmall& answer);
    void toWorldList();

    void setSignInButtonsInteractable(bool on);
    void showError(SmartText* label, const std::string& text);
    void hideErrors();
    void showLanguage();
    void showProfilePicture();
};
