#pragma once

#include <memory>
#include <string>

#include "engine/AnimationCurve.h"
#include "engine/Component.h"
#include "engine/Handle.h"
#include "world/model/EntityAction.h"

class EntityContainer;

namespace engine {
class Engine;
class GameObject;
}  // namespace engine

// What a unit fires: launched by its model's animation (AnimAugmenter) under the entities' parent, it
// flies along its forward direction in an arc onto the counterpart's hex, shows its spawn and impact
// effects near the camera and destroys itself at impact. Only the two attacks fly; anything else, and
// an attack without counterpart, is gone at once. Main thread.
class Projectile final : public engine::Component {
public:
    // Flight time of a melee hit, and of a ranged shot per tile width (24 units) of distance; s.
    static constexpr float MELEE_FLIGHT_TIME = 0.06f;
    static constexpr float RANGED_FLIGHT_TIME_PER_TILE = 0.2f;
    static constexpr float TILE_WIDTH = 24.f;
    static constexpr float FLIGHT_TIME_JITTER = 0.02f;
    // Never shorter, so that the height formula never divides by 0.
    static constexpr float MIN_FLIGHT_TIME = 0.01f;
    static constexpr float SPEED = 120.f;  // units/s: one tile width in RANGED_FLIGHT_TIME_PER_TILE
    static constexpr float ARC_HEIGHT = 5.f;
    static constexpr float HEX_SURFACE_HEIGHT = 5.01f;

    // The projectiles of the unit models, with their tip as first child, and their effects.
    static constexpr const char* LAND_TEMPLATE = "ProjectileArrow";
    static constexpr const char* SHIP_TEMPLATE = "ProjectileCannonball";
    static constexpr const char* SPAWN_EFFECT = "ProjectileSpawnVFX";
    static constexpr const char* IMPACT_EFFECT = "ProjectileImpactVFX";
    static constexpr const char* CITY_IMPACT_EFFECT = "ProjectileCityImpactVFX";

    // Takes the container's running action, shows the spawn effect and sets the flight time.
    void start() override;
    // Flies, and at the end of its time shows the impact effect and destroys itself.
    void update(float dt) override;

    // The projectile and effect templates above; those already registered are kept.
    static void registerTemplates(engine::Engine& eng);
    // An effect template: a visual effect that removes itself after lifeTime s.
    static void registerEffectTemplate(engine::Engine& eng, const std::string& name, float lifeTime);

    float liveTime = 0.f;                                             // s left
    float liveTimeStart = 0.f;                                        // s of the whole flight
    float speed = 0.f;                                                // units/s
    std::string effectOnDespawn, effectOnDespawnCity, effectOnSpawn;  // templates; empty: none
    engine::AnimationCurve heightCurve;                               // over the flight 0..1
    engine::Handle<EntityContainer> container;                        // the one that fired it
    std::shared_ptr<EntityAction> action;
    float baseHeightSource = 0.f, baseHeightTarget = 0.f;

private:
    bool inCameraRange() const;
    engine::Transform& tip() const;
    // Instantiates the effect at the tip as a dependent object of the container.
    void spawnEffect(const std::string& effect, bool withRotation);
    void vanish();

    bool gone = false;
};
