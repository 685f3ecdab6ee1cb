#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "engine/LifeToken.h"
#include "engine/Routine.h"

namespace engine {

class Engine;
class GameObject;
class Transform;

// Base of every behaviour attached to a scene object. The engine calls, in order:
// awake (on the object's first activation), onEnable (each activation), start (once, before the first
// update), update and lateUpdate (each frame while active and enabled), onDisable (each deactivation
// and before destruction), onDestroy. Exceptions thrown by any of them are reported and contained.
class Component {
public:
    Component();
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    virtual ~Component();

    GameObject& gameObject() const { return *owner; }
    Transform& transform() const;
    Engine& engine() const;

    bool enabled() const { return enabledFlag; }
    void setEnabled(bool on);
    bool isActiveAndEnabled() const;
    bool isDestroyed() const { return destroyed; }
    LifeToken lifeToken() const { return LifeToken(alive); }

    // Engine-time waits; stopped when this component is disabled or destroyed.
    Routine after(float seconds, std::function<void()> fn);
    Routine every(float seconds, std::function<bool()> fn);
    Routine everyFrame(std::function<bool(float dt)> fn);
    void stopAllRoutines();

    virtual void awake() {}
    virtual void onEnable() {}
    virtual void start() {}
    virtual void update(float /*dt*/) {}
    virtual void lateUpdate(float /*dt*/) {}
    virtual void onDisable() {}
    virtual void onDestroy() {}
    virtual void onApplicationPause(bool /*paused*/) {}
    // Before a camera draws this object's renderer; only for registered render watchers.
    virtual void onWillRenderObject() {}

private:
    friend class GameObject;
    friend class Engine;

    Routine addRoutine(float interval, float first, bool repeat, std::function<bool(float)> fn);
    void doAwake();
    void doEnable();
    void doDisable();

    GameObject* owner = nullptr;
    bool enabledFlag = true;
    bool awoken = false;
    bool enableCalled = false;  // onEnable ran and onDisable has not yet
    bool started = false;
    bool destroyed = false;
    std::shared_ptr<std::atomic<bool>> alive;
    std::vector<std::shared_ptr<Routine::State>> routines;
};

}  // namespace engine
