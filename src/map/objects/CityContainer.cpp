/*
 * Shows a city on the map by building on the shared animation queue of its base classes. The
 * template builder creates the models, fire, harbours and optional banner once per instance, and
 * resetAll then picks which of them are visible for the entity now linked. Actions become queued
 * parts in playActionInternal, which the base plays, while updateVisuals brings the banner and the
 * fire in line with the city's current values. The hooks have to be filled before a template is
 * built or a city refreshed, because a missing hook is skipped without a message.
 */
#include "map/objects/CityContainer.h"

#include <exception>
#include <optional>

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
#include "map/views/CEO.h"
#include "map/views/EntityContext.h"
#include "map/InGameMap.h"
#include "map/MapHooks.h"
#include "map/views/UnitInputController.h"
#include "world/model/City.h"

using engine::GameObject;
using engine::Quaternion;
using engine::Vector3;

// Null both when no entity is linked and when the linked one is not a City, so callers have to
// check the result.
City* CityContainer::getCity() const {
    return dynamic_cast<City*>(entity);
}

// The base class shows and hides attachedUI in setSoftActive and resetAll, so setting it here is
// what makes the banner follow the container. Without a banner attachedUI is left as it is.
void CityContainer::onSpawn() {
    if (!cityContainerUI) return;
    attachedUI = &cityContainerUI->gameObject();
    attachedUI->transform().localPosition = {0.f, BANNER_HEIGHT, 0.f};
}

void CityContainer::setSoftActive(bool active) {
    PlayerEntityContainer::setSoftActive(active);
    gameObject().setActive(active);
}

void CityContainer::resetAll(bool anon) {
    PlayerEntityContainer::resetAll(anon);
    const bool campaign = PlayerEntity::campaignLoaded && PlayerEntity::campaignLoaded();
    // A loaded campaign shows the day model whatever the clock says. An unset campaignLoaded hook
    // counts as no campaign.
    const bool day = campaign || !CEO::isNighttime();
    if (dayTimeCity) dayTimeCity->setActive(day);
    if (nightTimeCity) nightTimeCity->setActive(!day);
    const City* city = getCity();
    if (!city) return;
    placeHarbors(*city);
    if (MapHooks::installed.removeForestAt) MapHooks::installed.removeForestAt(city->p);
}

// Looks for a water hex next to the city and turns the harbours towards it, or hides them when
// there is none. With several water neighbours the last one in the order of adjacentOffsetsAxial
// wins, so the same surroundings give the same direction.
void CityContainer::placeHarbors(const City& city) {
    std::optional<Int2D> water;
    if (city.iC && context && context->inputController) {
        // In axial coordinates the six neighbour offsets are the same for every hex, while in
        // odd-r they depend on the row. Hence the conversion there and back.
        const Int2D axial = Utils::oddr_to_axial(city.p);
        for (Int2D offset : Utils::adjacentOffsetsAxial) {
            const Int2D neighbour = Utils::axial_to_oddr(axial + offset);
            if (context->inputController->getTileOrDefault(neighbour).t == HexTerrain::WATER)
                water = neighbour;
        }
    }
    if (!water) {
        for (GameObject* harbor : harbors) harbor->setActive(false);
        return;
    }
    const Vector3 toWater = Utils::coordToVec(*water) - Utils::coordToVec(city.p);
    // The right-hand factor applies first: the harbour is faced towards the water, then turned a
    // quarter about the vertical axis.
    const Quaternion rotation = Quaternion::angleAxis(-90.f, Vector3::up) * Quaternion::lookRotation(toWater);
    for (GameObject* harbor : harbors) {
        harbor->transform().setRotation(rotation);
        harbor->setActive(true);
    }
}

void CityContainer::updateVisuals() {
    const City* city = getCity();
    if (!city) return;
    // The maximum comes from the world's rules; without them the city keeps its old look.
    try {
        if (!anonymous && cityContainerUI && hooks.onTickChange) hooks.onTickChange(*cityContainerUI, *city);
        // The comparison is in floats, so half of an odd maximum is not rounded: with a maximum of
        // 25 the limit is 12.5, and the fire burns at 12 but not at 13. At exactly half it is off.
        if (cityFire)
            cityFire->setActive(static_cast<float>(city->getHp()) <
                                0.5f * static_cast<float>(city->getMaxHp()));
    } catch (const std::exception& e) {
        MyTaskManager::reportException(e);
    }
}

void CityContainer::changeAnimationInternal(int32_t newAnimState) {
    if (const City* city = getCity()) playStructureStateSound(newAnimState, *city);
}

// Translates the running action into queued parts. playAction has to set runningAction first,
// since it is dereferenced here without a check, and it sums the part lengths afterwards.
void CityContainer::playActionInternal(bool /*wasEntityThereInLastTick*/) {
    const EntityAction& action = *runningAction;
    // Type and amount are copied because the lambda runs later from the queue, when runningAction
    // may already have been reset.
    const auto damageNumber = [this, type = action.aT, amount = action.a] {
        spawnPopupText(type, amount, {}, {});
    };
    switch (action.aT) {
        case EntityAction::ActionType::HEALING:
            queue<AnimStanding>(ANIM_LENGTH_HEALING, isHealing)
                .addTimedAction([this] { spawnHealVFXonMe(); }, ANIM_LENGTH_HEALING / 2.f);
            break;
        case EntityAction::ActionType::MELEEATTACK: {
            // A city's own death is tested before that of the counterpart, so if both die the
            // short fight of 0.72 s is used.
            const float fight = action.k                  ? FIGHT_LENGTH_KILLED
                                : action.c && action.c->k ? FIGHT_LENGTH_COUNTERPART_KILLED
                                                          : ANIM_LENGTH_FIGHTING;
            queue<AnimStanding>(ANIM_LENGTH_MELEE_WAIT, isIdle);
            // The number appears 0.5 s into the fight, which is 1.1 s after the action began
            // because of the 0.6 s wait. The trigger has to stay below the shortest fight length,
            // or addTimedAction clamps it.
            queue<AnimStanding>(fight, isFighting).addTimedAction(damageNumber, 0.5f);
            if (action.k) queue<AnimStanding>(ANIM_LENGTH_SURRENDERING, isSurrendering);
            break;
        }
        case EntityAction::ActionType::RANGEATTACK:
            // A city that shoots shows the same as one that is shot at: it does not turn.
            queue<AnimStanding>(ANIM_LENGTH_CROUCHING_PER_DIST * action.d + 0.8f, isIdle);
            // The wait before this grows with action.d, so the hit comes later for larger values.
            // When action.k is set the bombardment lasts half as long.
            queue<AnimStanding>(action.k ? ANIM_LENGTH_BOMBARDED / 2.f : ANIM_LENGTH_BOMBARDED, isBombarded)
                .addTimedAction(damageNumber, 0.2f);
            // With this flag the container is handed back once the last part has finished, instead
            // of returning to idle.
            if (!action.v) destroyAfterAnimation = true;
            break;
        default:
            break;
    }
}

// ---- template

namespace {

GameObject* meshChild(GameObject& parent, const char* name, engine::Material& material) {
    GameObject* child = parent.engine().createObject(name, &parent);
    child->addComponent<engine::MeshRenderer>()->sharedMaterial = &material;
    return child;
}

}  // namespace

void CityContainer::registerTemplate(engine::Engine& eng, const std::string& name,
                                     engine::Material& material) {
    // Registering a name again keeps the first template, and an empty name registers nothing.
    if (name.empty() || eng.templates().has(name)) return;
    engine::Material* fireMaterial = &eng.materials().get("materials/effects/fire");
    // The builder holds the material by reference and the fire material by pointer, so both must
    // outlive the template.
    eng.templates().registerTemplate(name, [&material, fireMaterial](GameObject& root) {
        auto* city = root.addComponent<CityContainer>();
        city->dayTimeCity = meshChild(root, "DayTimeCity", material);
        city->nightTimeCity = meshChild(root, "NightTimeCity", material);
        city->nightTimeCity->setActive(false);
        for (GameObject* model : {city->dayTimeCity, city->nightTimeCity}) {
            auto* animator = model->addComponent<engine::Animator>();
            for (const char* state : animationStateNames())
                animator->addParameter(state, engine::Animator::ParameterType::BOOL,
                                       std::string_view(state) == "isIdle" ? 1.f : 0.f);
            for (const char* state : animationStateNames()) animator->addState({state, 0.f, false, {}, {}});
            animator->play("isIdle");
        }
        city->cityFire = meshChild(root, "CityFire", *fireMaterial);
        city->cityFire->setActive(false);
        for (const char* harbor : {"Harbor0", "Harbor1"}) {
            city->harbors.push_back(meshChild(root, harbor, material));
            city->harbors.back()->setActive(false);
        }
        if (hooks.makeBanner) city->cityContainerUI = hooks.makeBanner(root);
    });
}
