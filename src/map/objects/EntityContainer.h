#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/audio/SoundStorage.h"
#include "core/geometry/SortedDuplicateList.h"
#include "core/types/GlobalResource.h"
#include "core/types/LocalResource.h"
#include "engine/Animator.h"
#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "world/model/EntityAction.h"
#include "world/model/EntitySceneObject.h"

class Entity;
class EntityContext;

namespace engine {
class GameObject;
class Transform;
}  // namespace engine

// The scene component that shows one map entity (city, unit, pirate base, ruin): its model, the
// banner or flag attached to it, the effects and numbers it spawned, the sound it plays, and a queue
// of animation parts that plays one replayed action as timed steps. It owns its parts, dependent
// objects and running sound, not its entity (the replay's tick maps own that) nor its view. The
// object pool or the campaign view creates it; the view drives it. Main thread.
class EntityContainer : public engine::Component, public EntitySceneObject {
public:
    // The container behind an entity's link (null: none); every scene object of an entity is one.
    static EntityContainer* of(EntitySceneObject* object) { return static_cast<EntityContainer*>(object); }
    // ---- animation parts
    // One timed step of the queue: the animation state shown while it runs, its length, and actions
    // fired at set times from its start.
    class AnimPart {
    public:
        using TimedAction = std::function<void()>;

        AnimPart(float length, int32_t meshAnim) : length(length), meshAnim(meshAnim) {}
        AnimPart(const AnimPart&) = delete;
        AnimPart& operator=(const AnimPart&) = delete;
        virtual ~AnimPart() = default;

        // A trigger time past the part's end is reported and moved to its end. Returns the part, so
        // that parts are built by chaining.
        AnimPart& addTimedAction(TimedAction action, float triggerTime);
        // Runs the actions due strictly before timePassed (s from the part's start), then moves the
        // transform.
        void update(engine::Transform& transform, float timePassed);
        // The part's last update, at its length. Actions still pending (placed at the end or moved
        // there) run now rather than never.
        void finish(engine::Transform& transform);
        virtual void updateAnim(engine::Transform& transform, float t) = 0;

        // t / length clamped to 0..1; 0 for a part of length 0.
        float progress(float t) const;
        size_t pendingActionCount() const { return timedActions ? timedActions->size() : 0; }

        float length;      // s
        int32_t meshAnim;  // the animation state shown during the part
        // Trigger time (s from the part's start) to action; made on the first add. Of actions with
        // equal times the one added last runs first, not the one added first: every sorted list
        // with equal keys here keeps that one order, which the quest list relies on.
        std::optional<SortedDuplicateList<float, TimedAction>> timedActions;

    private:
        void runDue(float timePassed, bool inclusive);
    };

    // Only the animation state and the timed actions act.
    class AnimStanding final : public AnimPart {
    public:
        using AnimPart::AnimPart;
        void updateAnim(engine::Transform&, float) override {}
    };

    // Turns the object in world space.
    class AnimRot final : public AnimPart {
    public:
        AnimRot(float length, int32_t meshAnim, engine::Quaternion startQ, engine::Quaternion endQ)
            : AnimPart(length, meshAnim), startQ(startQ), endQ(endQ) {}
        void updateAnim(engine::Transform& transform, float t) override;

        engine::Quaternion startQ, endQ;
    };

    // Moves the object along the vector slerp about its parent's origin (local positions) and turns
    // it, reaching the end rotation after the first third of the part.
    class AnimPosRot : public AnimPart {
    public:
        static constexpr float ROTATION_SPEED_FACTOR = 3.0f;

        AnimPosRot(float length, int32_t meshAnim, engine::Vector3 start, engine::Vector3 end,
                   engine::Quaternion startQ, engine::Quaternion endQ)
            : AnimPart(length, meshAnim), start(start), end(end), startQ(startQ), endQ(endQ) {}
        void updateAnim(engine::Transform& transform, float t) override;

        engine::Vector3 start, end;
        engine::Quaternion startQ, endQ;
    };

    // As AnimPosRot, and scales along the vector slerp as well.
    class AnimPosRotScale final : public AnimPart {
    public:
        static constexpr float ROTATION_SPEED_FACTOR = 3.0f;

        AnimPosRotScale(float length, int32_t meshAnim, engine::Vector3 start, engine::Vector3 end,
                        engine::Quaternion startQ, engine::Quaternion endQ, engine::Vector3 startScale,
                        engine::Vector3 endScale)
            : AnimPart(length, meshAnim),
              start(start),
              end(end),
              startQ(startQ),
              endQ(endQ),
              startScale(startScale),
              endScale(endScale) {}
        void updateAnim(engine::Transform& transform, float t) override;

        engine::Vector3 start, end;
        engine::Quaternion startQ, endQ;
        engine::Vector3 startScale, endScale;
    };

    // ---- animation states: the animator-parameter hashes of their own names
    static inline const int32_t isCrouching = engine::Animator::stringToHash("isCrouching");
    static inline const int32_t isBombarded = engine::Animator::stringToHash("isBombarded");
    static inline const int32_t isBombarding = engine::Animator::stringToHash("isBombarding");
    static inline const int32_t isFighting = engine::Animator::stringToHash("isFighting");
    static inline const int32_t isRunning = engine::Animator::stringToHash("isRunning");
    static inline const int32_t isDying = engine::Animator::stringToHash("isDying");
    static inline const int32_t isSurrendering = engine::Animator::stringToHash("isSurrendering");
    static inline const int32_t isIdle = engine::Animator::stringToHash("isIdle");
    static inline const int32_t isCitybuilding = engine::Animator::stringToHash("isCitybuilding");
    static inline const int32_t isSpawning = engine::Animator::stringToHash("isSpawning");
    static inline const int32_t isCollecting = engine::Animator::stringToHash("isCollecting");
    static inline const int32_t isHealing = engine::Animator::stringToHash("isHealing");
    // The twelve state names, in the order above; the models' animators carry booleans of these names.
    static const std::vector<const char*>& animationStateNames();

    // ---- lengths in s, and fractions
    static constexpr float SKIN_ANIM_SPEED_VARIANCE = 0.4f;
    static constexpr float SKIN_ANIM_SPEED_VARIANCE2 = 0.05f;
    static constexpr float ANIM_LENGTH_DYING = 1.5f;
    static constexpr float ANIM_LENGTH_SPAWNING = 0.5f;
    static constexpr float ANIM_LENGTH_COLLECTING = 0.5f;
    static constexpr float ANIM_LENGTH_HEALING = 0.5f;
    static constexpr float ANIM_LENGTH_SURRENDERING = 0.5f;
    static constexpr float ANIM_LENGTH_RUNNING = 1.0f;
    static constexpr float ANIM_LENGTH_ROTATION = 0.5f;
    static constexpr float ANIM_LENGTH_BOMBARDING = 1.0f;
    static constexpr float ANIM_LENGTH_CROUCHING_BASE = 0.3f;
    static constexpr float ANIM_LENGTH_CROUCHING_PER_DIST = 0.2f;
    static constexpr float ANIM_LENGTH_BOMBARDED = 0.5f;
    static constexpr float ANIM_LENGTH_FIGHTING = 1.2f;
    static constexpr float MELEE_APPROACH_DISTANCE_FACTOR = 0.6f;
    static constexpr float ANIM_LENGTH_CITYBUILDING = 0.0f;
    static constexpr float VANISHING_UNIT_SCALE_FACTOR = 0.3f;

    // ---- lifecycle, called by the pool or the view in this order: onSpawn (new) or setSoftActive
    // (reused), resetAll, updateVisuals
    // Finds or makes the attached object and the model's parts; once, when the container is made.
    virtual void onSpawn() {}
    // Enabled exactly when active; going inactive hides the attached object and stops the animation.
    virtual void setSoftActive(bool active);
    // Stores anonymous, shows the attached object exactly when not anonymous, clears
    // destroyAfterAnimation, stops the animation and puts the object on its entity's hex.
    virtual void resetAll(bool anonymous);
    // Local position: the entity's hex centre; local rotation: the entity's yaw.
    virtual void resetTransform();
    virtual void updateVisuals() = 0;

    // ---- animation
    // Starts playing the action: its parts go behind any still queued (reported), and a queue left
    // empty with destroy set hands the container back at once.
    void playAction(std::shared_ptr<EntityAction> action, bool wasEntityThereInLastTick,
                    bool overrideDestroy);
    // Stops the animation: the dependent objects go unless kept; with a running action the state
    // returns to idle and the queue empties. The running sound is left alone.
    void resetAnim(bool keepDependendObjects);
    void changeAnimation(int32_t newAnimState);
    const std::shared_ptr<EntityAction>& getRunningUnitAction() const { return runningAction; }
    // The queue's total length in s.
    float getCurrentAnimLength() const { return animTimeSet; }

    // ---- what the parts spawn
    // A damage, heal or loot number above the entity; none for an amount of 0 or out of view.
    void spawnPopupText(EntityAction::ActionType type, float amount,
                        std::optional<GlobalResource> globalResource,
                        std::optional<LocalResource> localResource);
    // Near the focus only; the sound before is stopped unless it must finish. A sound plays no
    // longer than the running part unless it must finish.
    void playSound(const SoundStorage::Sound* sound);
    void stopSound();
    // Within the camera's range of the container's local position; with the effect distance, also
    // within the nearer range around the focus point itself.
    bool isInCameraVision(bool useEffectDistance) const;
    void registerAsDependentObject(engine::GameObject* object);

    // The queue's step; runs while the component is enabled.
    void update(float dt) override;
    // While shown: "entity SPEARMAN 70001 lvl 2 at 41-33 isIdle" (kind, id, level, hex, animation
    // state), " anonymous" at the end for an anonymous one; kinds with more to say append to it.
    std::string describe() const override;

    // ---- fields
    Entity* entity = nullptr;  // linked both ways with entity->container by the driver
    EntityContext* context = nullptr;
    bool anonymous = false;         // banners, flags, badges and health displays neither shown nor updated
    float animTimeLeft = 0.f;       // s
    float animTimeSet = 0.f;        // s
    float currentTimeOffset = 0.f;  // s, summed length of the finished parts
    // The queue; shared so that a part survives a reset made by one of its own actions.
    std::vector<std::shared_ptr<AnimPart>> currentAnimParts;
    int32_t currentAnimPartIndex = -1;
    int32_t animState = isIdle;
    std::shared_ptr<EntityAction> runningAction;
    bool destroyAfterAnimation = false;
    std::optional<std::pair<engine::Handle<engine::GameObject>, SoundStorage::Sound>> runningSound;
    engine::GameObject* attachedUI = nullptr;
    std::vector<engine::Handle<engine::GameObject>> dependendObjects;

protected:
    virtual void changeAnimationInternal(int32_t newAnimState) = 0;
    // Appends the parts of runningAction and sets destroyAfterAnimation as needed.
    virtual void playActionInternal(bool wasEntityThereInLastTick) = 0;

    // Appends a part and returns it, for chaining timed actions.
    template <class Part, class... Args>
    Part& queue(Args&&... args) {
        auto part = std::make_shared<Part>(std::forward<Args>(args)...);
        Part& raw = *part;
        currentAnimParts.push_back(std::move(part));
        return raw;
    }

private:
    void handBack();
};
