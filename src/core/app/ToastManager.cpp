/*
 * Shows three kinds of short message and a covering overlay, all on one canvas that build()
 * creates with them hidden. The post methods go through show(), which sets the text, activates the
 * toast and restarts its countdown; update() runs the countdowns through tick() and hides what has
 * expired. The overlay has no countdown: enterNoConnectionMode() activates it, and update() hides
 * it once the network manager counts no running request. Objects are fetched from their handles at
 * each use, and a missing one is skipped.
 */
#include "core/app/ToastManager.h"

#include "core/app/CoreServices.h"
#include "core/geometry/Config.h"
#include "core/geometry/Utils.h"
#include "core/lang/LanguageStorage.h"
#include "core/net/NetworkManager.h"
#include "core/ui/RichTextEscape.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/Engine.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"

void ToastManager::show(engine::GameObject* toast, float& timeLeft, const std::string& message) {
    if (!toast) return;
    // The label is found by position, as the first child, so code that builds a toast must add the
    // message before anything else. A toast without such a label is still shown, but its text is
    // not changed.
    if (toast->childCount() > 0)
        if (auto* label = toast->child(0)->getComponent<SmartText>()) {
            label->taggedText.reset();  // a plain text, never taken for a key
            if (engine::RichText* text = label->label()) text->text = message;
        }
    toast->setActive(true);
    timeLeft = SHOW_SECONDS;
}

void ToastManager::postWarningMessage(const std::string& message, std::function<void()> infoButtonCallback) {
    if (SmartButton* info = messageWarningInfoButton.get()) {
        // Read before the move below, which leaves the function in an unspecified state.
        const bool withInfo = static_cast<bool>(infoButtonCallback);
        // One button serves all warnings, so the previous warning's callback has to go first;
        // otherwise a click would run both.
        info->resetOnClickListeners();
        if (withInfo) info->addOnClickListener(std::move(infoButtonCallback));
        info->gameObject().setActive(withInfo);
    }
    show(messageWarning.get(), warningTimeLeft, message);
}

void ToastManager::postSuccessMessage(const std::string& message) {
    show(successMessage.get(), successTimeLeft, message);
}

void ToastManager::postErrorMessage(const std::string& message) {
    if (!Config::shouldShowDetailedLogs()) return;
    show(messageError.get(), errorTimeLeft, RichTextEscape::escape(message));
}

void ToastManager::showBlockedFeatureWarning() {
    const LanguageStorage* lang = CoreServices::S ? CoreServices::S->languageStorage : nullptr;
    // Without the language storage the key itself becomes the message, so the warning still
    // appears.
    postWarningMessage(lang ? lang->getText("blocked-feature-warning") : "blocked-feature-warning", nullptr);
}

void ToastManager::enterNoConnectionMode() {
    if (engine::GameObject* overlay = noConnectionOverlay.get()) overlay->setActive(true);
}

void ToastManager::discordButtonClicked() {
    Utils::openDiscord();
}

void ToastManager::tick(engine::GameObject* toast, float& timeLeft, float dt) {
    if (!toast || !toast->activeSelf()) return;
    timeLeft -= dt;
    // Strictly below zero: with frames of 0.5 s the 3 seconds reach exactly 0 on the sixth frame,
    // which still shows the toast, and the seventh hides it.
    if (timeLeft < 0.f) toast->setActive(false);
}

void ToastManager::update(float dt) {
    tick(messageError.get(), errorTimeLeft, dt);
    tick(messageWarning.get(), warningTimeLeft, dt);
    tick(successMessage.get(), successTimeLeft, dt);

    engine::GameObject* overlay = noConnectionOverlay.get();
    if (!overlay || !overlay->activeSelf()) return;
    // Set again in each frame the overlay is up, so the connection-lost screen wins over the
    // maintenance one whatever was active before.
    if (engine::GameObject* timeout = timeoutOverlay.get()) timeout->setActive(true);
    if (engine::GameObject* maintenance = maintenanceOverlay.get()) maintenance->setActive(false);
    const NetworkManager* net = CoreServices::S ? CoreServices::S->networkManager : nullptr;
    // A missing network manager counts as no running request; without this the overlay would have
    // nothing to end it.
    if (!net || net->getRunningRequestCount() == 0) overlay->setActive(false);
}

namespace {

engine::RectTransform* uiObject(engine::GameObject& parent, std::string name, engine::Vector2 anchorMin,
                                engine::Vector2 anchorMax, engine::Vector2 size) {
    engine::GameObject* obj = parent.engine().createObject(std::move(name), &parent);
    auto* rt = obj->addComponent<engine::RectTransform>();
    rt->anchorMin = anchorMin;
    rt->anchorMax = anchorMax;
    rt->sizeDelta = size;
    return rt;
}

// A toast band at the top of the screen, the `slot`th from the top: a background and its message label
// as first child.
engine::GameObject* toast(engine::GameObject& parent, std::string name, int slot, engine::Color tint) {
    engine::GameObject& obj = uiObject(parent, std::move(name), {0.f, 1.f}, {0.f, 1.f}, {0.f, 0.f})->gameObject();
    // Built first so that it is child 0, where show() looks for it. The warning's info button is
    // added later, in build().
    SmartText::build(obj, "Message", "");
    UiBuild::toast(obj, slot, tint);
    obj.setActive(false);
    return &obj;
}

// One of the screens that cover everything while the connection is down, as a pop-up without answers.
engine::GameObject* overlayPopUp(engine::GameObject& overlay, std::string name, const std::string& text) {
    engine::GameObject& obj = uiObject(overlay, std::move(name), {0.f, 0.f}, {1.f, 1.f}, {0.f, 0.f})->gameObject();
    SmartText::build(obj, "Text", text);
    return &obj;
}

}  // namespace

ToastManager* ToastManager::build(engine::GameObject& parent) {
    auto* canvasRect = uiObject(parent, "ToastCanvas", {0, 0}, {1, 1}, {0, 0});
    engine::GameObject& canvasObj = canvasRect->gameObject();
    canvasObj.addComponent<engine::Canvas>()->sortingOrder = 1000;
    auto* toasts = canvasObj.addComponent<ToastManager>();

    namespace look = UiBuild::look;
    toasts->messageError = toast(canvasObj, "ErrorToast", 0, look::ERROR);
    toasts->messageWarning = toast(canvasObj, "WarningToast", 1, look::WARNING);
    toasts->successMessage = toast(canvasObj, "SuccessToast", 2, look::SUCCESS);
    SmartButton* info = SmartButton::build(*toasts->messageWarning, "InfoButton");
    SmartText::build(info->gameObject(), "Label", "?");
    UiBuild::place(info->gameObject(), UiBuild::anchor::RIGHT, {-look::GAP * 0.5f, 0.f},
                   {look::SMALL_BUTTON, look::SMALL_BUTTON});
    UiBuild::finishLook(info->gameObject());
    // Hidden until postWarningMessage() gets a callback.
    info->gameObject().setActive(false);
    toasts->messageWarningInfoButton = info;

    auto* overlayRect = uiObject(canvasObj, "NoConnectionOverlay", {0, 0}, {1, 1}, {0, 0});
    engine::GameObject& overlay = overlayRect->gameObject();
    UiBuild::backing(overlay, look::DIM);
    engine::GameObject* timeout = overlayPopUp(overlay, "ConnectionLost", "§connection_lost§");
    SmartButton* discord = SmartButton::build(*timeout, "DiscordButton");
    SmartText::build(discord->gameObject(), "Label", "§popup-button-discord§");
    // The listener keeps a plain pointer to the manager, which sits on the canvas object that also
    // holds this button further down its tree.
    discord->bindEditorListener([toasts] { toasts->discordButtonClicked(); });
    engine::GameObject* maintenance = overlayPopUp(overlay, "Maintenance", "§maintenance§");
    // The overlay dims the screen under both.
    for (engine::GameObject* p : {timeout, maintenance}) {
        UiBuild::popUpFrame(*p, "§popup-title-connection§");
        UiBuild::backing(*p, look::CLEAR);
    }
    // Of the two screens only the connection-lost one is left active inside the hidden overlay, so
    // activating the overlay is enough to show it.
    maintenance->setActive(false);
    overlay.setActive(false);
    toasts->noConnectionOverlay = &overlay;
    toasts->timeoutOverlay = timeout;
    toasts->maintenanceOverlay = maintenance;
    return toasts;
}
