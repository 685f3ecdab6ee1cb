/*
 * Copies the loaded world's diplomacy into an immutable snapshot and swaps it in atomically for
 * readers on other threads. The Follower subscribes to player and clan events, and each event
 * leads to a full capture followed by a publish. Readers take current() once and work on that
 * copy; a later publish does not change what they hold.
 */
#include "map/replay/DiplomacySnapshot.h"

#include <atomic>

#include "world/model/LoadedWorld.h"
#include "world/model/LocalMe.h"
#include "world/model/PlayerManager.h"

namespace {

// Read on the chunk worker, replaced on the main thread: the atomic shared pointer functions of the
// standard library publish the whole snapshot with its pointer.
std::shared_ptr<const DiplomacySnapshot>& published() {
    // Starts with an empty snapshot, and publish replaces null by one, so current() does not
    // return null.
    static std::shared_ptr<const DiplomacySnapshot> snapshot = std::make_shared<const DiplomacySnapshot>();
    return snapshot;
}

}  // namespace

DiplomacyStatus DiplomacySnapshot::statusOf(int64_t owner) const {
    auto it = players.find(owner);
    return it == players.end() ? DiplomacyStatus::ENEMY : it->second.status;
}

int32_t DiplomacySnapshot::clanJoinedRoundOf(int64_t owner) const {
    auto it = players.find(owner);
    return it == players.end() ? 0 : it->second.clanJoinedInGlobalRound;
}

std::shared_ptr<const DiplomacySnapshot> DiplomacySnapshot::capture() {
    // Filled while this function alone holds it; the caller gets it as const.
    auto out = std::make_shared<DiplomacySnapshot>();
    auto* state = LoadedWorld::state();
    if (!state) return out;
    const int64_t me = PlayerManager::myPlayerId();
    const auto mine = PlayerManager::tryGetPlayer(me);
    for (const auto& [id, player] : state->players) {
        if (!player) continue;
        PlayerInfo info;
        // The status seen from a missing own record would dereference nothing: all others are enemies.
        info.status = id == me ? DiplomacyStatus::MINE
                      : mine   ? PlayerManager::getUserStatus(id, PlayerManager::ME)
                               : DiplomacyStatus::ENEMY;
        info.clanJoinedInGlobalRound = player->clan_joined_in_global_round;
        out->players.emplace(id, info);
    }
    if (mine) {
        out->myClanJoinedInGlobalRound = mine->clan_joined_in_global_round;
        // The capital is known for a record of type LocalMe; otherwise the position keeps its
        // default.
        if (auto* local = dynamic_cast<const LocalMe*>(mine.get()))
            out->capitalPosition = local->capitalPosition;
    }
    out->selectingSpawnPoint = state->playerState == RemotePlayerState::SELECTINGSPAWNPOINT;
    return out;
}

void DiplomacySnapshot::publish(std::shared_ptr<const DiplomacySnapshot> snapshot) {
    if (!snapshot) snapshot = std::make_shared<const DiplomacySnapshot>();
    // The release store pairs with the acquire load in current(), so a reader that sees the new
    // pointer also sees the finished player map.
    std::atomic_store_explicit(&published(), std::move(snapshot), std::memory_order_release);
}

std::shared_ptr<const DiplomacySnapshot> DiplomacySnapshot::current() {
    return std::atomic_load_explicit(&published(), std::memory_order_acquire);
}

DiplomacySnapshot::Follower::Follower() {
    auto refresh = [] { publish(capture()); };
    playerUpdated = PlayerManager::playerUpdatedEvent.subscribe([refresh](int64_t) { refresh(); });
    clanUpdated = PlayerManager::clanUpdatedEvent.subscribe([refresh](const std::string&) { refresh(); });
    myClanUpdated = PlayerManager::myClanUpdatedEvent.subscribe(refresh);
    // Publishes at once, so that readers need not wait for the first event.
    refresh();
}
