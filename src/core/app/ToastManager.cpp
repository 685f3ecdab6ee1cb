#include "core/app/ToastManager.h"

#include "core/app/CoreServices.h"
#include "core/geometry/Config.h"
#include "core/geometry/Utils.h"
#include "core/lang/LanguageStorage.h"
#include "core/net/NetworkManager.h"
#include "core/ui/RichTextEscape.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "engine/Engine.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"

void ToastManager::show(engine::GameObject* toast, float& timeLeft, const std::string& message) {
    if (!toast) return;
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
        const bool withInfo = static_cast<bool>(infoButtonCallback);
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
    if (timeLeft < 0.f) toast->setActive(false);
}

void ToastManager::update(float dt) {
    tick(messageError.get(), errorTimeLeft, dt);
    tick(messageWarning.get(), warningTimeLeft, dt);
    tick(successMessage.get(), successTimeLeft, dt);

    engine::GameObject* overlay = noConnectionOverlay.get();
    if (!overlay || !overlay->activeSelf()) return;
    if (engine::GameObject* timeout = timeoutOverlay.get()) timeout->setActive(true);
    if (engine::GameObject* maintenance = maintenanceOverlay.get()) maintenance->setActive(false);
    const NetworkManager* net = CoreServices::S ? CoreServices::S->networkManager : nullptr;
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

// A toast band near the top of the screen: a background and its message label as first child.
engine::GameObject* toast(engine::GameObject& parent, std::string name, float fromTop, engine::Color tint) {
    auto* rt = uiObject(parent, std::move(name), {0.05f, 0.f}, {0.95f, 0.f}, {0.f, 120.f});
    rt->anchorMin.y = rt->anchorMax.y = 1.f - fromTop;
    engine::GameObject& obj = rt->gameObject();
    obj.addComponent<engine::Image>()->color = tint;
    SmartText::build(obj, "Message", "");
    obj.setActive(false);
    return &obj;
}

}  // namespace

ToastManager* ToastManager::build(engine::GameObject& parent) {
    auto* canvasRect = uiObject(parent, "ToastCanvas", {0, 0}, {1, 1}, {0, 0});
    engine::GameObject& canvasObj = canvasRect->gameObject();
    canvasObj.addComponent<engine::Canvas>()->sortingOrder = 1000;
    auto* toasts = canvasObj.addComponent<ToastManager>();

    toasts->messageError = toast(canvasObj, "ErrorToast", 0.10f, {0.8f, 0.15f, 0.15f, 0.9f});
    toasts->messageWarning = toast(canvasObj, "WarningToast", 0.18f, {0.9f, 0.6f, 0.1f, 0.9f});
    toasts->successMessage = toast(canvasObj, "SuccessToast", 0.26f, {0.2f, 0.7f, 0.3f, 0.9f});
    SmartButton* info = SmartButton::build(*toasts->messageWarning, "InfoButton");
    info->gameObject().setActive(false);
    toasts->messageWarningInfoButton = info;

    auto* overlayRect = uiObject(canvasObj, "NoConnectionOverlay", {0, 0}, {1, 1}, {0, 0});
    engine::GameObject& overlay = overlayRect->gameObject();
    overlay.addComponent<engine::Image>()->color = {0, 0, 0, 0.7f};
    auto* timeout = uiObject(overlay, "ConnectionLost", {0.1f, 0.4f}, {0.9f, 0.6f}, {0, 0});
    SmartText::build(timeout->gameObject(), "Text", "§connection_lost§");
    SmartButton* discord = SmartButton::build(timeout->gameObject(), "DiscordButton");
    discord->bindEditorListener([toasts] { toasts->discordButtonClicked(); });
    auto* maintenance = uiObject(overlay, "Maintenance", {0.1f, 0.4f}, {0.9f, 0.6f}, {0, 0});
    SmartText::build(maintenance->gameObject(), "Text", "§maintenance§");
    maintenance->gameObject().setActive(false);
    overlay.setActive(false);
    toasts->noConnectionOverlay = &overlay;
    toasts->timeoutOverlay = &timeout->gameObject();
    toasts->maintenanceOverlay = &maintenance->gameObject();
    return toasts;
}
