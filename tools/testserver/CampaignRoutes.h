#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "testserver/TestServer.h"

namespace testserver {

class AccountRoutes;

// The campaign server's level routes, answered from fixture files:
//   "getConfigFile"          GET, the campaign document: the world fixture's rules with the five
//                            levels of worldconfig/campaign/campaignlevels.json as "campaignLevels"
//   "v1/startCampaignLevel"  {"Item1": level id} -> {"Item1": level details, "Item2": start round},
//                            the file worldconfig/campaign/level<id>.json with every entity owner 0
//                            replaced by the caller's player id; 400 for another body, 429 for an
//                            unknown level or one the caller's stars do not unlock
//   "v1/spawnCampaignUnits"  [{"Item1": "x-y", "Item2": unit type}, ...] -> round
//   "roundCampaignLevel"     [unit command, ...] -> round
// The last two are played by the caller's CampaignSim of the level it last started (429 without one),
// or by a round simulation given in the settings or by setSimulateRound instead. A WON round is
// completed by applyWonRound before it is sent: the loot of the stars above the caller's earlier
// ones, the chests opened for it, and (with the account routes held) the raised progress and the
// gems on the caller's account record. Every route answers 401 without a valid bearer token. Any
// thread while the server runs.
class CampaignRoutes {
public:
    // The owner id the level files give the player's own entities.
    static constexpr int64_t PLAYER_PLACEHOLDER = 0;
    static constexpr int32_t LEVEL_COUNT = 5;
    // Flags in each opened chest: the flag places of the client's chest window, as in "openFlagPack".
    static constexpr int32_t FLAGS_PER_CHEST = 3;

    // What the round routes hand to the simulation: the caller, the level it last started (-1: none)
    // and the posted JSON body (already checked to be an array).
    struct RoundRequest {
        int64_t playerId = 0;
        int32_t levelId = -1;
        std::string route;
        nlohmann::json body;
    };
    struct Settings {
        std::function<std::optional<int64_t>(std::string_view token)> verifyToken;
        // The caller's stars per level (the account's "campaignProgress"); none: no stars yet.
        std::function<std::vector<int32_t>(int64_t playerId)> stars;
        // The round of a placement or of sent orders: a status and a body (a round record on 200); empty:
        // the level's own simulation plays it.
        std::function<Reply(const RoundRequest&)> simulateRound;
    };

    explicit CampaignRoutes(Settings settings);
    // The campaign server of these accounts: tokens and stars come from them when the settings leave
    // those out, and a won round is credited on the caller's account record.
    CampaignRoutes(AccountRoutes& accounts, Settings settings);
    void install(TestServer& server) const;
    // Replaces the round simulation (tests script rounds with it).
    void setSimulateRound(std::function<Reply(const RoundRequest&)> simulateRound);

    // Completes a WON round answer of the level for a caller whose earlier stars are given:
    // "earnedLoot" = the level's lootPerStar entries from the earlier stars up to "earnedStars" (null
    // when none), "openedFlagPacks" = FLAGS_PER_CHEST flags for each chest of that loot (null when
    // none). Returns the gems of that loot. Any other answer is left as it is and yields 0.
    static int32_t applyWonRound(nlohmann::json& answer, const nlohmann::json& level, int32_t earlierStars,
                                 size_t flagTypes);

    static nlohmann::json campaignDocument();
    // The fixture of one level, owners as in the file; none for an id without a file.
    static std::optional<nlohmann::json> levelFile(int32_t levelId);
    // Level 0 always; another when the level before has a star and the stars add up to its
    // minTotalStars.
    static bool isUnlocked(const nlohmann::json& levels, const std::vector<int32_t>& stars, int32_t levelId);

private:
    struct State;
    std::shared_ptr<State> state;
};

}  // namespace testserver
