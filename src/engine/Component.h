#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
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

    // What the scene snapshot shows of this component after its object's name; nothing when empty.
    virtual std::string describe() const { return {}; }

private:
    friend class GameObject;
    friend class Engine;

    // Which of the per-frame calls the component's class overrides; the engine's frame lists hold a
    // component only for the calls it has.
    enum FrameCall : uint8_t { CALLS_START = 1, CALLS_UPDATE = 2, CALLS_LATE_UPDATE = 4 };
    template <class T>
    static constexpr uint8_t frameCallsOf() {
        uint8_t calls = 0;
        if (declaresStart(&T::start)) calls |= CALLS_START;
        if (declaresFrameCall(&T::update)) calls |= CALLS_UPDATE;
        if (declaresFrameCall(&T::lateUpdate)) calls |= CALLS_LATE_UPDATE;
        return calls;
    }
    // Deduces the class that declares the call's signature among the name's overloads: a class that
    // does not declare it names the base's member.
    template <class C>
    static constexpr bool declaresStart(void (C::*)()) {
        return !std::is_same_v<C, Component>;
    }
    template <class C>
    static constexpr bool declaresFrameCall(void (C::*)(float)) {
        return !std::is_same_v<C, Component>;
    }
    // A member of another signature under the same name hides the call without overriding it.
    template <class F>
    static constexpr bool declaresStart(F) {
        return false;
    }
    template <class F>
    static constexpr bool declaresFrameCall(F) {
        return false;
    }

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
    uint8_t frameCalls = 0;  // FrameCall bits, set when added to an object
    uint64_t creationOrder = 0;  // the order of the frame lists
    std::shared_ptr<std::atomic<bool>> alive;
    std::vector<std::shared_ptr<Routine::State>> routines;
};

}  // namespace engine
