#pragma once

#include <optional>
#include <string>

#include "core/net/ResponsibleBehaviour.h"
#include "engine/Event.h"

class SmartButton;
namespace engine {
class GameObject;
class InputField;
class Toggle;
}  // namespace engine

// The short developer login inside the engine's editor: a name and a password, straight to the world
// list. It keeps the token only in memory and skips the unpaid-purchase and ban gates and the campaign.
// The password is never stored. A screen of the start scene (AS), shown by the start loader.
class EditorLogin final : public ResponsibleBehaviour {
public:
    engine::InputField* usernameInput = nullptr;
    engine::Toggle* dontKickUserToggle = nullptr;
    engine::InputField* passwordInput = nullptr;  // masked

    // While set, the chat channel does not start and the round timeline keeps its remote setting.
    static inline bool dontKickUser = false;

    // A login the program hands over (its default run on the local servers): the next editor login
    // that starts fills its fields with it and signs in at once, as if the button were pressed. The
    // password is kept in memory only, and only until that login has it in its masked field. None
    // takes back a login not used yet.
    struct HandedLogin {
        std::string username;
        std::string password;
    };
    static void handOver(std::optional<HandedLogin> login);

    void loginButton();

    void start() override;

    // The login's object "EditorLogin" under parent, inactive until the start loader shows it.
    static EditorLogin* build(engine::GameObject& parent);

private:
    void onLoginAnswer(const WebanswerSmall& answer);
    void onSettingsAnswer(const WebanswerSmall& answer);

    static inline std::optional<HandedLogin> handed;
};
