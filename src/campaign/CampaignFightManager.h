#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "campaign/CampaignView.h"
#include "core/geometry/Int2D.h"
#include "core/geometry/MyHashMap.h"
#include "engine/Routine.h"
#include "engine/math/Vector3.h"
#include "map/replay/ActivityRound.h"
#include "world/model/Entity.h"
#include "world/model/Player.h"

class Entity;
class PlayerEntity;

// Replays the rounds of a campaign level on the campaign view: keeps every round of the level, plays
// the newest one tick after tick with the entities' scene objects, redraws the ownership borders at
// every tick, keeps the player's own units with their planned orders for the next round, flies the
// camera over the level's targets before the first round and at the end of a replay opens placement,
// the fight panel or the outcome. A plain object owned by the view; its timed steps run on the view.
// Main thread.
class CampaignFightManager {
public:
    explicit CampaignFightManager(CampaignView& view);

    // Back to idle: no rounds, no units, no running replay.
    void reset();
    // Takes a new round and starts its replay.
    void addNewActivityRound(const CampaignView::CampaignRound& newRound);
    // A scene object from the pool under the view's entity parent, linked both ways.
    void assignEntityContainer(PlayerEntity& entity, bool anonymous);
    // Advances one tick; the seconds its animations take.
    float animateToNextTick();
    void rebuildCityBorders(const ActivityRound::ClaimTick& claimedTiles);

    bool isInAnimation() const { return replaying; }
    int32_t getRoundCount() const { return static_cast<int32_t>(fightRounds.size()); }

    // On the last tick of the newest round; none while a replay runs, before any round, or (for the
    // list) when nothing of the kind stands on the hex. The list is in hierarchy order.
    template <class T>
    std::optional<std::vector<T*>> getAllEntitiesAt(Int2D hex) const {
        const ActivityRound::EntityTick* tick = newestTick();
        if (!tick || replaying) return std::nullopt;
        std::vector<T*> out;
        for (const auto& [id, entity] : *tick)
            if (entity->p == hex)
                if (auto* t = dynamic_cast<T*>(entity.get())) out.push_back(t);
        if (out.empty()) return std::nullopt;
        std::stable_sort(out.begin(), out.end(), [](const T* a, const T* b) {
            return Entity::EntityHierarchyComparer{}.compare(a, b) < 0;
        });
        return out;
    }
    // Null when absent; an entity of another kind is our own mistake and throws std::bad_cast.
    template <class T>
    T* getById(int64_t id) const {
        const ActivityRound::EntityTick* tick = newestTick();
        const std::shared_ptr<Entity>* entity = tick ? tick->tryGet(id) : nullptr;
        if (!entity) return nullptr;
        return &dynamic_cast<T&>(**entity);
    }

    // The points of the opening tour: each target group's mean world position (ids missing from the
    // round left out and reported, groups without a found id skipped), then the spawn area's mean, or
    // without spawn places my units' mean (none without my units either).
    struct TourTargets {
        std::vector<engine::Vector3> groups;
        std::optional<engine::Vector3> last;
    };
    TourTargets tourTargets(const CampaignView::CampaignRound& firstRound) const;

    MyHashMap<int64_t, Player::RealtimeUnit> realtimeUnits;
    std::vector<std::shared_ptr<ActivityRound>> fightRounds;
    engine::Routine tickMovieDirigent;  // the step now waited for, while a replay runs
    int32_t currentRound = 0;
    int32_t currentTick = 0;

    // The tour's waits (s) and zooms.
    static constexpr float TOUR_FIRST_WAIT = 2.f, TOUR_SECOND_WAIT = 1.f, TOUR_STEP_WAIT = 1.f;
    static constexpr float TOUR_START_ZOOM = 0.5f, TOUR_LAST_ZOOM = 0.f;

private:
    struct Replay {
        bool firstRound = false;
        CampaignView::CampaignRound round;     // the round replayed
        std::vector<engine::Vector3> targets;  // the tour's camera targets after the first jump
        size_t nextTarget = 0;
    };
    const ActivityRound::EntityTick* newestTick() const;
    void addUnit(const PlayerEntity& entity, const CampaignView::CampaignRound& round);
    // One step of the replay sequence, then the wait before the next.
    void runTour(std::shared_ptr<Replay> replay);
    void tourStep(std::shared_ptr<Replay> replay);
    void runTicks(std::shared_ptr<Replay> replay);
    void finishReplay(const Replay& replay);
    void wait(float seconds, std::function<void()> next);

    CampaignView& view;
    bool replaying = false;
    uint64_t replayId = 0;  // a step of an older replay does nothing
    // Anonymous entities of passing actors: kept alive until their action has destroyed their object.
    std::vector<std::shared_ptr<Entity>> passingActors;
};
