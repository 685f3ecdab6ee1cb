#pragma once

#include <optional>
#include <string>

#include "core/types/GlobalResource.h"
#include "core/types/LocalResource.h"
#include "engine/AnimationCurve.h"
#include "engine/Component.h"
#include "engine/math/Color.h"
#include "world/model/EntityAction.h"

namespace engine {
class Engine;
class RichText;
class SpriteRenderer;
}  // namespace engine

// A damage, heal or loot number that an entity's container spawns above it: styled by the action
// type, it rises and scales along its curves and destroys its object after lifeTime. Main thread.
class PopupText final : public engine::Component {
public:
    // Colour and icon by the action type (others leave both as they are), the amount as a short
    // number, then the scale for the start of its life.
    void show(EntityAction::ActionType type, float amount, std::optional<GlobalResource> globalResource,
              std::optional<LocalResource> localResource);
    // Local scale = scaleCurve at the life fraction, on all three axes.
    void updateTransform();

    // Rises by speedCurve at the life fraction per second; gone once timeLived exceeds lifeTime.
    void update(float dt) override;

    // The number's template, under the name the interface registry gives it; once per engine.
    static void registerTemplate(engine::Engine& eng, const std::string& name);

    float lifeTime = 1.5f;                          // s
    float timeLived = 0.f;                          // s
    engine::AnimationCurve speedCurve, scaleCurve;  // over the life fraction 0..1
    engine::Color collectColor, dmgColor, healthColor;
    engine::SpriteRenderer* iconSprite = nullptr;
    engine::RichText* text = nullptr;
};
