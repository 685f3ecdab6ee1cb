/*
 * Plays the rounds of a campaign fight on the map, tick by tick. addNewActivityRound stores a
 * round, rebuilds the list of the player's own units from its last tick and starts a replay; the
 * first round begins with a camera tour, later ones go straight to the ticks. runTicks then
 * alternates animateToNextTick with a timed wait until currentRound and currentTick reach the
 * newest tick, and finishReplay opens the UI that fits the result. The steps are chained through
 * wait, whose check of replayId ends a chain once reset or a newer round has replaced it.
 */
#include "campaign/CampaignFightManager.h"

#include <array>
#include <climits>
#include <stdexcept>
#include <string>
#include <utility>

#include "account/G.h"
#include "campaign/BeginFightWindow.h"
#include "campaign/CS.h"
#include "campaign/CampaignFightUI.h"
#include "campaign/CampaignFinishedUI.h"
#include "campaign/CampaignUnitPlaceUI.h"
#include "core/app/PrefabStorage.h"
#include "core/geometry/Utils.h"
#include "core/net/MyTaskManager.h"
#include "engine/Animator.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "map/objects/AssetPool.h"
#include "map/objects/EntityContainer.h"
#include "map/objects/PlayerEntityContainer.h"
#include "map/objects/UnitContainer.h"
#include "map/views/CameraController.h"
#include "world/model/PlayerEntity.h"
#include "world/model/PlayerManager.h"
#include "world/model/TransportUnit.h"

namespace {

// Border pieces lie just above the ground so that the terrain does not cover them.
constexpr float BORDER_HEIGHT = 0.4f;
constexpr float BORDER_PITCH = 90.f;

// Null means that the entity has no action in this tick.
const std::shared_ptr<EntityAction>* actionFor(const ActivityRound::ActionTick& actions, int64_t id) {
    return actions.tryGet(id);
}

}  // namespace

CampaignFightManager::CampaignFightManager(CampaignView& v) : view(v) {}

void CampaignFightManager::reset() {
    fightRounds.clear();
    realtimeUnits = {};
    tickMovieDirigent.stop();
    tickMovieDirigent = {};
    replaying = false;
    // A callback of the old replay that still fires sees another id and does nothing; otherwise it
    // would reach runTicks, which reads fightRounds.back() and needs at least one round.
    ++replayId;
    passingActors.clear();
    currentRound = 0;
    currentTick = 0;
}

// The newest known state, not the one on screen: during a replay currentRound and currentTick may
// still lie behind it.
const ActivityRound::EntityTick* CampaignFightManager::newestTick() const {
    if (fightRounds.empty() || !fightRounds.back() || fightRounds.back()->entityticks.empty()) return nullptr;
    return &fightRounds.back()->entityticks.back();
}

// The first command with the entity's id becomes its order, as a copy that does not depend on the
// round; without a match the order stays null.
void CampaignFightManager::addUnit(const PlayerEntity& entity, const CampaignView::CampaignRound& round) {
    std::shared_ptr<UnitCommand> order;
    if (round.unitCommands)
        for (const UnitCommand& c : *round.unitCommands)
            if (c.uniqueid == entity.i) {
                order = std::make_shared<UnitCommand>(c);
                break;
            }
    realtimeUnits.insert_or_assign(entity.i, Player::RealtimeUnit(entity.i, entity.p, std::move(order), entity.t));
}

void CampaignFightManager::addNewActivityRound(const CampaignView::CampaignRound& newRound) {
    if (!newRound.activity || newRound.activity->entityticks.empty()) return;  // the reader refuses these
    fightRounds.push_back(newRound.activity);
    // Built from the last tick, so the list shows the state after the round while the replay is
    // still on its way there.
    realtimeUnits = {};
    for (const auto& [id, entity] : newRound.activity->entityticks.back()) {
        auto* own = dynamic_cast<PlayerEntity*>(entity.get());
        if (!own || !own->isMine()) continue;
        addUnit(*own, newRound);
        // Units aboard a ship are entered beside the ship itself, each with its own order.
        if (auto* ship = dynamic_cast<TransportUnit*>(own))
            for (const auto& cargo : ship->a)
                if (cargo) addUnit(cargo->e(), newRound);
    }
    // Replay steps only lead from one tick to the next, so nothing would create the objects of the
    // very first tick. Later rounds take over the objects of the tick before them.
    const bool first = fightRounds.size() == 1;
    if (first)
        for (const auto& [id, entity] : newRound.activity->entityticks.front())
            if (auto* e = dynamic_cast<PlayerEntity*>(entity.get())) assignEntityContainer(*e, false);

    tickMovieDirigent.stop();
    auto replay = std::make_shared<Replay>();
    replay->firstRound = first;
    replay->round = newRound;
    replaying = true;
    // Ends the chain of a replay still under way. The position is kept, so ticks not yet played of
    // an earlier round are played first by the new chain.
    ++replayId;
    if (first) {
        runTour(replay);
    } else {
        runTicks(replay);
    }
}

// Gives one point for each kill target group with at least one member in the round's last tick,
// and a closing point for the player's side. Ids that are not found are reported and left out of
// the mean.
CampaignFightManager::TourTargets CampaignFightManager::tourTargets(
    const CampaignView::CampaignRound& round) const {
    TourTargets out;
    if (!round.activity || round.activity->entityticks.empty()) return out;
    const ActivityRound::EntityTick& last = round.activity->entityticks.back();
    // Averages world positions: two hexes at x 0 and x 10 give x 5. An empty list has no centre
    // and must not reach the division.
    const auto mean = [](const std::vector<Int2D>& hexes) -> std::optional<engine::Vector3> {
        if (hexes.empty()) return std::nullopt;
        engine::Vector3 sum{};
        for (Int2D h : hexes) sum = sum + Utils::coordToVec(h, 0.f);
        return sum * (1.f / static_cast<float>(hexes.size()));
    };
    const auto& details = view.levelDetails;
    if (details) {
        for (const auto& group : details->killTargets) {
            std::vector<Int2D> hexes;
            for (int64_t id : group) {
                if (const auto* e = last.tryGet(id)) {
                    hexes.push_back((*e)->p);
                } else {
                    MyTaskManager::reportException(std::runtime_error(
                        "campaign level " + std::to_string(view.currentLevelId) + ": kill target " +
                        std::to_string(id) + " is not among the first round's entities"));
                }
            }
            if (auto point = mean(hexes)) out.groups.push_back(*point);
        }
    }
    std::vector<Int2D> end;
    // The closing point is the middle of the allowed spawn places if the level defines them, else
    // the middle of the player's own entities; with neither it stays empty and the tour has one
    // stop less.
    if (details && details->allowedSpawnPlaces) {
        for (const auto& [hex, facing] : *details->allowedSpawnPlaces) end.push_back(hex);
    } else {
        for (const auto& [id, entity] : last)
            if (auto* e = dynamic_cast<const PlayerEntity*>(entity.get()); e && e->isMine()) end.push_back(e->p);
    }
    out.last = mean(end);
    return out;
}

// Runs next after the given time unless the replay has changed by then. The one handle kept here
// is what reset and addNewActivityRound stop, so a chain may have only one wait pending at a time.
void CampaignFightManager::wait(float seconds, std::function<void()> next) {
    const uint64_t id = replayId;
    tickMovieDirigent = view.after(seconds, [this, id, next = std::move(next)] {
        if (id == replayId) next();
    });
}

void CampaignFightManager::runTour(std::shared_ptr<Replay> replay) {
    // The first group is jumped to; every later target is glided to, the last one zoomed out.
    TourTargets targets = tourTargets(replay->round);
    if (!targets.groups.empty() && view.cameraController)
        view.cameraController->focusOn(targets.groups.front(), CameraController::TransitionMode::INSTANT,
                                       TOUR_START_ZOOM);
    // Group 0 has been shown by the jump, so with three groups and a closing point the queue holds
    // groups 1 and 2 and then the closing point.
    for (size_t i = 1; i < targets.groups.size(); ++i) replay->targets.push_back(targets.groups[i]);
    if (targets.last) replay->targets.push_back(*targets.last);
    wait(TOUR_FIRST_WAIT, [this, replay] { wait(TOUR_SECOND_WAIT, [this, replay] { tourStep(replay); }); });
}

// Visits one target per call and calls itself again through wait; the shared replay carries
// nextTarget from call to call. The last target gets its full waiting time too before the ticks
// start.
void CampaignFightManager::tourStep(std::shared_ptr<Replay> replay) {
    if (replay->nextTarget >= replay->targets.size()) return runTicks(replay);
    const bool last = replay->nextTarget + 1 == replay->targets.size();
    if (CameraController* camera = view.cameraController)
        camera->focusOn(replay->targets[replay->nextTarget], CameraController::TransitionMode::SMOOTH,
                        last ? TOUR_LAST_ZOOM : -1.f);
    ++replay->nextTarget;
    wait(TOUR_STEP_WAIT, [this, replay] { tourStep(replay); });
}

void CampaignFightManager::runTicks(std::shared_ptr<Replay> replay) {
    const auto rounds = static_cast<int32_t>(fightRounds.size());
    const auto ticks = static_cast<int32_t>(fightRounds.back()->entityticks.size());
    // The tick count belongs to the newest round and matters only there. With two rounds, the
    // second of 5 ticks, round 0 goes on at any tick by the first test, and round 1 stops at tick
    // 4. The loop ends because animateToNextTick moves the position forward.
    if (currentRound < rounds - 1 || currentTick < ticks - 1) {
        const float seconds = animateToNextTick();
        wait(seconds, [this, replay] { runTicks(replay); });
        return;
    }
    finishReplay(*replay);
}

// Runs once the newest tick is on screen and hands control back to the player: unit placement, the
// level's outcome or the button for the next round.
void CampaignFightManager::finishReplay(const Replay& replay) {
    tickMovieDirigent = {};
    replaying = false;
    if (view.cameraController) view.cameraController->setDirectInputEnabled(true);
    const bool spawnPlaces = view.levelDetails && view.levelDetails->allowedSpawnPlaces.has_value();
    // After the first round of a level with spawn places the player positions units first, so
    // neither the fight panel nor the round's status is considered yet.
    if (replay.firstRound && spawnPlaces) {
        if (view.unitPlaceMode) {
            view.unitPlaceMode->gameObject().setActive(true);
            if (view.unitPlaceMode->animator) view.unitPlaceMode->animator->setTrigger("show");
        }
        return;
    }
    // The change from placing to fighting, skipped by later rounds once the view is in fight mode.
    if (!view.isInFightMode()) {
        if (view.unitPlaceMode) {
            view.unitPlaceMode->gameObject().setActive(false);
            if (view.unitPlaceMode->animator) view.unitPlaceMode->animator->setTrigger("unshow");
        }
        if (view.beginFightWindowAnimation) view.beginFightWindowAnimation->gameObject().setActive(true);
        if (view.fightMode) view.fightMode->gameObject().setActive(true);
    }
    if (replay.round.fightStatus != CampaignView::CampaignFightStatus::RUNNING) {
        if (view.campaignFinishedUI) view.campaignFinishedUI->showLevelOutcome(replay.round);
    } else if (view.fightMode) {
        view.fightMode->setRoundButtonActive(true);
    }
}

// Gives the entity its object on the map. On failure entity.container stays as it was, so callers
// check it before they play an action.
void CampaignFightManager::assignEntityContainer(PlayerEntity& entity, bool anonymous) {
    AssetPool* pool = CS::S ? CS::S->assetPool : nullptr;
    if (!pool) return;
    PlayerEntityContainer* container =
        pool->createNewPlayerEntityContainer(entity.t, entity.l, view.playerEntityParent, &view);
    if (!container) return;  // a missing model, reported where it was looked up
    // Both links are set before onSpawn and the visual updates run. The container keeps a plain
    // pointer, so the entity must outlive it or be replaced in it.
    container->entity = &entity;
    entity.container = container;
    container->onSpawn();
    container->resetAll(anonymous);
    container->updateVisuals();
}

// Moves the map one tick forward and returns the seconds its actions need. At the newest tick it
// returns 0 and leaves the position unchanged.
float CampaignFightManager::animateToNextTick() {
    if (fightRounds.empty()) return 0.f;
    const auto r = static_cast<size_t>(currentRound), t = static_cast<size_t>(currentTick);
    if (r >= fightRounds.size()) return 0.f;
    const ActivityRound& round = *fightRounds[r];
    const bool lastOfRound = t + 1 >= round.entityticks.size();
    if (lastOfRound && r + 1 >= fightRounds.size()) return 0.f;
    // The step after a round's last tick is tick 0 of the next round: with 3 ticks in round 0, (0,
    // 2) is followed by (1, 0).
    const size_t nr = lastOfRound ? r + 1 : r, nt = lastOfRound ? 0 : t + 1;
    const ActivityRound& nextRound = *fightRounds[nr];
    const ActivityRound::EntityTick& now = round.entityticks[t];
    const ActivityRound::EntityTick& next = nextRound.entityticks[nt];
    static const ActivityRound::ActionTick noActions;
    // Actions are stored with the tick they lead to, so they are read at the target position; a
    // tick without an action list counts as one without actions.
    const ActivityRound::ActionTick& actions = nt < nextRound.actionticks.size() ? nextRound.actionticks[nt] : noActions;
    // The longest action decides: actions of 0.8 and 1.5 seconds give 1.5, so the next step does
    // not cut off the slower one.
    float result = 0.f;

    // Leaving entities: the killed play their last action and go afterwards, the rest go at once.
    for (const auto& [id, old] : now) {
        if (next.contains(id)) continue;
        EntityContainer* container = EntityContainer::of(old->container);
        if (!container) continue;
        if (const auto* action = actionFor(actions, id)) {
            container->resetTransform();
            container->resetAnim(false);
            // Across the calls in this method, the second argument is true where the entity
            // already had its object in the present tick, the third where the object is to go
            // after the action.
            container->playAction(*action, true, true);
            result = std::max(result, container->animTimeSet);
        } else {
            view.freeEntityContainer(*old);
        }
    }

    // Entities of the next tick: the present keep their object, the new get one.
    for (const auto& [id, entity] : next) {
        const auto* action = actionFor(actions, id);
        const std::shared_ptr<Entity>* before = now.tryGet(id);
        if (before && (*before)->container) {
            Entity& old = **before;
            EntityContainer* container = EntityContainer::of(old.container);
            container->resetTransform();
            container->resetAnim(false);
            // Both ticks may share one entity object. Its links are right already then, and
            // clearing old.container would take the object away from the entity that goes on using
            // it.
            if (&old != entity.get()) {
                container->entity = entity.get();
                entity->container = container;
                old.container = nullptr;
            }
            if (!action) {
                container->updateVisuals();
            } else {
                container->playAction(*action, true, false);
                result = std::max(result, container->animTimeSet);
            }
            continue;
        }
        auto* playerEntity = dynamic_cast<PlayerEntity*>(entity.get());
        // Only player entities get an object on this path; others are passed over, even with an
        // action.
        if (!playerEntity) continue;
        if (!entity->container) assignEntityContainer(*playerEntity, false);
        EntityContainer* container = EntityContainer::of(entity->container);
        if (!action || !container) continue;
        // The object was set up from the entity's state in the next tick, which is where the
        // action ends, so a unit is first put at the action's start.
        if (auto* unit = dynamic_cast<UnitContainer*>(container))
            unit->overridePosRot((*action)->p, (*action)->getStartRotation());
        container->playAction(*action, false, false);
        result = std::max(result, container->animTimeSet);
    }

    // Passing actors: shown anonymous, destroyed after their action, not waited for.
    for (const auto& [id, action] : actions) {
        // An id in neither tick belongs to someone seen only during the movement between them.
        if (next.contains(id) || now.contains(id)) continue;
        std::shared_ptr<PlayerEntity> stranger = PlayerEntity::createAnonymousEntity(
            action->t, action->l, action->p, action->getEndRotation().eulerAngles().y);
        assignEntityContainer(*stranger, true);
        if (!stranger->container) continue;
        // The container points to this entity without owning it, and no tick holds it, so the list
        // keeps it alive beyond this loop pass; reset lets it go.
        passingActors.push_back(stranger);
        EntityContainer::of(stranger->container)->playAction(action, false, true);
    }

    // Without a claim list for the tick the borders on the map stay as they are.
    if (nt < nextRound.claimedbyticks.size()) rebuildCityBorders(nextRound.claimedbyticks[nt]);
    // Advanced last, since the whole step above works from the old position.
    currentRound = static_cast<int32_t>(nr);
    currentTick = static_cast<int32_t>(nt);
    return result;
}

// Puts a border piece on each side of a claimed hex whose neighbour is unclaimed or has another
// owner. Where two owners meet, both hexes place a piece, one for each owner's side.
void CampaignFightManager::rebuildCityBorders(const ActivityRound::ClaimTick& claimedTiles) {
    engine::GameObject* parent = view.cityBorderParent;
    if (!parent) return;
    // The old pieces go even if no new ones can be made, so outdated borders do not remain.
    Utils::clearChildren(parent, 0);
    if (!G::S || !G::S->prefabStorage) return;
    const PrefabStorage& prefabs = *G::S->prefabStorage;
    const int64_t me = PlayerManager::myPlayerId();
    engine::Engine& eng = parent->engine();
    // One turn per hex side, the same for every hex.
    static const std::array<engine::Quaternion, 6> sideTurns = [] {
        std::array<engine::Quaternion, 6> turns;
        for (int32_t d = 0; d < 6; ++d)
            turns[static_cast<size_t>(d)] = engine::Quaternion::euler(BORDER_PITCH, Utils::rotIndexToEulerY(d), 0.f);
        return turns;
    }();
    // The pieces' poses in the parent's space, its turn taken out once for the whole rebuild.
    const engine::Transform& frame = parent->transform();
    const engine::Quaternion unturn = frame.rotation().inverse();
    std::array<engine::Quaternion, 6> localTurns;
    // The parent's turn is applied on top of the local one, so it is removed here: under a parent
    // turned 30 degrees about y, a side at 90 degrees gets 60.
    for (size_t d = 0; d < localTurns.size(); ++d) localTurns[d] = unturn * sideTurns[d];
    // The owners on a dense grid over the claimed area: six neighbour reads per hex stay array reads.
    Int2D low{INT32_MAX, INT32_MAX}, high{INT32_MIN, INT32_MIN};
    // The start values lie at the opposite ends of the range, so the first hex replaces them all.
    for (const auto& [hex, owner] : claimedTiles) {
        low = {std::min(low.x, hex.x), std::min(low.y, hex.y)};
        high = {std::max(high.x, hex.x), std::max(high.y, hex.y)};
    }
    // The span plus one, and a free column at each edge for neighbours: x from 4 to 6 gives width
    // 5 for columns 3 to 7. The sums are 64 bits wide against overflow. An empty map needs the
    // explicit 0, as its start values would give two negative sizes with a huge positive product.
    const int64_t width = claimedTiles.size() ? int64_t{high.x} - low.x + 3 : 0;
    const int64_t height = claimedTiles.size() ? int64_t{high.y} - low.y + 3 : 0;
    std::vector<std::optional<int64_t>> grid(static_cast<size_t>(width * height));
    // Null means outside the grid, an empty optional means inside but unclaimed. The shift by 1
    // makes room for the edge: with low.x 4, hex column 4 lies in grid column 1.
    const auto cell = [&](Int2D h) -> std::optional<int64_t>* {
        const int64_t x = int64_t{h.x} - low.x + 1, y = int64_t{h.y} - low.y + 1;
        if (x < 0 || y < 0 || x >= width || y >= height) return nullptr;
        return &grid[static_cast<size_t>(x + width * y)];
    };
    // All owners are entered before the first comparison, because a hex also looks at neighbours
    // that come later in the map. The cell cannot be null here, as the bounds come from these same
    // hexes.
    for (const auto& [hex, owner] : claimedTiles) *cell(hex) = owner;
    for (const auto& [hex, owner] : claimedTiles) {
        // Only a hex with a side against another owner needs its piece and its place.
        const std::string* piece = nullptr;
        std::optional<engine::Vector3> at;  // in the parent's space
        // In axial coordinates the six neighbour offsets are the same for every hex, while in
        // row-offset coordinates they differ between even and odd rows.
        const Int2D axial = Utils::oddr_to_axial(hex);
        for (size_t d = 0; d < Utils::adjacentOffsetsAxial.size(); ++d) {
            const Int2D neighbour = Utils::axial_to_oddr(axial + Utils::adjacentOffsetsAxial[d]);
            const std::optional<int64_t>* neighbourOwner = cell(neighbour);
            // An empty optional never equals an owner, so a side facing unclaimed land gets its
            // border too.
            if (neighbourOwner && *neighbourOwner == owner) continue;
            if (!piece) {
                const bool mountain = view.getTileOrDefault(hex).t == HexTerrain::MOUNTAIN;
                const bool mine = owner == me;
                piece = mountain ? (mine ? &prefabs.cityBorderMineDecal : &prefabs.cityBorderEnemyDecal)
                                 : (mine ? &prefabs.cityBorderMine : &prefabs.cityBorderEnemy);
                at = frame.inverseTransformPoint(Utils::coordToVec(hex, BORDER_HEIGHT));
            }
            engine::GameObject* border = eng.instantiate(*piece, parent);
            if (!border) continue;
            border->transform().localPosition = *at;
            // The same d picks the neighbour and the turn, so adjacentOffsetsAxial and
            // rotIndexToEulerY must number the sides in the same order.
            border->transform().localRotation = localTurns[d];
        }
    }
}
