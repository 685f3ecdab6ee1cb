#include "map/objects/UnitContainer.h"

#include <cmath>
#include <random>
#include <stdexcept>

#include "core/app/AssetIndex.h"
#include "account/G.h"
#include "core/app/PrefabStorage.h"
#include "core/app/UiStorage.h"
#include "core/geometry/Config.h"
#include "core/geometry/Utils.h"
#include "core/lang/LanguageStorage.h"
#include "engine/Animator.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/MeshRenderer.h"
#include "engine/SpriteRenderer.h"
#include "engine/Transform.h"
#include "engine/ui/RichText.h"
#include "map/objects/AnimAugmenter.h"
#include "map/views/HealthBar.h"
#include "map/objects/Projectile.h"
#include "map/objects/RendererHolder.h"
#include "map/views/EntityContext.h"
#include "map/InGameMap.h"
#include "map/MapHooks.h"
#include "map/MapTiles.h"
#include "map/views/UnitInputController.h"
#include "world/model/HexTile.h"
#include "world/model/IUnit.h"
#include "world/model/MilitaryUnit.h"
#include "world/model/PlayerManager.h"
#include "world/rules/RulesContext.h"

using engine::GameObject;
using engine::Quaternion;
using engine::Vector3;
using ActionType = EntityAction::ActionType;

namespace {

// Children of the flag, in order.
constexpr int SECOND_FLAG = 0, ICON = 1, BADGE = 2, BORDER = 3, FIRST_PIP = 4, PIP_COUNT = 3;
constexpr engine::Color SPECIAL_ICON_TINT{1.f, 0.89411765f, 0.f, 1.f};
constexpr Vector3 HEALTH_BAR_OFFSET{-0.5f, 0.f, 0.f};

const ConfigManager::PlayerEntitySeriesConfig* seriesOf(const Entity* entity) {
    const auto* unit = dynamic_cast<const PlayerEntity*>(entity);
    if (!unit) return nullptr;
    try {
        return &unit->getSeriesConfig();
    } catch (const std::out_of_range&) {
        return nullptr;
    }
}

const PrefabStorage::UnitSeriesPrefab::UnitPrefab* prefabOf(PlayerEntityType type, int32_t level) {
    return G::S && G::S->prefabStorage ? G::S->prefabStorage->getPlayerEntityPrefab(type, level) : nullptr;
}

std::string translate(const std::string& key, const std::vector<LanguageStorage::Arg>& values = {}) {
    if (G::S && G::S->languageStorage)
        return values.empty() ? G::S->languageStorage->getText(key)
                              : G::S->languageStorage->getText(key, values);
    bool misfit = false;
    return LanguageStorage::format(key, values, misfit);
}

template <class T>
std::string resourceEnumName(T resource);
template <>
std::string resourceEnumName(GlobalResource r) {
    static const char* const names[] = {"GOLD", "IRON", "SCIENCE", "HORSE", "DIAMOND", "CROWN"};
    const auto i = static_cast<size_t>(r);
    return i < std::size(names) ? names[i] : std::to_string(static_cast<int32_t>(r));
}
template <>
std::string resourceEnumName(LocalResource r) {
    static const char* const names[] = {"WOOD", "STONE", "FOOD"};
    const auto i = static_cast<size_t>(r);
    return i < std::size(names) ? names[i] : std::to_string(static_cast<int32_t>(r));
}

RuleEntity ruleEntityOf(const PlayerEntity& unit) {
    RuleEntity r;
    r.i = unit.i;
    r.p = unit.p;
    r.o = unit.o;
    r.t = unit.t;
    r.l = unit.l;
    r.isUnit = true;
    if (const auto* military = dynamic_cast<const MilitaryPlayerEntity*>(&unit)) r.h = military->h;
    return r;
}

}  // namespace

// ---- lifecycle

void UnitContainer::onSpawn() {
    const PrefabStorage* prefabs = G::S ? G::S->prefabStorage : nullptr;
    if (prefabs && !attachedUI) {
        attachedUI = engine().instantiate(prefabs->unitFlagSolo, &gameObject());
        if (attachedUI)
            attachedUI->transform().localPosition = {0.f, isNaval() ? FLAG_HEIGHT_NAVAL : FLAG_HEIGHT, 0.f};
    }
    if (attachedUI) {
        spriteRenderer1 = attachedUI->getComponent<engine::SpriteRenderer>();
        auto childSprite = [&](int i) {
            return i < attachedUI->childCount() ? attachedUI->child(i)->getComponent<engine::SpriteRenderer>()
                                                : nullptr;
        };
        spriteRendererIcon1 = childSprite(ICON);
        spriteRenderer2 = childSprite(SECOND_FLAG);
        specialBorder1 = childSprite(BORDER);
        badgeSprite = childSprite(BADGE);
    }
    materialSelectors = gameObject().getComponentsInChildren<RendererHolder>(true);
    animators = gameObject().getComponentsInChildren<engine::Animator>(true);
    if (context && context->pauseAnimatorsOnIdle())
        for (engine::Animator* a : animators) a->setEnabled(false);
    standardScale = transform().localScale;
    if (!prefabs || !attachedUI) return;
    if (isMilitary() && !healthBar) {
        if (GameObject* bar = engine().instantiate(prefabs->uIAboveUnit, attachedUI)) {
            bar->transform().localPosition = HEALTH_BAR_OFFSET;
            healthBar = bar->getComponent<HealthBar>();
        }
    }
    if (isHunter() && !collectingTrans) {
        if (GameObject* label = engine().instantiate(prefabs->civilCollectingText, attachedUI))
            collectingTrans = &label->transform();
    }
}

void UnitContainer::setSoftActive(bool active) {
    PlayerEntityContainer::setSoftActive(active);
    for (RendererHolder* holder : materialSelectors) holder->setRenderersEnabled(active);
}

void UnitContainer::resetAll(bool anon) {
    PlayerEntityContainer::resetAll(anon);
    const auto* unit = getPlayerEntity();
    if (anonymous || !unit || !attachedUI) return;
    if (unit->isPirate() && unit->l < PIRATE_PIP_LEVELS) {
        setChildShown(BADGE, false);
        for (int i = 0; i < PIP_COUNT; ++i) setChildShown(FIRST_PIP + i, i < unit->l);
    } else {
        setChildShown(BADGE, true);
        for (int i = 0; i < PIP_COUNT; ++i) setChildShown(FIRST_PIP + i, false);
        const auto* series = seriesOf(unit);
        if (badgeSprite && series && G::S && G::S->uiStorage && unit->l >= 0 &&
            static_cast<size_t>(unit->l) < series->levels.size()) {
            const int32_t tier = series->levels[static_cast<size_t>(unit->l)].tier +
                                 (series->levels.size() == 3 ? THREE_LEVEL_BADGE_OFFSET : 0);
            if (const std::string* sprite =
                    AssetIndex::at(G::S->uiStorage->t10BadgeSprites, tier, "t10BadgeSprites"))
                badgeSprite->sprite = *sprite;
        }
        const bool special = unit->isSpecialUnit();
        setChildShown(BORDER, special);
        if (spriteRendererIcon1)
            spriteRendererIcon1->color = special ? SPECIAL_ICON_TINT : engine::Color::white;
    }
    const float alpha =
        ConfigManager::canIFightThisPlayerEntity(ruleEntityOf(*unit)) ? 1.f : UNFIGHTABLE_ALPHA;
    for (engine::SpriteRenderer* sprite : {spriteRenderer1, spriteRenderer2, specialBorder1, badgeSprite})
        if (sprite) sprite->color = {1.f, 1.f, 1.f, alpha};
}

void UnitContainer::resetTransform() {
    PlayerEntityContainer::resetTransform();
    transform().localScale = standardScale;
}

void UnitContainer::overridePosRot(Int2D hex, Quaternion rotation) {
    transform().localPosition = Utils::coordToVec(hex, 0.f);
    transform().localRotation = rotation;
}

// ---- visuals

void UnitContainer::updateVisuals() {
    const auto* unit = getPlayerEntity();
    if (!unit) return;
    const auto* moving = dynamic_cast<const IUnit*>(unit);
    const bool shared = moving && moving->isOtherUnitOnSameField();
    if (!anonymous) setChildShown(SECOND_FLAG, shared);
    // A civil unit that shares its hex is hidden behind the military one.
    gameObject().setActive(!shared || isMilitary());
    if (!anonymous) updateFlag();
    const DiplomacyStatus status = unit->getDiploStatus_CURR();
    for (RendererHolder* holder : materialSelectors) holder->setColor(status);
    if (isMilitary() && !anonymous) updateHealth();
    if (isHunter()) updateCollectingLabel();
}

void UnitContainer::updateFlag() {
    const auto* unit = getPlayerEntity();
    if (!unit || !G::S || !G::S->prefabStorage) return;
    const PrefabStorage& prefabs = *G::S->prefabStorage;
    const std::string* flag = nullptr;
    if (unit->isPirate()) {
        flag = &prefabs.militPirate;
    } else {
        switch (unit->getDiploStatus_CURR()) {
            case DiplomacyStatus::ENEMY:
                flag = &prefabs.militEnemy;
                break;
            case DiplomacyStatus::ALLY:
                flag = &prefabs.militAlly;
                break;
            case DiplomacyStatus::MINE:
                flag = &prefabs.militMine;
                break;
            case DiplomacyStatus::NEUTRAL:
                break;
        }
    }
    if (flag) {
        if (spriteRenderer1) spriteRenderer1->sprite = *flag;
        if (spriteRenderer2) spriteRenderer2->sprite = *flag;
    }
    if (const auto* prefab = prefabOf(unit->t, unit->l); prefab && spriteRendererIcon1)
        spriteRendererIcon1->sprite = prefab->icon;
}

void UnitContainer::updateHealth() {
    const auto* unit = dynamic_cast<const MilitaryPlayerEntity*>(getPlayerEntity());
    if (!unit || !healthBar) return;
    int32_t maxHp = 0;
    try {
        maxHp = unit->getMaxHp();
    } catch (const std::out_of_range&) {
        maxHp = 0;
    }
    // A unit without a known maximum shows an empty bar rather than NaN.
    healthBar->updateHealthbar(maxHp > 0 ? static_cast<float>(unit->h) / static_cast<float>(maxHp) : 0.f);
    healthBar->gameObject().setActive(unit->h != maxHp);
}

UnitContainer::CollectingLabel UnitContainer::collectingLabelFor(const HexTile& tile, int64_t tileOwner,
                                                                 DiplomacyStatus tileStatusForMe,
                                                                 int64_t unitOwner, bool mine) {
    CollectingLabel label;
    const bool resource = tile.gR || tile.lR;
    if (resource && tileOwner != unitOwner) {
        label.shown = true;
        label.key = tileStatusForMe == DiplomacyStatus::NEUTRAL ? "collecting" : "stealing";
        label.resourceName = tile.gR ? resourceEnumName(*tile.gR) : resourceEnumName(*tile.lR);
        return label;
    }
    if (!mine) return label;
    label.shown = true;
    label.inactive = true;
    label.key = resource ? "ownterritory" : "noresource";
    return label;
}

void UnitContainer::updateCollectingLabel() {
    const auto* unit = getPlayerEntity();
    if (!collectingTrans || !unit) return;
    const HexTile tile = context && context->inputController
                             ? context->inputController->getTileOrDefault(unit->p)
                             : tileOrDefault(unit->p);
    const MapHooks& map = MapHooks::installed;
    const int64_t owner = map.tileOwner ? map.tileOwner(unit->p) : NO_TILE_OWNER;
    const DiplomacyStatus status =
        map.tileStatus ? map.tileStatus(unit->p, PlayerManager::ME) : DiplomacyStatus::NEUTRAL;
    const CollectingLabel label = collectingLabelFor(tile, owner, status, unit->o, unit->isMine());
    GameObject& object = collectingTrans->gameObject();
    object.setActive(label.shown);
    if (!label.shown) return;
    const UiStorage* ui = G::S ? G::S->uiStorage : nullptr;
    if (auto* sprite = object.getComponent<engine::SpriteRenderer>(); sprite && ui)
        sprite->sprite = label.inactive ? ui->hunterInactive : ui->hunterCollecting;
    auto* text = object.getComponentInChildren<engine::RichText>(true);
    if (!text) return;
    if (label.inactive) {
        text->text = INACTIVE_TEXT_COLOR + translate(label.key);
    } else {
        text->text = translate(label.key, {translate(*label.resourceName)});
        text->color = engine::Color::white;
    }
}

bool UnitContainer::shouldExplodeOnDeath(PlayerEntityType type, int32_t level) {
    switch (type) {
        case PlayerEntityType::CATAPULT:
            return level >= 3 && level <= 7;
        case PlayerEntityType::HORSEMAN:
        case PlayerEntityType::SWORDSMAN:
            return level >= 5 && level <= 7;
        default:
            return false;
    }
}

bool UnitContainer::shouldExplodeOnDeath() const {
    const auto* unit = getPlayerEntity();
    return unit && shouldExplodeOnDeath(unit->t, unit->l);
}

bool UnitContainer::isNaval() const {
    const auto* series = seriesOf(entity);
    return series && series->isNaval();
}

bool UnitContainer::isHunter() const {
    const auto* series = seriesOf(entity);
    if (!series || series->levels.empty()) return false;
    return series->isHunter();
}

bool UnitContainer::isMilitary() const {
    return dynamic_cast<const MilitaryUnit*>(entity) != nullptr;
}

void UnitContainer::setChildShown(int index, bool shown) {
    if (attachedUI && index < attachedUI->childCount()) attachedUI->child(index)->setActive(shown);
}

// ---- animation

void UnitContainer::changeAnimationInternal(int32_t newAnimState) {
    const bool pause = context && context->pauseAnimatorsOnIdle();
    // Figures of one model move at spread speeds, drawn anew at each change.
    float speed = ANIM_SPEED_BASE;
    const float spreadStep =
        animators.empty() ? 0.f : 2.f * SKIN_ANIM_SPEED_VARIANCE / static_cast<float>(animators.size());
    std::uniform_real_distribution<float> jitter(-SKIN_ANIM_SPEED_VARIANCE2, SKIN_ANIM_SPEED_VARIANCE2);
    for (engine::Animator* a : animators) {
        if (a->hasParameter(animState)) a->setBool(animState, false);
        if (a->hasParameter(newAnimState)) a->setBool(newAnimState, true);
        if (newAnimState != isIdle) {
            if (!a->enabled()) a->setEnabled(true);
            speed += jitter(Utils::prng()) + spreadStep;
            a->speed = speed;
        } else if (pause && a->enabled()) {
            a->update(0.f);  // the idle pose applies before the animator stops
            a->setEnabled(false);
        }
    }

    const auto* unit = getPlayerEntity();
    const auto* prefab = unit ? prefabOf(unit->t, unit->l) : nullptr;
    const EntityAction* action = runningAction.get();
    if (newAnimState == isRunning) {
        playSound(prefab ? prefab->getRandomRunSound() : nullptr);
    } else if (newAnimState == isFighting) {
        playSound(prefab ? prefab->getRandomMeleeSound() : nullptr);
    } else if (newAnimState == isBombarding) {
        playSound(prefab ? prefab->getRandomBombardSound() : nullptr);
    } else if (newAnimState == isBombarded) {
        const auto* shooter = action && action->c ? prefabOf(action->c->t, action->c->l) : nullptr;
        playSound(shooter && unit ? shooter->getRandomBombardHitSound(unit->t) : nullptr);
    } else if (newAnimState == isDying) {
        playSound(prefab ? prefab->getRandomDeathSound() : nullptr);
    } else if (newAnimState == isCollecting) {
        if (action && action->glt && !action->glt->empty()) {
            const auto& loot = action->glt->front();
            spawnPopupText(ActionType::COLLECT, loot.amount, loot.resourceID, std::nullopt);
        } else if (action && action->llt && !action->llt->empty()) {
            const auto& loot = action->llt->front();
            spawnPopupText(ActionType::COLLECT, loot.amount, std::nullopt, loot.resourceID);
        }
    } else if (newAnimState == isHealing) {
        if (action) spawnPopupText(ActionType::HEALING, action->a, std::nullopt, std::nullopt);
    } else {
        stopSound();
    }
}

GameObject* UnitContainer::spawnEffect(const std::string& name, Vector3 offset, bool dependent) {
    if (name.empty()) return nullptr;
    GameObject* effect = engine().instantiate(name, gameObject().parent());
    if (!effect) return nullptr;
    effect->transform().setPosition(transform().position() + offset);
    effect->transform().setRotation(Quaternion::identity);
    if (dependent) registerAsDependentObject(effect);
    return effect;
}

void UnitContainer::queueDying(Vector3 from, Quaternion rotation) {
    if (isNaval()) {
        // The ship sinks and tips over.
        queue<AnimPosRot>(ANIM_LENGTH_DYING, isDying, from, from - Vector3{0.f, SHIP_SINK_DEPTH, 0.f},
                          rotation, rotation * Quaternion::angleAxis(SHIP_SINK_TILT, Vector3::right));
        return;
    }
    auto& part = queue<AnimStanding>(ANIM_LENGTH_DYING, isDying);
    if (shouldExplodeOnDeath() && G::S && G::S->prefabStorage) {
        const std::string name = G::S->prefabStorage->tankDeathVFX;
        part.addTimedAction([this, name] { spawnEffect(name, deathExplosionOffset, true); }, EXPLOSION_TIME);
    }
}

void UnitContainer::queueMove(float length, Vector3 from, Vector3 to, Quaternion fromQ, Quaternion toQ,
                              int scaleChange) {
    if (scaleChange == 0) {
        queue<AnimPosRot>(length, isRunning, from, to, fromQ, toQ);
        return;
    }
    const Vector3 small = standardScale * VANISHING_UNIT_SCALE_FACTOR;
    if (scaleChange > 0) {
        transform().localScale = small;
        queue<AnimPosRotScale>(length, isRunning, from, to, fromQ, toQ, small, standardScale);
    } else {
        queue<AnimPosRotScale>(length, isRunning, from, to, fromQ, toQ, standardScale, small);
    }
}

void UnitContainer::playActionInternal(bool wasEntityThereInLastTick) {
    if (!anonymous) setChildShown(SECOND_FLAG, false);
    gameObject().setActive(true);
    const EntityAction& action = *runningAction;
    const std::string* effect = nullptr;
    switch (action.aT) {
        case ActionType::RANGEATTACK:
            queueRangeAttack();
            break;
        case ActionType::MELEEATTACK:
            queueMeleeAttack(wasEntityThereInLastTick);
            break;
        case ActionType::CITYSPAWN:
            effect = G::S && G::S->prefabStorage ? &G::S->prefabStorage->CityspawnVFX : nullptr;
            queue<AnimStanding>(ANIM_LENGTH_CITYBUILDING, isCitybuilding)
                .addTimedAction(
                    [this, name = effect ? *effect : std::string()] {
                        spawnEffect(name, Vector3::zero, false);
                    },
                    0.f);
            destroyAfterAnimation = true;  // the settler is used up
            break;
        case ActionType::MOVE:
            queueMoveAction(wasEntityThereInLastTick);
            break;
        case ActionType::CAPTURED:
        case ActionType::SPAWNED: {
            const bool captured = action.aT == ActionType::CAPTURED;
            effect = G::S && G::S->prefabStorage ? &G::S->prefabStorage->spawnVFX : nullptr;
            queue<AnimStanding>(captured ? ANIM_LENGTH_SURRENDERING : ANIM_LENGTH_SPAWNING,
                                captured ? isSurrendering : isSpawning)
                .addTimedAction(
                    [this, name = effect ? *effect : std::string()] {
                        spawnEffect(name, Vector3::zero, false);
                    },
                    SPAWN_EFFECT_TIME);
            if (captured) destroyAfterAnimation = action.k;
            break;
        }
        case ActionType::COLLECT:
            queue<AnimStanding>(ANIM_LENGTH_COLLECTING, isCollecting);
            break;
        case ActionType::HEALING:
            queue<AnimStanding>(ANIM_LENGTH_HEALING, isHealing)
                .addTimedAction([this] { spawnHealVFXonMe(); }, HEAL_EFFECT_TIME);
            break;
        case ActionType::DELETE:
            queueDying(transform().localPosition, transform().localRotation);
            destroyAfterAnimation = true;
            break;
        case ActionType::UPGRADE:
        case ActionType::SLEEPING:
            break;  // nothing to show; the unit rests on its hex
    }
}

void UnitContainer::queueRangeAttack() {
    const EntityAction& action = *runningAction;
    Quaternion end = action.getEndRotation();
    if (isNaval()) end = end * Quaternion::angleAxis(SHIP_SIDE_TURN, Vector3::up);
    queue<AnimRot>(ANIM_LENGTH_ROTATION, isRunning, transform().rotation(), end);
    const ActionType type = action.aT;
    const float amount = action.a;
    const float flight = ANIM_LENGTH_CROUCHING_BASE + ANIM_LENGTH_CROUCHING_PER_DIST * action.d;
    auto number = [this, type, amount] { spawnPopupText(type, amount, std::nullopt, std::nullopt); };
    if (action.s) {
        auto& firing = queue<AnimStanding>(ANIM_LENGTH_BOMBARDING, isBombarding);
        // The shooter's number shows when the target's does, as the projectile lands.
        if (action.a != 0.f) firing.addTimedAction(number, flight + POPUP_TIME);
    } else {
        queue<AnimStanding>(flight, isCrouching);
        queue<AnimStanding>(action.k ? BOMBARDED_LENGTH_KILLED : ANIM_LENGTH_BOMBARDED, isBombarded)
            .addTimedAction(number, POPUP_TIME);
    }
    if (action.k) {
        destroyAfterAnimation = true;
        queueDying(transform().localPosition, end);
    }
    if (!action.v && action.c && action.c->k) queue<AnimStanding>(WAIT_FOR_VICTIM_LENGTH, isIdle);
    if (!action.v) destroyAfterAnimation = true;
}

void UnitContainer::queueMeleeAttack(bool wasEntityThereInLastTick) {
    const EntityAction& action = *runningAction;
    const Quaternion end = action.getEndRotation();
    const Vector3 start = transform().localPosition;
    const Quaternion startQ = transform().localRotation;
    const Vector3 target = action.c ? Utils::coordToVec(action.c->p, 0.f) : start;
    const bool naval = isNaval();
    const bool counterpartKilled = action.c && action.c->k;

    Vector3 contact = start;
    if (action.s) contact = naval ? target : start + (target - start) * MELEE_APPROACH_DISTANCE_FACTOR;
    if (naval) contact = contact + (end * Vector3::right) * (Config::hexSize * SHIP_SIDE_OFFSET);

    const bool grow = (!wasEntityThereInLastTick && !action.v) || action.b;
    queueMove(ANIM_LENGTH_RUNNING * MELEE_APPROACH_DISTANCE_FACTOR, start, contact, startQ, end,
              grow ? 1 : 0);

    const float fightLength =
        action.k ? FIGHT_LENGTH_KILLED : (counterpartKilled ? FIGHT_LENGTH_KILLING : ANIM_LENGTH_FIGHTING);
    auto& fight = queue<AnimStanding>(fightLength, isFighting);
    const ActionType type = action.aT;
    const float amount = action.a;
    fight.addTimedAction([this, type, amount] { spawnPopupText(type, amount, std::nullopt, std::nullopt); },
                         MELEE_POPUP_TIME);
    if (action.glt)
        for (size_t i = 0; i < action.glt->size(); ++i) {
            const auto loot = (*action.glt)[i];
            fight.addTimedAction(
                [this, loot] {
                    spawnPopupText(ActionType::COLLECT, loot.amount, loot.resourceID, std::nullopt);
                },
                LOOT_POPUP_TIME + LOOT_POPUP_STEP * static_cast<float>(i));
        }
    if (action.llt)
        for (size_t i = 0; i < action.llt->size(); ++i) {
            const auto loot = (*action.llt)[i];
            fight.addTimedAction(
                [this, loot] {
                    spawnPopupText(ActionType::COLLECT, loot.amount, std::nullopt, loot.resourceID);
                },
                LOOT_POPUP_TIME + LOOT_POPUP_STEP * static_cast<float>(i));
        }

    if (action.s && !action.k) {
        if (counterpartKilled) {
            queueMove(ANIM_LENGTH_RUNNING - ANIM_LENGTH_RUNNING * MELEE_APPROACH_DISTANCE_FACTOR, contact,
                      target, end, end, action.c->v ? 0 : -1);
        } else {
            const bool leaves = !action.v || action.b;
            queueMove(ANIM_LENGTH_RUNNING * MELEE_APPROACH_DISTANCE_FACTOR, contact,
                      Utils::coordToVec(action.p, 0.f), end, end, leaves ? -1 : 0);
            if (leaves) destroyAfterAnimation = true;
        }
    } else if (!action.s && !action.k && naval) {
        queueMove(SHIP_RETURN_LENGTH, contact, start, end, end, 0);
    }
    if (action.k) {
        destroyAfterAnimation = true;
        queueDying(contact, end);
    }
}

void UnitContainer::queueMoveAction(bool wasEntityThereInLastTick) {
    const EntityAction& action = *runningAction;
    if (!action.c) return;
    const Vector3 target = Utils::coordToVec(action.c->p, 0.f);
    const Quaternion end = action.getEndRotation();
    const Vector3 start = transform().localPosition;
    const Quaternion startQ = transform().localRotation;
    if (!action.c->v || action.c->b) {
        // Out of view or onto a ship.
        queueMove(ANIM_LENGTH_RUNNING, start, target, startQ, end, -1);
        destroyAfterAnimation = true;
    } else if ((!wasEntityThereInLastTick && !action.v) || action.b) {
        queueMove(ANIM_LENGTH_RUNNING, start, target, startQ, end, 1);
    } else {
        queueMove(ANIM_LENGTH_RUNNING, start, target, startQ, end, 0);
    }
    if (action.k) destroyAfterAnimation = true;
}

// ---- templates

namespace {

bool isNavalType(PlayerEntityType t) {
    return t >= PlayerEntityType::RANGEDSHIP && t <= PlayerEntityType::PIRATESHIPLARGE;
}

bool isUnitType(PlayerEntityType t) {
    return t != PlayerEntityType::CITY && t != PlayerEntityType::PIRATEBASEWATER &&
           t != PlayerEntityType::PIRATEBASELAND && t != PlayerEntityType::NONE;
}

// Fisher boats and warships sail; old models for low levels, modern ones (and tanks where the unit
// explodes) for high ones.
RendererHolder::MaterialSelection materialFamily(PlayerEntityType t, int32_t level) {
    using M = RendererHolder::MaterialSelection;
    if (isNavalType(t) || t == PlayerEntityType::FISHERBOAT)
        return level < 5 ? M::ANTIKE_SHIPS : M::MODERN_SHIPS;
    if (UnitContainer::shouldExplodeOnDeath(t, level)) return M::MODERN_TANKS;
    if (level < 4) return M::ANTIKE_INFANTRY;
    return level < 6 ? M::WW1_INFANTRY : M::MODERN_INFANTRY;
}

void registerSprite(GameObject& parent, const char* name, Vector3 at, engine::Vector2 size) {
    GameObject* child = parent.engine().createObject(name, &parent);
    child->transform().localPosition = at;
    child->addComponent<engine::SpriteRenderer>()->size = size;
}

// Where the firing and fighting clips launch the projectile: a one-figure model plays at about 1.4,
// so the shot leaves half a second into its part and lands with the damage numbers.
constexpr float LAUNCH_TIME_IN_CLIP = 0.7f;

// One figure: the model's mesh in its family's colours, and an animator whose states follow the
// state booleans; the firing and fighting clips launch the projectile.
void registerUnitModel(engine::Engine& eng, const PrefabStorage& prefabs, const std::string& name,
                       PlayerEntityType type, int32_t level) {
    if (name.empty() || eng.templates().has(name)) return;
    const RendererHolder::MaterialSelection family = materialFamily(type, level);
    const std::vector<std::string>* list = RendererHolder::materialList(prefabs, family);
    engine::Material* material =
        &eng.materials().get(list && !list->empty() ? list->front() : std::string("materials/units/default"));
    const bool naval = isNavalType(type) || type == PlayerEntityType::FISHERBOAT;
    eng.templates().registerTemplate(name, [material, family, naval](GameObject& root) {
        GameObject* figure = root.engine().createObject("Figure", &root);
        GameObject* mesh = root.engine().createObject("Mesh", figure);
        auto* renderer = mesh->addComponent<engine::MeshRenderer>();
        renderer->sharedMaterial = material;
        auto* holder = figure->addComponent<RendererHolder>();
        holder->colorRenderers = {renderer};
        holder->mat = family;
        auto* animator = figure->addComponent<engine::Animator>();
        for (const char* state : EntityContainer::animationStateNames()) {
            animator->addParameter(state, engine::Animator::ParameterType::BOOL,
                                   std::string_view(state) == "isIdle" ? 1.f : 0.f);
            animator->addBoolTransition(state, state);
            if (std::string_view(state) == "isBombarding") {
                animator->addState({state,
                                    EntityContainer::ANIM_LENGTH_BOMBARDING,
                                    false,
                                    {},
                                    {{LAUNCH_TIME_IN_CLIP, AnimAugmenter::SPAWN_EVENT}}});
            } else if (std::string_view(state) == "isFighting") {
                animator->addState({state,
                                    EntityContainer::ANIM_LENGTH_FIGHTING,
                                    true,
                                    {},
                                    {{LAUNCH_TIME_IN_CLIP, AnimAugmenter::SPAWN_EVENT}}});
            } else {
                animator->addState({state, 0.f, false, {}, {}});  // a pose without a timeline
            }
        }
        animator->play("isIdle");
        auto* launcher = figure->addComponent<AnimAugmenter>();
        launcher->projectile = naval ? Projectile::SHIP_TEMPLATE : Projectile::LAND_TEMPLATE;
        // A ship fires from the side it turns to its target; its hull keeps facing ahead.
        if (naval) {
            figure->transform().localRotation = Quaternion::euler(0.f, -UnitContainer::SHIP_SIDE_TURN, 0.f);
            mesh->transform().localRotation = Quaternion::euler(0.f, UnitContainer::SHIP_SIDE_TURN, 0.f);
        }
    });
}

}  // namespace

void UnitContainer::registerTemplates(engine::Engine& eng, const PrefabStorage& prefabs) {
    if (!prefabs.unitFlagSolo.empty() && !eng.templates().has(prefabs.unitFlagSolo))
        eng.templates().registerTemplate(prefabs.unitFlagSolo, [](GameObject& root) {
            root.addComponent<engine::SpriteRenderer>()->size = {3.f, 3.f};
            registerSprite(root, "SecondFlag", {0.6f, 0.6f, 0.01f}, {3.f, 3.f});
            registerSprite(root, "Icon", {0.f, 0.f, -0.01f}, {2.f, 2.f});
            registerSprite(root, "Badge", {1.2f, -1.2f, -0.02f}, {1.2f, 1.2f});
            registerSprite(root, "SpecialBorder", {0.f, 0.f, -0.005f}, {3.3f, 3.3f});
            for (int i = 0; i < PIP_COUNT; ++i)
                registerSprite(root, ("Pip" + std::to_string(i)).c_str(),
                               {-0.8f + 0.8f * static_cast<float>(i), -1.8f, -0.02f}, {0.6f, 0.6f});
        });
    if (!prefabs.civilCollectingText.empty() && !eng.templates().has(prefabs.civilCollectingText))
        eng.templates().registerTemplate(prefabs.civilCollectingText, [](GameObject& root) {
            root.transform().localPosition = {0.f, 3.f, 0.f};
            root.addComponent<engine::SpriteRenderer>()->size = {1.5f, 1.5f};
            GameObject* label = root.engine().createObject("Text", &root);
            label->transform().localPosition = {1.f, 0.f, 0.f};
            auto* text = label->addComponent<engine::RichText>();
            text->fontSize = 3.f;
            text->alignment = engine::RichText::Alignment::LEFT;
        });
    Projectile::registerEffectTemplate(eng, prefabs.tankDeathVFX, 2.f);
    Projectile::registerEffectTemplate(eng, prefabs.spawnVFX, 1.f);
    Projectile::registerEffectTemplate(eng, prefabs.CityspawnVFX, 2.f);
    Projectile::registerEffectTemplate(eng, prefabs.healVFX, 1.f);
    Projectile::registerTemplates(eng);
    for (size_t t = 0; t < prefabs.unitSeriesPrefabs.size(); ++t) {
        const auto type = static_cast<PlayerEntityType>(t);
        if (!isUnitType(type)) continue;
        const auto& levels = prefabs.unitSeriesPrefabs[t].levelPrefabs;
        for (size_t l = 0; l < levels.size(); ++l)
            registerUnitModel(eng, prefabs, levels[l].model, type, static_cast<int32_t>(l));
    }
}

std::string UnitContainer::describe() const {
    std::string line = EntityContainer::describe();
    if (line.empty()) return line;
    if (spriteRenderer1 && spriteRenderer1->gameObject().activeInHierarchy() &&
        !spriteRenderer1->sprite.empty())
        line += " flag " + spriteRenderer1->sprite;
    if (healthBar && healthBar->gameObject().activeInHierarchy())
        line +=
            " health " + std::to_string(static_cast<int>(std::lround(healthBar->shownHealth * 100.f))) + "%";
    return line;
}
