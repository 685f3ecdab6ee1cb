/*
 * Shows a pirate base and turns each replayed action into a queue of timed parts.
 * playActionInternal reads runningAction and appends the parts; while they run,
 * changeAnimationInternal passes each state to the crew's animators and starts its sound, and
 * AnimSubRot turns the weapons without turning the base. The banner is reached only through hooks,
 * and its stars and health are left untouched while the base is anonymous.
 */
#include "map/objects/PirateBaseContainer.h"

#include <exception>
#include <random>

#include "account/G.h"
#include "core/app/PrefabStorage.h"
#include "core/audio/SoundStorage.h"
#include "core/geometry/Utils.h"
#include "core/net/MyTaskManager.h"
#include "engine/Animator.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/MeshRenderer.h"
#include "engine/Transform.h"
#include "world/model/MilitaryPlayerEntity.h"

using engine::GameObject;
using engine::Quaternion;
using engine::Vector3;

void PirateBaseContainer::AnimSubRot::updateAnim(engine::Transform&, float t) {
    // The start rotations are read at the first update, not when the part is queued, so the turn
    // begins from wherever the weapons point by then.
    if (startQ.empty())
        for (GameObject* part : parts) startQ.push_back(part->transform().rotation());
    const float p = progress(t);
    for (size_t i = 0; i < parts.size(); ++i)
        parts[i]->transform().setRotation(Quaternion::slerp(startQ[i], endQ, p));
}

MilitaryPlayerEntity* PirateBaseContainer::getBase() const {
    return dynamic_cast<MilitaryPlayerEntity*>(entity);
}

void PirateBaseContainer::onSpawn() {
    if (piratebaseContainerUI) {
        // attachedUI is what the base class shows and hides, so the banner follows the anonymous
        // and active states from here on.
        attachedUI = &piratebaseContainerUI->gameObject();
        attachedUI->transform().localPosition = {0.f, BANNER_HEIGHT, 0.f};
    }
    spreadAnimatorSpeeds();
}

void PirateBaseContainer::setSoftActive(bool active) {
    PlayerEntityContainer::setSoftActive(active);
    gameObject().setActive(active);
}

void PirateBaseContainer::resetAll(bool anon) {
    // Must come first: it stores anon in the anonymous field tested below.
    PlayerEntityContainer::resetAll(anon);
    const MilitaryPlayerEntity* base = getBase();
    if (!anonymous && base && piratebaseContainerUI && hooks.updateStars)
        hooks.updateStars(*piratebaseContainerUI, *base);
}

void PirateBaseContainer::updateVisuals() {
    const MilitaryPlayerEntity* base = getBase();
    if (anonymous || !base || !piratebaseContainerUI || !hooks.updateHealth) return;
    // The maximum comes from the world's rules; without them the banner keeps its old health.
    try {
        hooks.updateHealth(*piratebaseContainerUI, *base);
    } catch (const std::exception& e) {
        MyTaskManager::reportException(e);
    }
}

void PirateBaseContainer::spreadAnimatorSpeeds() {
    if (animators.empty()) return;
    std::uniform_real_distribution<float> noise(-SKIN_ANIM_SPEED_VARIANCE2, SKIN_ANIM_SPEED_VARIANCE2);
    // Spreads the speeds over a range of about 0.8 so the crew doesn't move in unison. With three
    // animators the step is about 0.267, and noise of up to 0.05 either way makes each one 0.217
    // to 0.317 faster than the one before.
    const float step = 2.f * SKIN_ANIM_SPEED_VARIANCE / static_cast<float>(animators.size());
    float speed = ANIM_SPEED_START;
    for (engine::Animator* animator : animators) {
        speed += noise(Utils::prng()) + step;
        animator->speed = speed;
    }
}

void PirateBaseContainer::changeAnimationInternal(int32_t newAnimState) {
    for (engine::Animator* animator : animators) {
        // The old state is cleared before the new one is set, so the boolean ends up true even
        // when both are the same state.
        if (animator->hasParameter(animState)) animator->setBool(animState, false);
        if (animator->hasParameter(newAnimState)) animator->setBool(newAnimState, true);
    }
    spreadAnimatorSpeeds();
    const MilitaryPlayerEntity* base = getBase();
    if (!base) return;
    // Only a base has a state of its own for shooting.
    if (newAnimState == isBombarding) {
        if (!G::S || !G::S->prefabStorage) return;
        if (const auto* model = G::S->prefabStorage->getPlayerEntityPrefab(base->t, base->l))
            playSound(model->getRandomBombardSound());
        // Returns even if no model was found, so shooting never falls through to the structure
        // sounds.
        return;
    }
    playStructureStateSound(newAnimState, *base);
}

void PirateBaseContainer::queueSinking() {
    // The start is read at queueing time. That holds because the parts queued ahead of it turn
    // only the weapons or stand still, leaving the base where it is.
    const Vector3 p = transform().localPosition;
    const Quaternion q = transform().localRotation;
    queue<AnimPosRot>(ANIM_LENGTH_DYING, isDying, p, p - Vector3{0.f, SINKING_DEPTH, 0.f}, q, q);
}

void PirateBaseContainer::playActionInternal(bool /*wasEntityThereInLastTick*/) {
    const EntityAction& action = *runningAction;
    // Type and amount are copied, as the number appears later, when the action reference may no
    // longer be valid.
    const auto damageNumber = [this, type = action.aT, amount = action.a] {
        spawnPopupText(type, amount, {}, {});
    };
    switch (action.aT) {
        case EntityAction::ActionType::HEALING:
            queue<AnimStanding>(ANIM_LENGTH_HEALING, isHealing)
                .addTimedAction([this] { spawnHealVFXonMe(); }, ANIM_LENGTH_HEALING / 2.f);
            break;
        case EntityAction::ActionType::MELEEATTACK: {
            // action.k is tested first and so wins when both flags are set; action.c may be null
            // and is checked before its own flag is read.
            const float fight = action.k                  ? FIGHT_LENGTH_KILLED
                                : action.c && action.c->k ? FIGHT_LENGTH_COUNTERPART_KILLED
                                                          : ANIM_LENGTH_FIGHTING;
            queue<AnimSubRot>(ANIM_LENGTH_MELEE_WAIT, isRunning, weapons, action.getEndRotation());
            queue<AnimStanding>(fight, isFighting).addTimedAction(damageNumber, 0.5f);
            if (action.k) {
                destroyAfterAnimation = true;
                queueSinking();
            }
            break;
        }
        case EntityAction::ActionType::RANGEATTACK:
            // Both branches time the damage number alike. With action.d at 2, this one turns for
            // 0.5 s and shows it 0.9 s into the shot, 1.4 s in all; the other idles for 1.2 s and
            // shows it 0.2 s later, also 1.4 s.
            if (action.s) {
                queue<AnimSubRot>(ANIM_LENGTH_ROTATION, isRunning, weapons, action.getEndRotation());
                auto& shot = queue<AnimStanding>(ANIM_LENGTH_BOMBARDING, isBombarding);
                if (action.a != 0.f)
                    shot.addTimedAction(damageNumber, ANIM_LENGTH_CROUCHING_BASE +
                                                          ANIM_LENGTH_CROUCHING_PER_DIST * action.d + 0.2f);
            } else {
                queue<AnimStanding>(ANIM_LENGTH_CROUCHING_PER_DIST * action.d + 0.8f, isIdle);
                // Halved to 0.25 s when the base is about to sink, which still leaves room for the
                // number at 0.2 s.
                queue<AnimStanding>(action.k ? ANIM_LENGTH_BOMBARDED / 2.f : ANIM_LENGTH_BOMBARDED,
                                    isBombarded)
                    .addTimedAction(damageNumber, 0.2f);
            }
            if (action.k) {
                destroyAfterAnimation = true;
                queueSinking();
            }
            // Here the container goes once the queue ends, without any sinking of its own.
            if (!action.v) destroyAfterAnimation = true;
            break;
        default:
            break;
    }
}

// ---- template

namespace {

GameObject* meshChild(GameObject& parent, const std::string& name, engine::Material& material) {
    GameObject* child = parent.engine().createObject(name, &parent);
    child->addComponent<engine::MeshRenderer>()->sharedMaterial = &material;
    return child;
}

}  // namespace

void PirateBaseContainer::registerTemplate(engine::Engine& eng, const std::string& name,
                                           engine::Material& material) {
    if (name.empty() || eng.templates().has(name)) return;
    // The material is captured by reference, so it must outlive every use of the template.
    eng.templates().registerTemplate(name, [&material](GameObject& root) {
        auto* base = root.addComponent<PirateBaseContainer>();
        meshChild(root, "Mesh", material);
        for (int i = 0; i < 2; ++i)
            base->weapons.push_back(meshChild(root, "Weapon" + std::to_string(i), material));
        for (int i = 0; i < 3; ++i) {
            GameObject* crew = meshChild(root, "Crew" + std::to_string(i), material);
            auto* animator = crew->addComponent<engine::Animator>();
            // The parameters carry the state names whose hashes changeAnimationInternal looks up.
            // Only isIdle starts true, matching the initial animState.
            for (const char* state : animationStateNames())
                animator->addParameter(state, engine::Animator::ParameterType::BOOL,
                                       std::string_view(state) == "isIdle" ? 1.f : 0.f);
            for (const char* state : animationStateNames()) animator->addState({state, 0.f, false, {}, {}});
            animator->play("isIdle");
            base->animators.push_back(animator);
        }
        // Without the hook the banner stays null, which the methods above check for before using
        // it.
        if (hooks.makeBanner) base->piratebaseContainerUI = hooks.makeBanner(root);
    });
}
