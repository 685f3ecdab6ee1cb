#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Event.h"
#include "world/model/Clan.h"
#include "world/model/LocalMe.h"
#include "world/model/Player.h"

// The static facade over the loaded world's players and alliances (LoadedWorld's state): lookups,
// my own record, diplomacy between players, my points, and the refetch of single players and alliances
// during play with change events for the screens. Main thread only.
class PlayerManager {
public:
    // The perspective id that stands for me in getUserStatus.
    static constexpr int64_t ME = -10;

    // The loaded player, or a dummy of the id when unknown; never null.
    static std::shared_ptr<Player> tryGetPlayer(int64_t id);
    // My record; std::runtime_error when it is missing from the loaded players or is not a LocalMe.
    static LocalMe& getMyself();
    // My record; null while no world is loaded, or when it is missing or is not a LocalMe.
    static LocalMe* findMyself();
    // The loaded alliance of my tag; null without alliance or when that tag is not loaded.
    static std::shared_ptr<Clan> getMyClan();
    // The loaded alliance; null for no tag or an unknown one.
    static std::shared_ptr<Clan> tryGetClan(const std::optional<std::string>& tag);
    static std::vector<std::shared_ptr<Clan>> getAllClans();
    // The loaded players that are alive (pointsFromLastRound not -1) and not the pirates (id -1).
    static std::vector<std::shared_ptr<Player>> getAllAliveHumanPlayers();
    // Without alliance just my record; else the alliance's leader followed by its members in list order.
    static std::vector<std::shared_ptr<Player>> getAlliesAndMyself();
    // userId as seen from perspectiveId (ME = me): MINE for the same player; otherwise ALLY when the
    // perspective player's alliance has userId as leader or member, else ENEMY. Never NEUTRAL.
    static DiplomacyStatus getUserStatus(int64_t userId, int64_t perspectiveId);

    // My rank_points = my cities' points plus the points of every research level I hold; then the
    // HUD's point display is refreshed (while the in-game scene exists).
    static void recalcMyPoints();
    // The levels of that city's buildings go into my statistic's highest reached levels.
    static void updateBuildingStatistics(int64_t cityId);

    static void refetchMyself();
    // Asks the world server for the record again ("getPlayer" {"Item1": id}, retried while there is no
    // answer) through the in-game registry; an expected answer goes to setPlayer, any other changes
    // nothing. Nothing happens outside the in-game scene.
    static void reFetchPlayer(int64_t id);
    // Replaces (or adds) the record under its playerId, then raises playerUpdatedEvent.
    static void setPlayer(std::shared_ptr<Player> record);
    // "getClan" {"Item1": tag}: an answer object with "tag" is the new record, anything else means the
    // alliance is gone; then setClan.
    static void reFetchClan(const std::string& tag);
    // Moves the members of the old and the new record, replaces the alliance, raises clanUpdatedEvent
    // and, when it was or is mine, myClanUpdatedEvent and a refetch of my old or new allies.
    static void setClan(const std::string& tag, std::shared_ptr<Clan> record);

    // My player id (GlobalMeManager).
    static int64_t myPlayerId();

    static inline engine::Event<int64_t> playerUpdatedEvent;
    static inline engine::Event<const std::string&> clanUpdatedEvent;
    static inline engine::Event<> myClanUpdatedEvent;
};
