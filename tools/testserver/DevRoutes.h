#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "testserver/TestServer.h"

namespace testserver {

class ActionRoutes;
class WorldStateRoutes;

// The world server's loot route and its development routes, on the record of ActionRoutes and the
// generated world of WorldStateRoutes:
//   "collectPirateLoot"  GET -> 200, empty: the caller's first looted pirate base leaves
//                        "lootedPirateBases" and its configured chests ("piratebaseconfigs"[index]
//                        "chestLootAmountsPerChestTier") are added to the record's chests; 429 when
//                        the caller is not the record's player, has no looted base or the base index is
//                        not configured
//   "setUnit"            {"Item1": "x-y", "Item2": unit type 0-18, "Item3": level >= 0, "Item4": enemy}
//                        -> 200, empty; the placement is kept (placedUnits)
//   "runde"              GET -> 200, empty; the generated world computes its next round
// The two development routes answer 403 to every caller who is not marked as a developer (and 401
// without a valid token). A body of the wrong shape answers 400. Everything may be called from any
// thread while the server runs.
class DevRoutes {
public:
    static constexpr int FORBIDDEN = 403;

    struct PlacedUnit {
        int32_t x = 0;
        int32_t y = 0;
        int32_t type = 0;
        int32_t level = 0;
        bool enemy = false;
        bool operator==(const PlacedUnit&) const = default;
    };

    // caller: the player id of a request's valid bearer token, else none.
    DevRoutes(ActionRoutes& actions, WorldStateRoutes& world, nlohmann::json configDocument,
              std::function<std::optional<int64_t>(const RecordedRequest&)> caller);

    void install(TestServer& server) const;

    // Development rights for that player.
    void addDeveloper(int64_t playerId);
    std::vector<PlacedUnit> placedUnits() const;

private:
    struct State;
    std::shared_ptr<State> state;
};

}  // namespace testserver
