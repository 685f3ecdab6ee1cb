/*
 * Flies a shot whose duration is fixed at launch. start reads the container's running action and
 * derives the flight time and the two base heights; update then advances the position from them
 * and ends in vanish. The horizontal path simply follows the forward direction, so whoever
 * launches the shot must aim it and set container before start runs. The action is held by a
 * shared pointer and stays valid until impact even if the container moves on. The impact effect is
 * made before the object goes, as it takes its place and parent from it.
 */
#include "map/objects/Projectile.h"

#include <algorithm>
#include <random>

#include "core/audio/SelfDestroy.h"
#include "core/geometry/Utils.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/MeshRenderer.h"
#include "engine/Transform.h"
#include "engine/VisualEffect.h"
#include "map/objects/EntityContainer.h"
#include "map/views/CameraController.h"
#include "map/views/EntityContext.h"

using engine::GameObject;
using engine::Vector3;
using ActionType = EntityAction::ActionType;

void Projectile::start() {
    EntityContainer* owner = container.get();
    action = owner ? owner->getRunningUnitAction() : nullptr;
    if (!action || (action->aT != ActionType::RANGEATTACK && action->aT != ActionType::MELEEATTACK) ||
        !action->c) {
        vanish();
        return;
    }
    if (!effectOnSpawn.empty() && inCameraRange()) spawnEffect(effectOnSpawn, true);

    const Vector3 tipOffset = tip().localPosition;
    float flight = MELEE_FLIGHT_TIME;
    if (action->aT == ActionType::RANGEATTACK) {
        // The tip's offset is taken off so that the tip, not the origin, arrives: at 48 units with
        // the tip 1.5 ahead, the flight is 46.5 / 24 * 0.2 = 0.3875 s, in which 120 units/s cover
        // 46.5.
        const float distance =
            Vector3::distance(transform().localPosition, Utils::coordToVec(action->c->p, 0.f)) - tipOffset.z;
        flight = distance / TILE_WIDTH * RANGED_FLIGHT_TIME_PER_TILE;
    }
    flight += std::uniform_real_distribution<float>(-FLIGHT_TIME_JITTER, FLIGHT_TIME_JITTER)(Utils::prng());
    // A target nearer than the tip's offset would give a negative time; the minimum catches that.
    liveTime = liveTimeStart = std::max(flight, MIN_FLIGHT_TIME);
    speed = SPEED;
    baseHeightSource = transform().localPosition.y;
    // Height of the origin at which the tip touches the hex surface.
    baseHeightTarget = HEX_SURFACE_HEIGHT - tipOffset.y;
}

void Projectile::update(float dt) {
    // Until start has found an action, liveTimeStart is still 0 and would be divided by; gone
    // stops updates that still come after destruction was requested.
    if (gone || !action) return;
    const float f = liveTime / liveTimeStart;  // 1 at launch, 0 at impact
    const Vector3 step = transform().forward() * (speed * dt);
    Vector3 p = transform().localPosition;
    p.x += step.x;
    p.z += step.z;
    // An arc on top of a straight line between the two base heights: from 7.01 down to 5.01, with
    // the curve at its peak of 1, halfway gives 5 + 5.01 + 0.5 * 2 = 11.01.
    p.y = heightCurve.evaluate(1.f - f) * ARC_HEIGHT + baseHeightTarget +
          std::clamp(f, 0.f, 1.f) * (baseHeightSource - baseHeightTarget);
    transform().localPosition = p;
    liveTime -= dt;
    if (liveTime >= 0.f) return;
    if (inCameraRange()) {
        const bool onCity = action->c && action->c->t == PlayerEntityType::CITY;
        // A city gets the general impact effect when no city effect is set.
        const std::string& effect =
            onCity && !effectOnDespawnCity.empty() ? effectOnDespawnCity : effectOnDespawn;
        if (!effect.empty()) spawnEffect(effect, false);
    }
    vanish();
}

bool Projectile::inCameraRange() const {
    // A container that is gone or has no camera counts as out of range, so no effect is made.
    const EntityContainer* owner = container.get();
    return owner && owner->context && owner->context->cameraController &&
           owner->context->cameraController->isInCameraFrustum(transform().localPosition, false);
}

engine::Transform& Projectile::tip() const {
    return gameObject().childCount() > 0 ? gameObject().child(0)->transform() : transform();
}

void Projectile::spawnEffect(const std::string& effect, bool withRotation) {
    GameObject* copy = engine().instantiate(effect, gameObject().parent());
    if (!copy) return;
    copy->transform().setPosition(tip().position());
    copy->transform().setRotation(withRotation ? transform().rotation() : engine::Quaternion::identity);
    if (EntityContainer* owner = container.get()) owner->registerAsDependentObject(copy);
}

void Projectile::vanish() {
    gone = true;
    engine().destroy(&gameObject());
}

// ---- templates

void Projectile::registerEffectTemplate(engine::Engine& eng, const std::string& name, float lifeTime) {
    if (name.empty() || eng.templates().has(name)) return;
    eng.templates().registerTemplate(name, [lifeTime](GameObject& root) {
        root.addComponent<engine::VisualEffect>();
        root.addComponent<SelfDestroy>()->lifeTime = lifeTime;
    });
}

void Projectile::registerTemplates(engine::Engine& eng) {
    registerEffectTemplate(eng, SPAWN_EFFECT, 0.5f);
    registerEffectTemplate(eng, IMPACT_EFFECT, 1.f);
    registerEffectTemplate(eng, CITY_IMPACT_EFFECT, 1.5f);
    struct Kind {
        const char* name;
        const char* material;
        Vector3 tip;  // local position of the tip
    };
    for (const Kind& kind : {Kind{LAND_TEMPLATE, "materials/projectiles/arrow", {0.f, 0.f, 1.5f}},
                             Kind{SHIP_TEMPLATE, "materials/projectiles/cannonball", {0.f, 0.f, 0.5f}}}) {
        if (eng.templates().has(kind.name)) continue;
        engine::Material* material = &eng.materials().get(kind.material);
        eng.templates().registerTemplate(kind.name, [kind, material](GameObject& root) {
            // Must be created before the mesh, since tip() takes the first child.
            GameObject* tipObject = root.engine().createObject("Tip", &root);
            tipObject->transform().localPosition = kind.tip;
            root.engine().createObject("Mesh", &root)->addComponent<engine::MeshRenderer>()->sharedMaterial =
                material;
            auto* projectile = root.addComponent<Projectile>();
            // Up and down again over the flight.
            projectile->heightCurve =
                engine::AnimationCurve({{0.f, 0.f, 4.f, 4.f}, {0.5f, 1.f, 0.f, 0.f}, {1.f, 0.f, -4.f, -4.f}});
            projectile->effectOnSpawn = SPAWN_EFFECT;
            projectile->effectOnDespawn = IMPACT_EFFECT;
            projectile->effectOnDespawnCity = CITY_IMPACT_EFFECT;
        });
    }
}
