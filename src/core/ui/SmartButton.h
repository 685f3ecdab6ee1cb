#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Handle.h"

namespace engine {
class Button;
class GameObject;
class Image;
}  // namespace engine

// The app's button, on the object of an engine button: every click plays the button's click sound and
// raises anySmartButtonClicked (which the tutorials' button pointer follows), and the button can be
// highlighted with the interface's highlight material.
class SmartButton final : public engine::Component {
public:
    enum class SoundType { STANDARDBUTTON_1 = 0, STANDARDBUTTON_2 = 1, NONE = 2 };

    SoundType soundType = SoundType::STANDARDBUTTON_1;  // set when the scene is built

    static inline engine::Event<SmartButton*> anySmartButtonClicked;

    // A listener that the scene's builder binds; it stays through resetOnClickListeners.
    void bindEditorListener(std::function<void()> listener);
    // A listener added by code, run after the earlier ones.
    void addOnClickListener(std::function<void()> listener);
    // Removes every listener added by code and adds the button's own click handler again; callers that
    // reuse a button call it before adding their own listener.
    void resetOnClickListeners();

    void setInteractable(bool interactable);
    // The first call remembers the image's own material; true puts the highlight material on the
    // image, false puts the remembered one back.
    void setHighlighted(bool highlighted);
    bool isHighlighted() const;

    engine::Button* button() const;
    engine::Image* image() const;

    // Adds the own click handler to the button's listeners.
    void start() override;

    // A button object under parent with a rectangle, an image, the engine button and this component.
    static SmartButton* build(engine::GameObject& parent, std::string name,
                              SoundType sound = SoundType::STANDARDBUTTON_1);

private:
    void ownClickHandler();
    void subscribeOwnHandler();

    std::optional<std::string> nonHighlightedMaterial;  // remembered at the first highlight change
    std::vector<engine::Event<>::Subscription> editorListeners;
    std::vector<engine::Event<>::Subscription> codeListeners;  // the own handler among them
    bool ownHandlerAdded = false;
};
