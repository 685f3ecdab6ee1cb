#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/math/Quaternion.h"
#include "map/objects/PlayerEntityContainer.h"

class MilitaryPlayerEntity;

namespace engine {
class Animator;
class Engine;
class GameObject;
class Material;
}  // namespace engine

// The container of a pirate base: its banner with health and stars, the weapons that turn towards
// the enemy and the crew's animators. It fires, is attacked and healed; killed, it sinks and goes.
class PirateBaseContainer final : public PlayerEntityContainer {
public:
    // Turns several parts in world space from where each stood when the part first ran, so that
    // the weapons turn on from wherever the previous action left them.
    class AnimSubRot final : public AnimPart {
    public:
        AnimSubRot(float length, int32_t meshAnim, std::vector<engine::GameObject*> parts,
                   engine::Quaternion endQ)
            : AnimPart(length, meshAnim), parts(std::move(parts)), endQ(endQ) {}
        void updateAnim(engine::Transform& transform, float t) override;

        std::vector<engine::GameObject*> parts;
        std::vector<engine::Quaternion> startQ;  // one per part; empty until the first frame
        engine::Quaternion endQ;
    };

    // The banner belongs to the interaction layer; installLayerHooks() fills these. Without them a
    // pirate base has no banner.
    struct Hooks {
        // Makes the banner object under parent and gives its banner component.
        std::function<engine::Component*(engine::GameObject& parent)> makeBanner;
        std::function<void(engine::Component& banner, const MilitaryPlayerEntity& base)> updateHealth;
        std::function<void(engine::Component& banner, const MilitaryPlayerEntity& base)> updateStars;
    };
    static inline Hooks hooks;

    static constexpr float ANIM_SPEED_START = 0.6f;
    static constexpr float SINKING_DEPTH = 4.25f;
    // Waiting in s while the melee attacker closes in.
    static constexpr float ANIM_LENGTH_MELEE_WAIT = 0.6f;
    // Fight length in s of a melee round: the base dies, the attacker dies, neither.
    static constexpr float FIGHT_LENGTH_KILLED = 0.72f;
    static constexpr float FIGHT_LENGTH_COUNTERPART_KILLED = 2.22f;
    static constexpr float BANNER_HEIGHT = 8.f;

    // The banner becomes the attached object, 8 above the base; then the animator speeds.
    void onSpawn() override;
    // The base behaviour, then the container's object is (de)activated as well.
    void setSoftActive(bool active) override;
    // The base behaviour; unless anonymous the banner's stars.
    void resetAll(bool anonymous) override;
    // Unless anonymous the banner's health.
    void updateVisuals() override;

    MilitaryPlayerEntity* getBase() const;

    // The base model with its container wired: two weapons, three crew members with animators and
    // the banner; once per engine and name.
    static void registerTemplate(engine::Engine& eng, const std::string& name, engine::Material& material);

    engine::Component* piratebaseContainerUI = nullptr;  // the banner; set when the template is built
    std::vector<engine::GameObject*> weapons;            // set when the template is built
    std::vector<engine::Animator*> animators;            // set when the template is built

protected:
    // The crew's state booleans and speeds, then sounds and numbers of the new state.
    void changeAnimationInternal(int32_t newAnimState) override;
    // Healing, melee and ranged attacks on either side; other actions queue nothing.
    void playActionInternal(bool wasEntityThereInLastTick) override;

private:
    // Each animator a little faster than the one before, with some noise, so the crew moves apart.
    void spreadAnimatorSpeeds();
    void queueSinking();
};
