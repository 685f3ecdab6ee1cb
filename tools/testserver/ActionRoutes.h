#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "testserver/PlayerRoutes.h"
#include "testserver/TestServer.h"

namespace testserver {

class ClanTable;

// The world server's player-action routes for one player, answered from that player's own record
// (the "YOU" record as the world load serves it) and the world's configuration document. Every route
// checks what it receives against the record before it changes it, and refuses with 429 when the
// action is not possible: a city that is not the player's, costs the storages cannot pay, a full
// queue, a level that does not follow, an item, flag or explorer the player does not have, a flag
// still in its cooldown. A body of the wrong shape answers 400.
//
//   "upgradeBuilding"            ("x-y" city, type, level)  -> building answer
//   "finishBuilding"             ("x-y" city, type, level)  -> building answer (gems)
//   "cancelBuildingUpgrade"      ("x-y" city, type, level)  -> building answer (the last entry, refunded)
//   "cancelAllBuildingUpgrades"  {"Item1": "x-y" city}      -> building answer
//   "claimFieldtoCity"           ("x-y" city, "x-y" hex, "x-y" owned neighbour) -> 200, empty
//   "research", "finishResearch " (research id, level)      -> research answer
//   "v1/equipItem", "v1/unequipItem" (series, level); "v1/upgradeItem" (series, level, use equipped);
//   "v1/exchangeCraftingresource" (exchange id, amount); "v1/disassembleItem" (series, level, count)
//                                                           -> crafting answer
//   "setFlag" ("x-y" city, type, level), "removeFlag" {"Item1": "x-y" city} -> flag answer
//   "craftFlag"                  (type, target level)       -> 200, empty
//   "claimPassLevel"             {"Item1": level or -1}     -> the whole record, without its type tag
//   "openFlagPack"               {"Item1": flag pack id}    -> {"loot": 3 x (flag type, tier)}: the
//                                                              pack's gems leave DIAMOND, each flag's
//                                                              tier drawn by "levelprobability" and its
//                                                              type evenly, from a fixed seed, and
//                                                              owned; an unknown pack or too few gems
//                                                              refuse
//   "sendTuppes" ("x-y" ruin, explorer id), "collectTuppes" {"Item1": explorer id} -> explorer answer
//   "trainUnit" ("x-y" city, type, tier, research id), "cancelTrainUnit" ("x-y" city, building type)
//                                                           -> train answer (a cancel answers the
//                                                              training place (0, 0, 0))
//   "changeCityName"             ("x-y" city, name)         -> 200, empty; the name trimmed, of 3 to 20
//                                                              characters, without two blanks in a row
//   "craftCrowns"                ("x-y" city, count >= 1)   -> global and local economy answer: the
//                                                              city's storages pay count x the "crowns"
//                                                              costs, CROWN grows by count
//   "craftCrownsMulti"           [{"Item1": "x-y" city, "Item2": count >= 0}, ...] -> {"updateTimestamp",
//                                                              "newGlobalResourceStorages",
//                                                              "newLocalResourceStoragesPerCity": [(city
//                                                              id, storages)]} for the body's cities:
//                                                              each city pays its count as above, CROWN
//                                                              grows by their sum; one city that is not
//                                                              the player's or cannot pay refuses all
//   "setUnitCommand"             the order's JSON form      -> with an UPGRADE new or replaced:
//                                                              {"Item1": {"Item1": ms, "Item2": global
//                                                              storages}}; else 200, empty. Refused: a
//                                                              unit not the player's or not on
//                                                              startpoint, a MOVE path not chained hex
//                                                              by hex from startpoint, a RANGEATTACK
//                                                              beyond the attack range, an UPGRADE at
//                                                              the last level or beyond the storages
//                                                              (next level's costs x "unitUpgradeFactor")
//   "claimQuest"                 (quest id, stage)          -> global and local economy answer of the
//                                                              capital with "queststages": the stage
//                                                              must be the next one, exist and have its
//                                                              dependencies claimed, and a statistic or
//                                                              building quest must reach its threshold
//                                                              on the record; rewards are added, the
//                                                              capital's WOOD and STONE at most its
//                                                              STORAGE capacity
//   "deleteUnitCommand"          {"Item1": "x-y" unit hex, "Item2": unit id} -> as above for a removed
//                                                              UPGRADE. A replaced or removed UPGRADE is
//                                                              refunded; orders stay on the record's
//                                                              "units", so the next world load has them.
// "getPlayer" and "getClan" are served too: "getPlayer" of the player's id answers the record as it
// stands after every change (404 for any other id), "getClan" null for every tag (PlayerRoutes). The
// record goes out (by "getPlayer", "claimPassLevel" and record()) with "clan" and "invitations" as the
// world's alliance table has them at that moment, once one is set (showAlliancesOf). Queue entries whose end has passed are finished by the clock
// before each request. Storages do not grow on this server: they change only by the actions. Build
// and research durations are the configured ones, without speed bonuses. Everything may be called
// from any thread while the server runs.
class ActionRoutes {
public:
    struct Settings {
        std::function<int64_t()> clock;  // Unix ms; empty: the system clock
        bool premium = false;            // the longer queues
        bool paidPass = false;           // claims set the paid track too
        int32_t currentRound = 1;        // the round a training starts in
    };

    static constexpr int REFUSED = 429;

    // record: the player's own record (with "playerId"); configDocument: the world configuration.
    ActionRoutes(nlohmann::json record, nlohmann::json configDocument, Settings settings);
    ActionRoutes(nlohmann::json record, nlohmann::json configDocument)
        : ActionRoutes(std::move(record), std::move(configDocument), Settings{}) {}

    // Serves the routes on `server` for as long as it runs (the state stays shared with it).
    void install(TestServer& server) const;

    // The record as it stands now (a copy, as it goes out), and a replacement of it (with "playerId").
    nlohmann::json record() const;
    void setRecord(nlohmann::json record);
    // Reads and writes the record in one step that no route comes between: `change` gets a copy,
    // which replaces the record when it answers true. It must not call these routes' methods.
    bool changeRecord(const std::function<bool(nlohmann::json& record)>& change);
    void setSettings(Settings settings);
    // Where the record's alliance and invitations come from when it goes out; null: the record's
    // own fields. The table must outlive the routes.
    void showAlliancesOf(const ClanTable* clans);

private:
    struct State;
    std::shared_ptr<State> state;
};

}  // namespace testserver
