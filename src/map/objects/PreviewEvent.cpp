/*
 * Sends one named event to a list of effects in a fixed rhythm; awake must fill the list before
 * start checks it, as an empty list means no timer at all.
 */
#include "map/objects/PreviewEvent.h"

#include "engine/GameObject.h"
#include "engine/VisualEffect.h"

void PreviewEvent::TriggerEvent() {
    for (engine::VisualEffect* effect : visualEffects)
        if (effect) effect->sendEvent(eventName);
}

void PreviewEvent::gatherVisualEffects() {
    visualEffects.clear();
    // Searching from the children leaves out effects on this object itself.
    for (engine::GameObject* child : gameObject().children())
        for (auto* effect : child->getComponentsInChildren<engine::VisualEffect>(true))
            visualEffects.push_back(effect);
}

void PreviewEvent::awake() {
    // A list set beforehand is kept.
    if (visualEffects.empty()) gatherVisualEffects();
}

void PreviewEvent::start() {
    if (visualEffects.empty()) return;
    TriggerEvent();
    every(delay, [this] {
        TriggerEvent();
        return true;
    });
}
