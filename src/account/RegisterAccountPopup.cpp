/*
 * Lets the player set a password, link the games platform or delete the account, each through one
 * request and its own answer handler. Showing the pop-up runs onEnable, which brings the buttons
 * in line with the account record. The handlers read a result code from the answer: 1 means done
 * and leads to a refetch of the record and a closed pop-up, 0 shows an error, and other codes are
 * reported. Deletion has no code and leads back to the start scene.
 */
#include "account/RegisterAccountPopup.h"

#include <stdexcept>

#include "account/GlobalMeManager.h"
#include "account/LoginAnswers.h"
#include "account/ThirdPartyServices.h"
#include "core/app/ConfirmPopUp.h"
#include "account/G.h"
#include "core/app/ToastManager.h"
#include "core/geometry/Utils.h"
#include "core/lang/LanguageStorage.h"
#include "core/net/MyTaskManager.h"
#include "core/net/NetworkManager.h"
#include "core/storage/SettingsManager.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"

namespace {

// Falls back to the key itself while no language storage is there, so a message is never blank for
// that reason.
std::string text(std::string_view key, const std::vector<LanguageStorage::Arg>& values = {}) {
    if (!G::S || !G::S->languageStorage) return std::string(key);
    return values.empty() ? G::S->languageStorage->getText(key) : G::S->languageStorage->getText(key, values);
}

void report(const std::string& message) {
    MyTaskManager::reportException(std::runtime_error(message));
}

}  // namespace

void RegisterAccountPopup::open() {
    gameObject().setActive(true);
}

void RegisterAccountPopup::close() {
    gameObject().setActive(false);
}

void RegisterAccountPopup::onEnable() {
    redisplay();
    // A delete button revealed during an earlier visit is hidden again, so deleting takes the
    // reveal, the button and the confirmation each time.
    if (deleteAccountButton) deleteAccountButton->gameObject().setActive(false);
}

void RegisterAccountPopup::redisplay() {
    const GlobalMeManager* me = G::S ? G::S->globalMeManager : nullptr;
    const bool hasPassword = me && me->globalMe && me->globalMe->passwordFlag;
    const bool linked = me && me->globalMe && me->globalMe->googleFlag;
    if (hasPassword && registerPasswordExplanation)
        registerPasswordExplanation->setTaggedText("§passwordisset§");
    if (iosRegisterButton) iosRegisterButton->gameObject().setActive(false);
    // Also undoes the lock set by register3rdParty. Without an account record linked is false, so
    // the button is clickable.
    if (androidRegisterButton) androidRegisterButton->setInteractable(!linked);
    // Wipes the error line, so a caller that wants to show an error has to call setError after
    // redisplay, as onLinkAnswer does.
    setError("");
}

void RegisterAccountPopup::setError(const std::string& message) {
    if (registrationError && registrationError->label()) registrationError->label()->text = message;
}

void RegisterAccountPopup::showLoadingScreen(bool shown) {
    if (G::S && G::S->networkManager && G::S->networkManager->longOperationLoadingScreen)
        G::S->networkManager->longOperationLoadingScreen->setActive(shown);
}

// ---- password

void RegisterAccountPopup::submitPasswordRegistration() {
    const std::string password = registrationPassword ? registrationPassword->text() : std::string();
    const std::string repeated = registrationPassword2 ? registrationPassword2->text() : std::string();
    // Counted in characters, because the size of a std::string counts bytes and would let a short
    // password with multi-byte letters through. With the minimum of 8, a count of 7 is refused and
    // 8 passes. The length goes first, so two empty fields, which do match, are still turned down.
    if (engine::InputField::characterCount(password) < static_cast<size_t>(minimumPasswordLength)) {
        setError(text("minimumtextlength", {minimumPasswordLength}));
        return;
    }
    if (password != repeated) {
        setError(text("passwords-dont-match"));
        return;
    }
    setError("");
    requestWithCallbackOnMe(
        true, "registerPassword", [this](const WebanswerSmall& a) { onPasswordAnswer(a); },
        Utils::encodeSingle(password));
}

void RegisterAccountPopup::onPasswordAnswer(const WebanswerSmall& answer) {
    // An answer that is not as expected, or has no result code, changes nothing here: the pop-up
    // stays open with its fields as they were.
    if (!answer.asExpected()) return;
    const auto code = LoginAnswers::resultCode(answer);
    if (!code) return;
    switch (*code) {
        case 1:
            if (G::S && G::S->toastManager)
                G::S->toastManager->postSuccessMessage(text("password-set-success"));
            // The record is asked for again because redisplay takes the password state from its
            // passwordFlag, which this handler does not set itself.
            if (G::S && G::S->globalMeManager) G::S->globalMeManager->refetchGlobalMe();
            close();
            return;
        case 0:
            setError("Unknown Error!");
            return;
        default:
            report("WARNING!!! open/registerPassword route result: " + std::to_string(*code));
    }
}

// ---- games platform link

void RegisterAccountPopup::register3rdParty() {
    // Both buttons are locked so that a second press cannot start another link while the first is
    // still under way.
    for (SmartButton* b : {androidRegisterButton, iosRegisterButton})
        if (b) b->setInteractable(false);
    // Taken down on two paths: by the callback for a missing code below, or by onLinkAnswer once
    // the server has replied. A new way out of this flow has to do the same, or the screen stays
    // covered.
    showLoadingScreen(true);
    // Without a code the buttons become clickable again the next time the pop-up is shown.
    ThirdPartyServices::sendServerCode(
        *this, "registerGooglePlayID", [this] { showLoadingScreen(false); },
        [this](const WebanswerSmall& a) { onLinkAnswer(a); });
}

void RegisterAccountPopup::onLinkAnswer(const WebanswerSmall& answer) {
    // Comes before the checks, so the loading screen goes away whatever the answer holds.
    showLoadingScreen(false);
    if (!answer.asExpected()) return;
    const auto code = LoginAnswers::resultCode(answer);
    // Without a code there is nothing to tell the player, but the button locked by
    // register3rdParty still has to be set by the account state.
    if (!code) return redisplay();
    switch (*code) {
        case 1:
            if (G::S && G::S->globalMeManager) G::S->globalMeManager->refetchGlobalMe();
            close();
            redisplay();
            return;
        case 0:
            // The order matters: redisplay clears the error line, so the message set before it
            // would be lost.
            redisplay();
            setError("Another account is linked to this Google Play Account!");
            return;
        default:
            report("WARNING!!! registerGooglePlayID route result: " + std::to_string(*code));
            redisplay();
    }
}

// ---- delete

void RegisterAccountPopup::deleteAccount() {
    if (!G::S || !G::S->confirmPopUp) return;
    // The confirmation belongs to the registry, not to this pop-up, and may be answered after this
    // component is gone. The token is checked before this is touched.
    auto alive = lifeToken();
    G::S->confirmPopUp->openPopUp("deleteaccount", "deleteaccount_desc", [this, alive] {
        if (!alive.alive()) return;
        requestWithCallbackOnMe(true, "deleteAccount",
                                [this](const WebanswerSmall& a) { onDeleteAnswer(a); });
    });
}

void RegisterAccountPopup::onDeleteAnswer(const WebanswerSmall& answer) {
    if (!answer.asExpected()) return;
    close();
    // The login token is overwritten before the start scene loads, so that scene does not begin
    // with the token of the deleted account.
    SettingsManager::writeGlobalDiskSetting(SettingsManager::loginTokenKey, nullptr);
    engine().loadScene("AppStartScene");
}

RegisterAccountPopup* RegisterAccountPopup::build(engine::GameObject& parent) {
    engine::Engine& eng = parent.engine();
    engine::GameObject* obj = eng.createObject("RegisterAccountPopup", &parent);
    obj->setActive(false);
    obj->addComponent<engine::RectTransform>();
    obj->addComponent<engine::Canvas>()->sortingOrder = 200;
    auto* self = obj->addComponent<RegisterAccountPopup>();

    auto button = [&](const char* name, std::function<void()> onClick) {
        SmartButton* b = SmartButton::build(*obj, name);
        // An empty onClick leaves the button without a listener, as for IosRegisterButton, which
        // redisplay keeps hidden.
        if (onClick) b->bindEditorListener(std::move(onClick));
        return b;
    };
    auto password = [&](const char* name) {
        engine::GameObject* o = eng.createObject(name, obj);
        o->addComponent<engine::RectTransform>();
        auto* field = o->addComponent<engine::InputField>();
        field->masked = true;
        return field;
    };
    self->registerPasswordExplanation = SmartText::build(*obj, "RegisterPasswordExplanation", "");
    self->registrationPassword = password("RegistrationPassword");
    self->registrationPassword2 = password("RegistrationPassword2");
    self->registrationError = SmartText::build(*obj, "RegistrationError", "");
    button("SubmitPasswordButton", [self] { self->submitPasswordRegistration(); });
    self->androidRegisterButton = button("AndroidRegisterButton", [self] { self->register3rdParty(); });
    SmartText::build(self->androidRegisterButton->gameObject(), "Label", "§connectwithgoogle§");
    self->iosRegisterButton = button("IosRegisterButton", nullptr);
    // The delete button is revealed by the pop-up's own control, behind which it starts hidden.
    self->deleteAccountButton = button("DeleteAccountButton", [self] { self->deleteAccount(); });
    button("ShowDeleteAccountButton", [self] {
        if (self->deleteAccountButton) self->deleteAccountButton->gameObject().setActive(true);
    });
    button("CloseButton", [self] { self->close(); });
    SmartText::build(self->deleteAccountButton->gameObject(), "Label", "§deleteaccount§");
    // These captions are attached by object name, so the names have to match the ones given to
    // button above. A name that is not found is skipped without a message, and its button stays
    // without a caption.
    for (const auto& [name, caption] : {std::pair{"SubmitPasswordButton", "§popup-button-setpassword§"},
                                        {"IosRegisterButton", "§popup-button-apple§"},
                                        {"ShowDeleteAccountButton", "§popup-button-more§"}})
        if (engine::GameObject* b = obj->find(name)) SmartText::build(*b, "Label", caption);
    UiBuild::popUpFrame(*obj, "§popup-title-account§");
    return self;
}
