/*
 * Turns an animation event into a flying projectile. While enabled it listens to the animator on
 * its own object, and each spawn event places a copy of the template and ties it to the unit's
 * container.
 */
#include "map/objects/AnimAugmenter.h"

#include "engine/Animator.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "map/objects/EntityContainer.h"
#include "map/objects/Projectile.h"

void AnimAugmenter::onEnable() {
    if (auto* animator = gameObject().getComponent<engine::Animator>())
        animationEvent = animator->onAnimationEvent.subscribe([this](const std::string& name) {
            if (name == SPAWN_EVENT) spawnProjectile();
        });
}

void AnimAugmenter::onDisable() {
    // The handler captures this, so it must not outlast the enabled time; onEnable subscribes
    // anew.
    animationEvent.reset();
}

void AnimAugmenter::start() {
    if (!container && gameObject().parent())
        container = gameObject().parent()->getComponent<EntityContainer>();
}

void AnimAugmenter::spawnProjectile() {
    // An event may arrive before start has run, so the container is looked for here as well.
    if (!container) start();
    if (!container) return;
    // Beside the container, not below it, so the unit's own movement does not drag the projectile
    // along.
    engine::GameObject* copy = engine().instantiate(projectile, container->gameObject().parent());
    if (!copy) return;
    copy->transform().setPosition(transform().position());
    copy->transform().setRotation(transform().rotation());
    if (auto* flying = copy->getComponent<Projectile>()) flying->container = container;
    container->registerAsDependentObject(copy);
}
