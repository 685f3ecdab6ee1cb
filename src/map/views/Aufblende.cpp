/*
 * Holds the cover until enough load reports are counted, then triggers the closing animation and
 * waits for the image's alpha to drop.
 */
#include "map/views/Aufblende.h"

#include "engine/Animator.h"
#include "engine/GameObject.h"
#include "engine/ui/Image.h"
#include "map/ChunkWindows.h"

void Aufblende::activatedChunkFullyLoaded() {
    std::lock_guard lock(LOCKER);
    ++entityManagerTicksCount;
}

bool Aufblende::isReady() const {
    std::lock_guard lock(LOCKER);
    return entityManagerTicksCount >= static_cast<int32_t>(ACTIVE_CHUNK_OFFSETS.size());
}

int32_t Aufblende::reportCount() const {
    std::lock_guard lock(LOCKER);
    return entityManagerTicksCount;
}

void Aufblende::update(float /*dt*/) {
    if (!isReady()) return;
    // Later frames pass here again while the image fades; the flag keeps the trigger and event
    // from repeating.
    if (!closeAnimationRunning) {
        if (animator) animator->setTrigger("Close");
        closeAnimationRunning = true;
        onFadeAwayStart->invoke();
    }
    if (image && image->color.a <= FADED_ALPHA) {
        gameObject().setActive(false);
        onFadeAwayFinish->invoke();
    }
}

void Aufblende::onDestroy() {
    // The events are static and outlive the cover, so old listeners would otherwise stay
    // subscribed.
    onFadeAwayStart = std::make_unique<engine::Event<>>();
    onFadeAwayFinish = std::make_unique<engine::Event<>>();
}
