/*
 * Gives an engine button a click sound, a shared click event and a highlight. Listeners live as
 * subscriptions in two lists, so clearing the list for code leaves the scene builder's bindings in
 * place. The button's own handler sits in the code list and is added by start or by an earlier
 * reset. Button and image are looked up on the same object at each use; without them the setters
 * and binders do nothing.
 */
#include "core/ui/SmartButton.h"

#include "core/app/CoreServices.h"
#include "core/app/UiStorage.h"
#include "core/audio/MainSoundSystem.h"
#include "core/audio/SoundStorage.h"
#include "engine/Engine.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

namespace {

// Null without core services, without the interface storage or with an empty material name.
// Switching the highlight on then leaves the image's material alone, and isHighlighted gives
// false.
const std::string* highlightMaterial() {
    const UiStorage* ui = CoreServices::S ? CoreServices::S->uiStorage : nullptr;
    return ui && !ui->uiHighlightMaterial.empty() ? &ui->uiHighlightMaterial : nullptr;
}

}  // namespace

engine::Button* SmartButton::button() const {
    return gameObject().getComponent<engine::Button>();
}
engine::Image* SmartButton::image() const {
    return gameObject().getComponent<engine::Image>();
}

void SmartButton::start() {
    // A reset may have added the handler before start runs; a second one would play the sound and
    // raise the event twice per click.
    if (!ownHandlerAdded) subscribeOwnHandler();
}

void SmartButton::subscribeOwnHandler() {
    engine::Button* b = button();
    if (!b) return;
    codeListeners.push_back(b->onClick.subscribe([this] { ownClickHandler(); }));
    ownHandlerAdded = true;
}

void SmartButton::ownClickHandler() {
    CoreServices* g = CoreServices::S;
    // Without the sound services the click is silent, but the event below is still raised.
    if (g && g->mainSoundSystem && g->soundStorage) {
        switch (soundType) {
            case SoundType::STANDARDBUTTON_1:
                g->mainSoundSystem->playGlobalSound(g->soundStorage->standardButton);
                break;
            case SoundType::STANDARDBUTTON_2:
                g->mainSoundSystem->playGlobalSound(g->soundStorage->standardButton2);
                break;
            case SoundType::NONE:
                break;
        }
    }
    anySmartButtonClicked.invoke(this);
}

void SmartButton::bindEditorListener(std::function<void()> listener) {
    if (engine::Button* b = button()) editorListeners.push_back(b->onClick.subscribe(std::move(listener)));
}

void SmartButton::addOnClickListener(std::function<void()> listener) {
    if (engine::Button* b = button()) codeListeners.push_back(b->onClick.subscribe(std::move(listener)));
}

void SmartButton::resetOnClickListeners() {
    // This drops the own handler as well, so it has to be subscribed again at once.
    codeListeners.clear();
    subscribeOwnHandler();
}

void SmartButton::setInteractable(bool interactable) {
    if (engine::Button* b = button()) b->interactable = interactable;
}

void SmartButton::setHighlighted(bool highlighted) {
    engine::Image* img = image();
    if (!img) return;
    // Taken only once: on a later call the image may already carry the highlight material, which
    // would then be remembered as its own.
    if (!nonHighlightedMaterial) nonHighlightedMaterial = img->materialName;
    if (!highlighted) {
        img->materialName = *nonHighlightedMaterial;
    } else if (const std::string* material = highlightMaterial()) {
        img->materialName = *material;
    }
}

bool SmartButton::isHighlighted() const {
    const engine::Image* img = image();
    const std::string* material = highlightMaterial();
    // Compares material names, so an image whose own material is the highlight material counts as
    // highlighted too.
    return img && material && img->materialName == *material;
}

SmartButton* SmartButton::build(engine::GameObject& parent, std::string name, SoundType sound) {
    engine::GameObject* obj = parent.engine().createObject(std::move(name), &parent);
    obj->addComponent<engine::RectTransform>();
    obj->addComponent<engine::Image>();
    obj->addComponent<engine::Button>();
    auto* smart = obj->addComponent<SmartButton>();
    // The type is read at each click, so it can be set after the component is added.
    smart->soundType = sound;
    return smart;
}
