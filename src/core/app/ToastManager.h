#pragma once

#include <functional>
#include <string>

#include "core/net/RequestNotices.h"
#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Handle.h"

class SmartButton;

// The short messages that vanish by themselves (warning, success and, on developer devices only,
// error), one slot per kind, and the no-connection overlay that covers the app while requests wait
// for the server. An app-wide component of the registry G; the request layer reaches it as its
// RequestNotices.
class ToastManager final : public engine::Component, public RequestNotices {
public:
    static constexpr float SHOW_SECONDS = 3.f;

    // ---- set when the scene is built; each toast's first child carries the SmartText of its message
    engine::Handle<engine::GameObject> messageError, messageWarning, successMessage;
    engine::Handle<SmartButton> messageWarningInfoButton;
    engine::Handle<engine::GameObject> noConnectionOverlay, timeoutOverlay, maintenanceOverlay;

    float errorTimeLeft = 0.f, warningTimeLeft = 0.f, successTimeLeft = 0.f;

    // Messages are ready texts (translated, colour tags allowed); outside text in them must have gone
    // through RichTextEscape::escape. A new message of a kind replaces the shown one and starts its
    // time again.
    // The info button shows only with a callback, which then is its one click action.
    void postWarningMessage(const std::string& message, std::function<void()> infoButtonCallback = nullptr);
    void postSuccessMessage(const std::string& message);
    // Only with detailed logging on. The text comes from the request layer's answers, so it is shown
    // literally, escaped here.
    void postErrorMessage(const std::string& message) override;
    // The warning with the text of "blocked-feature-warning".
    void showBlockedFeatureWarning();
    // Shows the no-connection overlay; the first frame without a running request hides it.
    void enterNoConnectionMode() override;
    // A button of the overlay: the players' public chat server.
    void discordButtonClicked();

    void update(float dt) override;

    // The toasts and the overlay (all hidden) under parent, on a canvas above every screen.
    static ToastManager* build(engine::GameObject& parent);

private:
    void show(engine::GameObject* toast, float& timeLeft, const std::string& message);
    static void tick(engine::GameObject* toast, float& timeLeft, float dt);
};
