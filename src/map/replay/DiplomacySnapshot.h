#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "core/geometry/Int2D.h"
#include "core/types/WorldEnums.h"
#include "engine/Event.h"

// The diplomacy the chunk worker needs when it writes a loaded round's full vision: each player's
// status as seen by me and the round in which they joined their alliance, my own join round, whether I
// am choosing a spawn point, and my capital. One immutable snapshot, replaced whole by the main thread
// after each change of players or alliances, so the worker never reads the live player records.
class DiplomacySnapshot {
public:
    struct PlayerInfo {
        DiplomacyStatus status = DiplomacyStatus::ENEMY;
        int32_t clanJoinedInGlobalRound = 0;
    };

    // Players not listed (pirates included) are enemies.
    DiplomacyStatus statusOf(int64_t owner) const;
    // 0 for a player not listed.
    int32_t clanJoinedRoundOf(int64_t owner) const;

    std::unordered_map<int64_t, PlayerInfo> players;
    int32_t myClanJoinedInGlobalRound = 0;
    bool selectingSpawnPoint = false;
    Int2D capitalPosition;

    // Main thread. The loaded world's players and alliances as they are now; empty without a world.
    static std::shared_ptr<const DiplomacySnapshot> capture();
    // Main thread. Replaces the published snapshot.
    static void publish(std::shared_ptr<const DiplomacySnapshot> snapshot);
    // Any thread. The snapshot published last; an empty one before the first.
    static std::shared_ptr<const DiplomacySnapshot> current();

    // Main thread. While it lives, the snapshot is captured again after every change of a player or an
    // alliance; it captures once when made.
    class Follower {
    public:
        Follower();

    private:
        engine::Event<int64_t>::Subscription playerUpdated;
        engine::Event<const std::string&>::Subscription clanUpdated;
        engine::Event<>::Subscription myClanUpdated;
    };
};
