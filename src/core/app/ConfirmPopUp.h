#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Handle.h"

class SmartText;

namespace engine {
class Animator;
class GameObject;
}  // namespace engine

// The app's one yes/no dialog: a title, a description and two callbacks. An app-wide component of
// the registry G on the pop-up's own object, which is active only while the pop-up shows. A change of
// scene hides it without running either callback.
class ConfirmPopUp final : public engine::Component {
public:
    static constexpr const char* OPEN_TRIGGER = "OpenButtonPressed";

    // ---- set when the scene is built
    engine::Handle<SmartText> titleText, descriptionText;
    engine::Handle<engine::Animator> animator;

    // Shows the pop-up with the language keys' texts; the callbacks replace those of a pop-up that
    // was still open. onAccept is required.
    void openPopUp(const std::string& titleKey, const std::string& descriptionKey,
                   std::function<void()> onAccept, std::function<void()> onDecline = nullptr);
    // The same with ready texts; outside text in them must have gone through RichTextEscape::escape.
    void openPopUp_Text(const std::string& title, const std::string& description,
                        std::function<void()> onAccept, std::function<void()> onDecline = nullptr);
    // The two buttons: accept (true) runs onAccept, decline runs onDecline when set; then the pop-up
    // hides, unless the callback opened it again.
    void onFinish(bool positive);

    bool isOpen() const;

    void onEnable() override;
    void onDisable() override;

    // The pop-up (hidden) under parent: labels, accept and decline buttons and the opening animation.
    static ConfirmPopUp* build(engine::GameObject& parent);

private:
    void show(std::function<void()> accept, std::function<void()> decline);
    void hideWithoutAnswer();

    std::function<void()> onAccept;
    std::function<void()> onDecline;
    uint64_t openCount = 0;  // tells whether a callback opened the pop-up again
    engine::Event<const std::string&, const std::string&>::Subscription sceneChanged;  // held while enabled
};
