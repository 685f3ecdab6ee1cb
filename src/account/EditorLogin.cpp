/*
 * Runs the developer login as a chain in which each answer starts the next step: credentials,
 * account, remote settings, world list. start() fills the form from the disk settings and, when a
 * login was handed over, presses the button itself. An answer that is not as expected ends the
 * chain, and the form stays where it is. The token and the player id must be set before the
 * account is fetched, and the settings must be read before the next scene loads.
 */
#include "account/EditorLogin.h"

#include <stdexcept>
#include <utility>

#include "account/GlobalMeManager.h"
#include "account/LoginAnswers.h"
#include "account/G.h"
#include "core/geometry/Utils.h"
#include "core/net/MyTaskManager.h"
#include "core/net/NetworkManager.h"
#include "core/storage/SettingsManager.h"
#include "core/ui/SmartButton.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Toggle.h"

void EditorLogin::start() {
    // Set without notifying, so filling the form does not count as input by the user.
    if (usernameInput)
        usernameInput->setTextWithoutNotify(
            SettingsManager::readGlobalDiskSettingAs<std::string>("dev_login_username"));
    if (dontKickUserToggle)
        dontKickUserToggle->setIsOnWithoutNotify(
            SettingsManager::readGlobalDiskSettingAs<bool>("dev_login_dontkick"));
    // With a field missing the handed login is not used up and waits for a later start.
    if (!handed || !usernameInput || !passwordInput) return;
    usernameInput->setTextWithoutNotify(handed->username);
    passwordInput->setTextWithoutNotify(handed->password);
    // Cleared before the login is sent, so it is used once: coming back to this scene does not
    // sign in again by itself.
    handed.reset();
    loginButton();
}

void EditorLogin::handOver(std::optional<HandedLogin> login) {
    handed = std::move(login);
}

// Also the path of a handed login, whose name thereby replaces the remembered one.
void EditorLogin::loginButton() {
    const std::string name = usernameInput ? usernameInput->text() : std::string();
    const bool dontKick = dontKickUserToggle && dontKickUserToggle->isOn();
    // Stored before the request goes out, so name and toggle are remembered even when the login
    // fails. The password is left out.
    SettingsManager::writeGlobalDiskSetting("dev_login_username", name);
    SettingsManager::writeGlobalDiskSetting("dev_login_dontkick", dontKick);
    // Static, so the choice outlives this screen and still holds in the scenes that follow.
    dontKickUser = dontKick;
    const std::string password = passwordInput ? passwordInput->text() : std::string();
    requestWithCallbackOnMe(
        true, "open/login", [this](const WebanswerSmall& a) { onLoginAnswer(a); },
        Utils::encodeTuple(nullptr, nullptr, name, password));
}

void EditorLogin::onLoginAnswer(const WebanswerSmall& answer) {
    if (!answer.asExpected()) return;
    // Only the "credentials" entry of the answer is used; without a token in it nothing is
    // changed.
    auto token = LoginAnswers::tokenAt(answer, "credentials");
    if (!token || !G::S || !G::S->globalMeManager || !G::S->networkManager) return;
    G::S->globalMeManager->setPlayerId(token->playerId);
    G::S->networkManager->setMainServerAuth(token->text);
    // The account manager outlives this screen: its answer may come after the scene was left.
    auto alive = lifeToken();
    G::S->globalMeManager->refetchGlobalMe([this, alive] {
        // Once the screen is gone, this must not be touched: the callback returns and the chain
        // ends there.
        if (!alive.alive()) return;
        requestWithCallbackOnMe(true, "getSettings",
                                [this](const WebanswerSmall& a) { onSettingsAnswer(a); });
    });
}

void EditorLogin::onSettingsAnswer(const WebanswerSmall& answer) {
    if (!answer.asExpected()) return;
    try {
        // Settings that do not parse throw; the failure is reported and the world list is not
        // loaded without them.
        SettingsManager::initGlobalRemoteSettings(answer.text);
    } catch (const std::exception& e) {
        LoginAnswers::reportUnusable(answer, std::string("the remote settings do not read: ") + e.what());
        return;
    }
    engine().loadScene("ServerSelectScene");
}

EditorLogin* EditorLogin::build(engine::GameObject& parent) {
    engine::Engine& eng = parent.engine();
    engine::GameObject* obj = eng.createObject("EditorLogin", &parent);
    // Inactive from the beginning, so the login, and a handed one with it, waits until the object
    // is shown.
    obj->setActive(false);
    obj->addComponent<engine::RectTransform>();
    obj->addComponent<engine::Canvas>();
    auto* self = obj->addComponent<EditorLogin>();

    // Creates one named input as a child of the login object, for the name and the password alike.
    auto field = [&](const char* name, const char* placeholder) {
        engine::GameObject* o = eng.createObject(name, obj);
        o->addComponent<engine::RectTransform>();
        auto* input = o->addComponent<engine::InputField>();
        input->placeholder = placeholder;
        return input;
    };
    self->usernameInput = field("UsernameInput", "Name");
    self->passwordInput = field("PasswordInput", "Password");
    self->passwordInput->masked = true;
    engine::GameObject* toggle = eng.createObject("DontKickUserToggle", obj);
    toggle->addComponent<engine::RectTransform>();
    self->dontKickUserToggle = toggle->addComponent<engine::Toggle>();
    SmartButton* login = SmartButton::build(*obj, "LoginButton");
    login->bindEditorListener([self] { self->loginButton(); });
    return self;
}
