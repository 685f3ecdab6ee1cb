/*
 * Runs a component's life cycle hooks and owns its timed routines. Flags in doAwake, doEnable and
 * doDisable keep a hook from running twice for one change, whichever path asks for it. Routine
 * states are shared with the engine: the component clears their running flag, and the engine drops
 * them from its own list later.
 */
#include "engine/Component.h"

#include "engine/Engine.h"
#include "engine/GameObject.h"

namespace engine {

Component::Component() : alive(std::make_shared<std::atomic<bool>>(true)) {}

Component::~Component() { alive->store(false, std::memory_order_release); }

Transform& Component::transform() const { return owner->transform(); }
Engine& Component::engine() const { return owner->engine(); }

bool Component::isActiveAndEnabled() const {
    return !destroyed && enabledFlag && owner && owner->activeInTree;
}

void Component::setEnabled(bool on) {
    if (enabledFlag == on || destroyed) return;
    enabledFlag = on;
    // On an inactive object only the flag changes, and no hook runs here.
    if (!owner || !owner->activeInHierarchy()) return;
    // Not yet awake (a scene or template still being built): the wake pass enables it after awake.
    if (on && awoken)
        doEnable();
    else if (!on)
        doDisable();
}

void Component::doAwake() {
    if (awoken) return;
    awoken = true;
    owner->engine().guarded("awake", [&] { awake(); });
}

void Component::doEnable() {
    if (enableCalled || destroyed) return;
    enableCalled = true;
    // The lists are entered before the hook runs, so an onEnable that switches the component off
    // again finds its entries there to remove. Entering afterwards would leave a disabled
    // component listed.
    if (frameCalls != 0) owner->engine().enterFrameLists(this);
    owner->engine().guarded("onEnable", [&] { onEnable(); });
}

void Component::doDisable() {
    if (!enableCalled) return;
    enableCalled = false;
    if (frameCalls != 0) owner->engine().leaveFrameLists(this);
    stopAllRoutines();
    owner->engine().guarded("onDisable", [&] { onDisable(); });
}

// With first 2 at engine time 10, the routine falls due at 12.
Routine Component::addRoutine(float interval, float first, bool repeat, std::function<bool(float)> fn) {
    auto s = std::make_shared<Routine::State>();
    s->owner = this;
    s->interval = interval;
    // Counted from now, so a wait started inside a frame does not lose that frame's delta.
    s->due = (owner ? owner->engine().engineTimeSec : 0.0) + static_cast<double>(first);
    s->repeat = repeat;
    s->fn = std::move(fn);
    if (!isActiveAndEnabled()) s->running = false;  // like the engine: a routine needs a live component
    routines.push_back(s);
    // Drops finished routines, and the new one too if it was created stopped, so the list does not
    // grow with each timer.
    std::erase_if(routines, [](const auto& r) { return !r->running; });
    if (s->running) owner->engine().registerRoutine(s);
    return Routine(s);
}

Routine Component::after(float seconds, std::function<void()> fn) {
    return addRoutine(seconds, seconds, false, [f = std::move(fn)](float) {
        f();
        return false;
    });
}

Routine Component::every(float seconds, std::function<bool()> fn) {
    return addRoutine(seconds, seconds, true, [f = std::move(fn)](float) { return f(); });
}

Routine Component::everyFrame(std::function<bool(float dt)> fn) { return addRoutine(0, 0, true, std::move(fn)); }

void Component::stopAllRoutines() {
    // The engine still holds these states; clearing the flag is what makes runRoutines skip them,
    // even when a routine of the current pass stops its own component.
    for (auto& r : routines) r->running = false;
    routines.clear();
}

}  // namespace engine
