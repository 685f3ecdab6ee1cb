#pragma once

#include <string>
#include <vector>

#include "core/net/ResponsibleBehaviour.h"
#include "engine/Event.h"

class SmartButton;
class SmartText;
namespace engine {
class GameObject;
class InputField;
}  // namespace engine

// The account pop-up, app-wide (held by the registry G): lets a signed-in player set a password, link
// the account to the games platform, or delete the account. Opened from the world list and the
// in-game home menu.
class RegisterAccountPopup final : public ResponsibleBehaviour {
public:
    static constexpr int32_t minimumPasswordLength = 8;

    SmartText* registerPasswordExplanation = nullptr;
    SmartButton* androidRegisterButton = nullptr;  // link to the games platform
    SmartButton* iosRegisterButton = nullptr;      // the second platform's link; always hidden here
    engine::InputField* registrationPassword = nullptr;
    engine::InputField* registrationPassword2 = nullptr;
    SmartText* registrationError = nullptr;
    SmartButton* deleteAccountButton = nullptr;  // hidden whenever the pop-up is shown

    void open();
    void close();
    // Shows the account's state: password set, link possible, no error.
    void redisplay();

    // ---- buttons
    void submitPasswordRegistration();
    void register3rdParty();
    void deleteAccount();

    void onEnable() override;

    // The pop-up's object "RegisterAccountPopup" under parent, hidden.
    static RegisterAccountPopup* build(engine::GameObject& parent);

private:
    void onPasswordAnswer(const WebanswerSmall& answer);
    void onLinkAnswer(const WebanswerSmall& answer);
    void onDeleteAnswer(const WebanswerSmall& answer);
    void setError(const std::string& text);
    void showLoadingScreen(bool shown);
};
