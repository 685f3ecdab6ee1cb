/*
 * The limit is compared anew on each update, so raising lifeTime on a living object postpones its
 * removal.
 */
#include "core/audio/SelfDestroy.h"

#include "engine/Engine.h"

void SelfDestroy::update(float dt) {
    timeOver += dt;
    if (timeOver >= lifeTime) engine().destroy(&gameObject());
}
