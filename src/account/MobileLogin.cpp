/*
 * Takes the player from the start scene into a world. A stored token is renewed, or else the
 * player creates a profile or signs in; whichever way the token came, finishLogin() then runs one
 * chain: account record, unpaid purchases, ban check, remote settings, and last the campaign, the
 * last world or the world list. Each step is started by the answer to the one before, so a step
 * that returns without starting another ends the chain there. Callbacks given to other services
 * check a life token before they touch this object. build() creates the screens and wires their
 * buttons to the handlers.
 */
#include "account/MobileLogin.h"

#include <stdexcept>

#include "account/BannedScreen.h"
#include "account/GlobalMeManager.h"
#include "account/LoginAnswers.h"
#include "account/OpenInvoices.h"
#include "account/ThirdPartyServices.h"
#include "account/AS.h"
#include "core/app/AppUpdateOverlay.h"
#include "account/G.h"
#include "core/app/ReportingSetup.h"
#include "core/app/UiStorage.h"
#include "core/audio/MainSoundSystem.h"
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
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"

namespace {

// This code only clears the setting: after a registration, after a fresh sign-in and when the
// direct join fails. onSettingsAnswer() reads it to choose between joining and the world list.
constexpr const char* lastWorldKey = "last_played_server_instance_id";

LanguageStorage* languages() {
    return G::S ? G::S->languageStorage : nullptr;
}

// Without a language storage the key itself is shown, so a message never turns out blank for that
// reason.
std::string text(std::string_view key, const std::vector<LanguageStorage::Arg>& values = {}) {
    LanguageStorage* ls = languages();
    if (!ls) return std::string(key);
    return values.empty() ? ls->getText(key) : ls->getText(key, values);
}

void report(const std::string& message) {
    MyTaskManager::reportException(std::runtime_error(message));
}

void setShown(engine::GameObject* obj, bool shown) {
    if (obj) obj->setActive(shown);
}

// For components: switches the whole object they sit on. A GameObject pointer takes the plain
// overload above, which wins over the template on an equal match. Both ignore null, so a screen
// may lack a part.
template <class C>
void setShown(C* component, bool shown) {
    if (component) component->gameObject().setActive(shown);
}

// The first `count` characters (code points) of a UTF-8 text.
std::string firstCharacters(const std::string& s, size_t count) {
    size_t chars = 0, i = 0;
    for (; i < s.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a character and are not counted. The loop stops at
        // the start of the first character too many, so the cut never splits one. For "aéb" (bytes
        // 61 C3 A9 62) and count 2 it stops at index 3 and keeps the three bytes of "aé".
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (chars == count) break;
            ++chars;
        }
    }
    return s.substr(0, i);
}

}  // namespace

// ---- start

void MobileLogin::start() {
    startLogic();
}

void MobileLogin::startLogic() {
    setShown(loggingInParent, true);
    // The player came back only to sign in by email, so the stored token is neither renewed nor
    // dropped. Cancelling the pop-up clears the flag and runs this method again, which then takes
    // the normal way.
    if (enteredFromServerSelectScene) {
        openEmailLoginPopup();
        return;
    }
    const auto stored = SettingsManager::readGlobalDiskSetting(SettingsManager::loginTokenKey);
    if (stored.is_string()) {
        if (auto token = LoginAnswers::readToken(stored.get<std::string>())) {
            if (G::S && G::S->globalMeManager) G::S->globalMeManager->setPlayerId(token->playerId);
            // Has to precede the renewal: "refreshJWT" is sent without arguments, so the token is
            // not part of what sendRenewal() passes.
            if (G::S && G::S->networkManager) G::S->networkManager->setMainServerAuth(token->text);
            sendRenewal(token->text);
            return;
        }
    }
    // A token whose claims cannot be read counts as none.
    if (!stored.is_null()) SettingsManager::writeGlobalDiskSetting(SettingsManager::loginTokenKey, nullptr);
    openProfileCreation();
}

// The stored text is not sent from here; it only travels along to the answer's handler, which
// needs it to start the next try.
void MobileLogin::sendRenewal(const std::string& storedToken) {
    requestWithCallbackOnMe(true, "refreshJWT", [this, storedToken](const WebanswerSmall& a) {
        onRenewalAnswer(a, storedToken);
    });
}

// Three ways out: a refusal drops the token and opens profile creation, a readable new token goes
// on to finishLogin(), and everything else waits and asks again. The tries are not counted, so
// while the server keeps answering 500 the player stays on the logging-in screen.
void MobileLogin::onRenewalAnswer(const WebanswerSmall& answer, const std::string& storedToken) {
    if (answer.responseCode == 401 || answer.responseCode == 403) {
        // Only the server's refusal ends the token.
        SettingsManager::writeGlobalDiskSetting(SettingsManager::loginTokenKey, nullptr);
        openProfileCreation();
        return;
    }
    if (answer.asExpected()) {
        // An answer that does not read is reported by the reader and counts as a failed renewal.
        if (auto token = LoginAnswers::tokenAt(answer, "Item1")) {
            finishLogin(token->text);
            return;
        }
    }
    // The server failed, is busy or answered garbage: dropping the token could lose an account that has
    // no password and no link, so it is kept and the renewal tried again.
    after(renewalRetrySeconds, [this, storedToken] { sendRenewal(storedToken); });
}

// ---- screens

void MobileLogin::openProfileCreation() {
    if (G::S && G::S->mainSoundSystem)
        G::S->mainSoundSystem->startCustomMusic(G::S->mainSoundSystem->menuTrackList, 2);
    setShown(loggingInParent, false);
    setShown(createProfileParent, true);
    hideErrors();

    // The rotator takes the highest index, not the count: 3 languages give 2. An empty list would
    // give -1, hence the check.
    if (LanguageStorage* ls = languages(); ls && !ls->languages.empty()) {
        languageRotator.emplace(static_cast<int32_t>(ls->languages.size()) - 1);
        languageRotator->setAct(ls->getActiveLangId());
        showLanguage();
    }
    const UiStorage* ui = G::S ? G::S->uiStorage : nullptr;
    if (ui && !ui->playerProfilePictureSprites.empty()) {
        const auto count = static_cast<int32_t>(ui->playerProfilePictureSprites.size());
        profilePicRotator.emplace(count - 1);
        // Starts on a random picture. The distribution includes both ends, so with 10 pictures it
        // draws 0 to 9.
        profilePicRotator->setAct(std::uniform_int_distribution<int32_t>(0, count - 1)(Utils::prng()));
        showProfilePicture();
    }
    setShown(googleLoginButton, true);
    // The Apple button stays hidden; build() gives it no click action.
    setShown(appleLoginButton, false);
}

void MobileLogin::openEmailLoginPopup() {
    setShown(passwordLoginPopup, true);
    setShown(passwordLoginError, false);
}

void MobileLogin::invitedByFriendClicked() {
    // One way only: the button gives place to the input group and is not shown again here.
    // register_() reads the inviter's field whether or not the group was opened.
    setShown(invitedByFriendButton, false);
    setShown(invitedByFriendInput, true);
}

void MobileLogin::rotateLanguage() {
    LanguageStorage* ls = languages();
    if (!ls || !languageRotator) return;
    // The rotator's position is used as the language id, and openProfileCreation() sets it from
    // the active id. Ids and positions in the `languages` list therefore have to stay the same
    // numbers.
    ls->changeLanguage(languageRotator->getNext());
    showLanguage();
}

void MobileLogin::swapProfilePicture(bool left) {
    if (!profilePicRotator) return;
    if (left) {
        profilePicRotator->getPrevious();
    } else {
        profilePicRotator->getNext();
    }
    showProfilePicture();
}

void MobileLogin::showLanguage() {
    LanguageStorage* ls = languages();
    if (!ls || !languageRotator) return;
    // The cast turns a negative position into a huge one, so the single bound check below covers
    // both ends.
    const auto index = static_cast<size_t>(languageRotator->getAct());
    if (index >= ls->languages.size()) return;
    const LanguageStorage::Lang& lang = ls->languages[index];
    if (selectedLanguageLogo) selectedLanguageLogo->spriteName = lang.logo;
    if (selectedLanguage && selectedLanguage->label()) selectedLanguage->label()->text = lang.name;
}

void MobileLogin::showProfilePicture() {
    const UiStorage* ui = G::S ? G::S->uiStorage : nullptr;
    if (!ui || !profilePicRotator || !profilePic) return;
    const auto index = static_cast<size_t>(profilePicRotator->getAct());
    if (index < ui->playerProfilePictureSprites.size())
        profilePic->spriteName = ui->playerProfilePictureSprites[index];
}

void MobileLogin::hideErrors() {
    setShown(usernameError, false);
    setShown(inviteUsernameError, false);
}

void MobileLogin::showError(SmartText* label, const std::string& message) {
    if (!label) return;
    if (label->label()) label->label()->text = message;
    label->gameObject().setActive(true);
}

// Covers the create button too, so that no registration can be started from it while a games
// sign-in is under way.
void MobileLogin::setSignInButtonsInteractable(bool on) {
    for (SmartButton* b : {googleLoginButton, appleLoginButton, createProfileButton})
        if (b) b->setInteractable(on);
}

// ---- profile creation

MobileLogin::NameCheck MobileLogin::checkName(std::string_view raw) {
    constexpr std::string_view blanks = " \t\r\n\f\v";
    const size_t first = raw.find_first_not_of(blanks);
    NameCheck out;
    // For "  Bob " the first character is at 2 and the last at 4, so 4 - 2 + 1 = 3 characters are
    // kept. A text of blanks alone skips this, leaves the name empty and is then judged by its
    // length.
    if (first != std::string_view::npos)
        out.name = std::string(raw.substr(first, raw.find_last_not_of(blanks) - first + 1));
    // Length is judged before spacing, so a name failing both tests gets the length message. The
    // count is in characters, which for "é" differs from the bytes.
    if (engine::InputField::characterCount(out.name) < static_cast<size_t>(minimumNameLength)) {
        out.errorKey = "minimumtextlength";
    } else if (out.name.find("  ") != std::string::npos) {
        // Two spaces in a row within the name are refused; single ones pass.
        out.errorKey = "naming-restrictions";
    }
    return out;
}

void MobileLogin::createProfileSubmitClicked() {
    const NameCheck check = checkName(usernameInput ? usernameInput->text() : std::string());
    // register_() reads the name from the field again instead of taking it from `check`, so the
    // trimmed form has to be put back there. Otherwise the outer blanks would be sent.
    if (usernameInput) usernameInput->setTextWithoutNotify(check.name);
    hideErrors();
    if (check.errorKey) {
        const bool tooShort = std::string_view(check.errorKey) == "minimumtextlength";
        showError(usernameError, tooShort ? text(check.errorKey, {minimumNameLength}) : text(check.errorKey));
        return;
    }
    // Prevents a second registration while the first is running. onRegisterAnswer() gives the
    // button back on every way out but success.
    if (createProfileButton) createProfileButton->setInteractable(false);
    ThirdPartyServices* games = G::S ? G::S->thirdPartyServices : nullptr;
    if (games && games->isGoogleAuthenticated) {
        // The code arrives through another object's callback, possibly after this screen is gone;
        // `this` may be used only once the life token has been checked.
        auto alive = lifeToken();
        games->req3rdPartyToken([this, alive](const std::optional<std::string>& code) {
            if (alive.alive()) register_(code);
        });
    } else {
        register_(std::nullopt);
    }
}

// The name and inviter come from the fields at the time of the call, not from the submit handler.
// Parts that are absent go out as defaults: picture 0 without a rotator, an empty language code
// without languages, an empty inviter without that field. The order of the items in the tuple is
// what the route reads them by, so it must not change.
void MobileLogin::register_(const std::optional<std::string>& code) {
    // Item2 is not part of this route; a missing or failed code is left out.
    const nlohmann::json codeItem =
        code && *code != ThirdPartyServices::failText ? nlohmann::json(*code) : nlohmann::json();
    const LanguageStorage* ls = languages();
    const std::string languageCode = ls && !ls->languages.empty() ? ls->getActiveLang().code : std::string();
    const int32_t picture = profilePicRotator ? profilePicRotator->getAct() : 0;
    const std::string name = usernameInput ? usernameInput->text() : std::string();
    const std::string inviter = inviterUsernameInput ? inviterUsernameInput->text() : std::string();
    requestWithCallbackOnMe(
        true, registerRoute, [this](const WebanswerSmall& a) { onRegisterAnswer(a); },
        Utils::encodeTuple(codeItem, nullptr, name, picture, languageCode, inviter));
}

void MobileLogin::onRegisterAnswer(const WebanswerSmall& answer) {
    // The submit handler disabled the button, so each failing branch below has to call this, or
    // the player could not try again.
    auto enable = [this] {
        if (createProfileButton) createProfileButton->setInteractable(true);
    };
    if (!answer.asExpected()) return enable();
    const auto code = LoginAnswers::resultCode(answer);
    if (!code) return enable();
    switch (*code) {
        case 1: {
            auto token = LoginAnswers::tokenAt(answer, "credentials");
            if (!token) return enable();
            setShown(createProfileParent, false);
            // The last world belongs to whichever account was used on this device before; the new
            // one must not try to join it.
            SettingsManager::writeGlobalDiskSetting(lastWorldKey, nullptr);
            finishLogin(token->text);
            return;
        }
        case 2:
            enable();
            showError(usernameError, text("username-taken-error"));
            return;
        case 3:
            enable();
            showError(inviteUsernameError, text("username-not-existing-error"));
            return;
        default:
            report("WARNING!!! " + std::string(registerRoute) + " route result: " + std::to_string(*code));
            enable();
    }
}

// ---- sign-in

void MobileLogin::thirdPartyLoginClicked() {
    // Of the two callbacks below, the first only gives the buttons back; the second handles the
    // server's answer.
    setSignInButtonsInteractable(false);
    ThirdPartyServices::sendServerCode(
        *this, loginRoute, [this] { setSignInButtonsInteractable(true); },
        [this](const WebanswerSmall& a) { onThirdPartyLoginAnswer(a); });
}

void MobileLogin::onThirdPartyLoginAnswer(const WebanswerSmall& answer) {
    // The buttons were disabled for this request; every way out but a successful login gives them back.
    if (!answer.asExpected()) return setSignInButtonsInteractable(true);
    const auto code = LoginAnswers::resultCode(answer);
    if (!code) return setSignInButtonsInteractable(true);
    switch (*code) {
        case 1:
            freshLogin(answer);
            return;
        case 0: {
            // The games account has no profile yet: the player finishes one with the games name.
            ThirdPartyServices* games = G::S ? G::S->thirdPartyServices : nullptr;
            const std::string nickname = games ? games->get3rdPartyNickname() : std::string();
            // The nickname is cut by characters, not bytes, so a name in a non-Latin script stays
            // valid UTF-8. Only the create button is enabled again: the player goes on through
            // createProfileSubmitClicked(), which fetches a new code if the games account is
            // signed in and so sends it along with the name.
            if (usernameInput) usernameInput->setText(firstCharacters(nickname, gamesNameLength));
            if (createProfileButton) createProfileButton->setInteractable(true);
            return;
        }
        default:
            report("LOGIN 3rd Party - " + std::to_string(*code));
            setSignInButtonsInteractable(true);
    }
}

// Uses the same route as the games sign-in, with the first two items null and the name and
// password in third and fourth place.
void MobileLogin::getJWTbyPassword() {
    const std::string name = loginUsernameInput ? loginUsernameInput->text() : std::string();
    const std::string password = loginPasswordInput ? loginPasswordInput->text() : std::string();
    requestWithCallbackOnMe(
        true, loginRoute, [this](const WebanswerSmall& a) { onPasswordLoginAnswer(a); },
        Utils::encodeTuple(nullptr, nullptr, name, password));
}

// Kept apart from the games sign-in handler because result 0 differs: here it shows the password
// error, there it leads to creating a profile. The sign-in buttons were not disabled for this
// request, so the early returns have nothing to give back.
void MobileLogin::onPasswordLoginAnswer(const WebanswerSmall& answer) {
    if (!answer.asExpected()) return;
    const auto code = LoginAnswers::resultCode(answer);
    if (!code) return;
    switch (*code) {
        case 1:
            freshLogin(answer);
            return;
        case 0:
            setShown(passwordLoginError, true);
            return;
        default:
            report("WARNING!!! open/loginPassword route result: " + std::to_string(*code));
    }
}

void MobileLogin::btn_cancelEmailLogin() {
    setShown(passwordLoginPopup, false);
    if (enteredFromServerSelectScene) {
        // Cleared before the restart, as startLogic() would otherwise open the pop-up again at
        // once. Without the flag, the profile screen the pop-up was opened from is still there and
        // hiding the pop-up is enough.
        enteredFromServerSelectScene = false;
        startLogic();
    }
}

// Shared by the games and password sign-ins. The account may differ from the one used before, so
// its last world is forgotten. A renewal goes straight to finishLogin() and keeps it, which is how
// a returning player gets back into the same world.
void MobileLogin::freshLogin(const WebanswerSmall& answer) {
    auto token = LoginAnswers::tokenAt(answer, "credentials");
    if (!token) {
        setSignInButtonsInteractable(true);
        return;
    }
    SettingsManager::writeGlobalDiskSetting(lastWorldKey, nullptr);
    finishLogin(token->text);
}

// ---- the chain

void MobileLogin::finishLogin(const std::string& tokenText) {
    // The claims are read and the services checked before anything is written, so a token that
    // cannot be used does not replace the stored one.
    const auto token = LoginAnswers::readToken(tokenText);
    if (!token) {
        report("login: the token's claims cannot be read");
        return;
    }
    if (!G::S || !G::S->globalMeManager || !G::S->networkManager) {
        report("login: the app-wide services are missing");
        return;
    }
    SettingsManager::writeGlobalDiskSetting(SettingsManager::loginTokenKey, token->text);
    // Player id and login token must both be in place before the account record is fetched below,
    // since that record is the one of the player they name.
    G::S->globalMeManager->setPlayerId(token->playerId);
    G::S->networkManager->setMainServerAuth(token->text);
    try {
        if (platform::CrashReporter* reporter = ReportingSetup::app())
            reporter->setUserId(std::to_string(token->playerId));
    } catch (...) {
        // The reporter's trouble is not the login's.
    }
    // Captured by value in both nested callbacks and checked in each: the scene may be left while
    // the record is loading or while the purchase gate is waiting.
    auto alive = lifeToken();
    G::S->globalMeManager->refetchGlobalMe([this, alive] {
        if (!alive.alive()) return;
        if (!AS::S || !AS::S->openInvoices) {
            report("login: the start scene has no unpaid-purchase gate");
            return;
        }
        AS::S->openInvoices->ensureAllPaid([this, alive] {
            if (alive.alive()) afterGates();
        });
    });
}

void MobileLogin::afterGates() {
    const GlobalMeManager* me = G::S ? G::S->globalMeManager : nullptr;
    if (!me || !me->globalMe) return;
    // The ban is over at the moment itself: with bannedUntil 5000, a clock of 4999 is still banned
    // and 5000 goes on. A banned player's chain ends here even if the notice is missing, so no
    // settings are requested and no scene is loaded.
    if (Utils::Now() < me->globalMe->bannedUntil) {
        if (AS::S && AS::S->bannedScreen) {
            AS::S->bannedScreen->open();
        } else {
            report("login: the start scene has no ban notice");
        }
        return;
    }
    requestWithCallbackOnMe(true, "getSettings", [this](const WebanswerSmall& a) { onSettingsAnswer(a); });
}

void MobileLogin::onSettingsAnswer(const WebanswerSmall& answer) {
    if (!answer.asExpected()) return;
    // Settings that do not read stop the chain, so no scene is entered without them.
    try {
        SettingsManager::initGlobalRemoteSettings(answer.text);
    } catch (const std::exception& e) {
        LoginAnswers::reportUnusable(answer, std::string("the remote settings do not read: ") + e.what());
        return;
    }
    const GlobalMeManager* me = G::S ? G::S->globalMeManager : nullptr;
    if (!me || !me->globalMe) return;
    // A first entry of 0 sends the player into the campaign before any last world is considered.
    // front() needs the account record to hold at least one entry.
    if (me->globalMe->campaignProgress.front() == 0) {
        requestWithCallbackOnMe(true, "startSingleplayer",
                                [this](const WebanswerSmall& a) { onSingleplayerAnswer(a); });
        return;
    }
    const int32_t lastWorld = SettingsManager::readGlobalDiskSettingAs<int32_t>(lastWorldKey);
    // -1 stands for no last world; the player then picks one from the list.
    if (lastWorld == -1) {
        engine().loadScene("ServerSelectScene");
        return;
    }
    // The 404 listed with the request is handled in onJoinAnswer() like any other status but 200:
    // it leads to the world list.
    requestWithCallbackOnMe(
        true, "joinServer", [this](const WebanswerSmall& a) { onJoinAnswer(a); },
        Utils::encodeSingle(lastWorld), true, std::vector<int32_t>{404});
}

void MobileLogin::onSingleplayerAnswer(const WebanswerSmall& answer) {
    if (!answer.asExpected()) return;
    auto campaign = LoginAnswers::singleplayer(answer);
    if (!campaign || !G::S || !G::S->networkManager) return;
    // World and token are set before the scene changes, so that the campaign scene finds its
    // server in place.
    G::S->networkManager->setGameServer(campaign->world, campaign->accessToken);
    engine().loadScene("CampaignScene");
}

void MobileLogin::onJoinAnswer(const WebanswerSmall& answer) {
    if (answer.responseCode == 200) {
        auto doc = LoginAnswers::object(answer);
        // The version gate comes first and works on the raw document, so it can act even when the
        // world record in it does not read. When it refuses, the player goes neither into the
        // world nor to the list, and the last world stays stored for the next start.
        if (doc && G::S && G::S->appUpdateOverlay && !G::S->appUpdateOverlay->isMyGameVersionOkayJoin(*doc))
            return;
        // If object() found no document it has already reported that; skipping join() avoids a
        // second report of the same answer.
        auto join = doc ? LoginAnswers::join(answer) : std::nullopt;
        // The world must be open for joining and already joined by this player; a world that fails
        // either test leads to the list.
        if (join && join->world.isJoinable() && join->world.isJoined() && G::S && G::S->networkManager) {
            G::S->networkManager->setGameServer(join->world, join->accessToken);
            engine().loadScene("GameLoadingScene");
            return;
        }
    }
    toWorldList();
}

void MobileLogin::toWorldList() {
    // Every failure of the direct join ends in the world list, with the last world forgotten.
    SettingsManager::writeGlobalDiskSetting(lastWorldKey, nullptr);
    engine().loadScene("ServerSelectScene");
}

// ---- screens as the editor would hold them

MobileLogin* MobileLogin::build(engine::GameObject& parent) {
    engine::Engine& eng = parent.engine();
    engine::GameObject* obj = eng.createObject("MobileLogin", &parent);
    // Inactive while its parts are still being added and the pointers below are unset. Nothing
    // here activates it, so that is left to the caller.
    obj->setActive(false);
    obj->addComponent<engine::RectTransform>();
    obj->addComponent<engine::Canvas>();
    auto* self = obj->addComponent<MobileLogin>();

    // Base of the input and image helpers as well: an object with a rect, placed under the given
    // parent and shown or hidden from the start.
    auto group = [&](const char* name, engine::GameObject* under, bool shown) {
        engine::GameObject* o = eng.createObject(name, under);
        o->addComponent<engine::RectTransform>();
        o->setActive(shown);
        return o;
    };
    auto input = [&](const char* name, engine::GameObject* under) {
        return group(name, under, true)->addComponent<engine::InputField>();
    };
    auto image = [&](const char* name, engine::GameObject* under) {
        return group(name, under, true)->addComponent<engine::Image>();
    };
    auto button = [&](const char* name, engine::GameObject* under, std::function<void()> onClick) {
        SmartButton* b = SmartButton::build(*under, name);
        // A button may come without a click action, as the Apple one does.
        if (onClick) b->bindEditorListener(std::move(onClick));
        return b;
    };
    auto error = [&](const char* name, engine::GameObject* under, const char* text) {
        SmartText* t = SmartText::build(*under, name, text);
        // Error labels start hidden; the handlers above show them when a check or an answer calls
        // for it.
        t->gameObject().setActive(false);
        return t;
    };

    // All three screens start hidden. startLogic() shows this one first and the answers decide
    // which follows.
    self->loggingInParent = group("LoggingIn", obj, false);

    engine::GameObject* create = self->createProfileParent = group("CreateProfile", obj, false);
    self->profilePic = image("ProfilePicture", create);
    button("PreviousPictureButton", create, [self] { self->swapProfilePicture(true); });
    button("NextPictureButton", create, [self] { self->swapProfilePicture(false); });
    self->usernameInput = input("UsernameInput", create);
    self->usernameError = error("UsernameError", create, "");
    self->invitedByFriendButton =
        button("InvitedByFriendButton", create, [self] { self->invitedByFriendClicked(); });
    self->invitedByFriendInput = group("InvitedByFriend", create, false);
    // The inviter's field and its error hang under the group that invitedByFriendClicked() opens,
    // so the error can be seen only once that group is shown.
    self->inviterUsernameInput = input("InviterUsernameInput", self->invitedByFriendInput);
    self->inviteUsernameError = error("InviteUsernameError", self->invitedByFriendInput, "");
    self->selectedLanguageLogo = image("SelectedLanguageLogo", create);
    self->selectedLanguage = SmartText::build(*create, "SelectedLanguage", "");
    button("RotateLanguageButton", create, [self] { self->rotateLanguage(); });
    self->createProfileButton =
        button("CreateProfileButton", create, [self] { self->createProfileSubmitClicked(); });
    self->googleLoginButton = button("GoogleLoginButton", create, [self] { self->thirdPartyLoginClicked(); });
    SmartText::build(self->googleLoginButton->gameObject(), "Label", "§connectwithgoogle§");
    self->appleLoginButton = button("AppleLoginButton", create, nullptr);
    button("EmailLoginButton", create, [self] { self->openEmailLoginPopup(); });

    engine::GameObject* popup = self->passwordLoginPopup = group("PasswordLoginPopup", obj, false);
    self->loginUsernameInput = input("LoginUsernameInput", popup);
    self->loginPasswordInput = input("LoginPasswordInput", popup);
    self->loginPasswordInput->masked = true;
    self->passwordLoginError = error("PasswordLoginError", popup, "§password-login-error§");
    button("PasswordLoginButton", popup, [self] { self->getJWTbyPassword(); });
    button("CancelButton", popup, [self] { self->btn_cancelEmailLogin(); });

    // Captions are matched to the buttons by their path below `obj`. A path that finds nothing is
    // passed over without a report, so renaming a button or its screen above means changing it
    // here too. The Google button is not in the list because it got its label where it was built.
    for (const auto& [path, caption] : {std::pair{"CreateProfile/PreviousPictureButton", "<"},
                                        {"CreateProfile/NextPictureButton", ">"},
                                        {"CreateProfile/InvitedByFriendButton", "§signin-button-invited§"},
                                        {"CreateProfile/RotateLanguageButton", "§signin-button-language§"},
                                        {"CreateProfile/CreateProfileButton", "§signin-button-create§"},
                                        {"CreateProfile/AppleLoginButton", "§popup-button-apple§"},
                                        {"CreateProfile/EmailLoginButton", "§signin-button-email§"},
                                        {"PasswordLoginPopup/PasswordLoginButton", "§signin-button-login§"},
                                        {"PasswordLoginPopup/CancelButton", "§cancel§"}})
        if (engine::GameObject* b = obj->find(path)) SmartText::build(*b, "Label", caption);
    UiBuild::fill(*obj);
    UiBuild::menuFrame(*create, "§signin-title-create§");
    UiBuild::popUpFrame(*popup, "§signin-title-login§");
    UiBuild::fill(*self->loggingInParent);
    UiBuild::backing(*self->loggingInParent, UiBuild::look::SCREEN);
    return self;
}
