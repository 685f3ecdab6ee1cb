#pragma once

#include "engine/Component.h"

namespace engine {

class GameObject;

// Settings for a whole UI subtree: fade, interaction and pointer blocking. Every enabled group on
// an object or above it applies; alpha multiplies down the tree.
class CanvasGroup final : public Component {
public:
    float alpha = 1.f;
    bool interactable = true;
    bool blocksRaycasts = true;

    // Whether every enabled group on obj and its parents allows it.
    static bool allowsInteraction(const GameObject& obj);
    static bool allowsRaycasts(const GameObject& obj);
    static float effectiveAlpha(const GameObject& obj);
};

}  // namespace engine
