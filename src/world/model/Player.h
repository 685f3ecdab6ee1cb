#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/geometry/MyHashMap.h"
#include "core/types/WorldEnums.h"
#include "world/model/Atom.h"
#include "world/model/UnitCommand.h"

class PlayerSerializerSettings;

namespace jsonread {
struct Path;
}

// One player of the loaded world as every player sees it; the own record is a LocalMe. Records arrive
// with the world-state load and are replaced one by one by the refetches of PlayerManager.
class Player {
public:
    using DiplomacyStatus = ::DiplomacyStatus;
    using EquippedItems = std::vector<std::pair<int32_t, int32_t>>;  // (item series id, level)

    // One of the player's units as the player list carries it.
    class RealtimeUnit : public Atom {
    public:
        RealtimeUnit(int64_t id, Int2D position, std::shared_ptr<UnitCommand> command, PlayerEntityType type)
            : Atom(id, position), command(std::move(command)), t(type) {}

        // The unit's current order, or null. Shared with the order in flight and the drawn order, so
        // that an answer can tell whether the unit still holds the order it answers.
        std::shared_ptr<UnitCommand> command;
        PlayerEntityType t;
    };
    using Units = MyHashMap<int64_t, RealtimeUnit>;

    // The serializer settings of player records: the own record carries "$type" "YOU" (first in the
    // object), null values are left out. Made once; shared between threads.
    static const PlayerSerializerSettings playerJsonSerializerSettings;

    Player() = default;
    virtual ~Player() = default;

    // More pointsFromLastRound first; equal points by username in ordinal (byte) order: the ordinal
    // comparison of the names reduced to -1, 0 or 1, minus 10 times the comparison of the points.
    int32_t CompareTo(const Player& other) const;
    // 0-based place among the alive human players sorted by CompareTo, found by playerId; -1 when not
    // among them. Sorts the whole list on every call.
    int32_t getRankPlace_EXPENSIVE() const;

    // A stand-in for an unknown player: "UnknownPlayer", 0 points, no equipped items, no units, no
    // alliance, everything else at its default.
    static std::shared_ptr<Player> getDummy(int64_t playerId);

    // Reads the fields of a record (keys are the field names; "units" is the list of {"Item1": id,
    // "Item2": "x-y", "Item3": order or null, "Item4": type}, a unit id twice fails). Throws
    // jsonread::ReadError.
    virtual void readFields(const nlohmann::json& obj, const jsonread::Path& p);

    int64_t playerId = 0;  // -1 is the pirates' owner id
    std::string username;
    int32_t civ = 0;  // index of the civilisation in the configured list; -1 none chosen
    int32_t profilepic = 0;
    std::vector<int32_t> playerRanks;  // trophy counts, one per trophy kind
    std::vector<int32_t> clanRanks;
    bool isAiControlled = false;
    int64_t lastLogin = 0;            // Unix ms
    std::optional<std::string> clan;  // tag of the player's alliance; none without alliance
    int32_t clan_joined_in_global_round = 0;
    int32_t pointsFromLastRound = 0;  // -1 = not alive in this world
    EquippedItems equippedItems;
    int32_t happiness = 0;
    std::optional<Units> units;            // the player's units by id; none when the record carries no list
    std::vector<std::string> invitations;  // tags of the alliances that invited the player

protected:
    Player(const Player&) = default;
    Player& operator=(const Player&) = default;
};

// Serializer settings of player records. The player binder: "YOU" names LocalMe, any other name (or
// none) Player; LocalMe is written as "YOU", Player without a name.
class PlayerSerializationNameBinder {
public:
    static std::shared_ptr<Player> BindToType(std::string_view assemblyName, std::string_view typeName);
    static std::optional<std::string> BindToName(const Player& record);
};

class PlayerSerializerSettings {
public:
    // A record from a place declared as Player: a LocalMe when tagged "YOU". Throws jsonread::ReadError.
    std::shared_ptr<Player> read(const nlohmann::json& j, const jsonread::Path& p) const;
    // A JSON array of records, as "getAllPlayers" answers it.
    std::vector<std::shared_ptr<Player>> readList(const nlohmann::json& j, const jsonread::Path& p) const;
    // The same without throwing: null, with the reason in *error.
    std::shared_ptr<Player> tryRead(const nlohmann::json& j, std::string* error = nullptr) const;
};
