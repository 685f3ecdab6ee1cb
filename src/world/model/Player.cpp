/*
 * Builds player records from JSON and ranks living players. PlayerSerializerSettings::read asks
 * the name binder for an empty record of the class the tag names, then the virtual readFields
 * fills it; readList and tryRead both go through read. Bad input travels as an exception, which
 * tryRead alone turns into null and a message. CompareTo supplies the order by which
 * getRankPlace_EXPENSIVE sorts.
 */
#include "world/model/Player.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "world/model/LocalMe.h"
#include "world/model/ModelJson.h"
#include "world/model/PlayerManager.h"

namespace {

// A string comparison may return a number of any size; cut down to -1, 0 or 1, it cannot outweigh
// the factor 10 on the points in CompareTo.
int32_t sign(int v) {
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// {"Item1": unit id, "Item2": "x-y", "Item3": order or null, "Item4": unit type} per unit.
Player::Units readUnits(const nlohmann::json& j, const jsonread::Path& p) {
    const auto& list = jsonread::requireArray(j, p);
    Player::Units units;
    size_t n = 0;
    for (const auto& e : list) {
        jsonread::Path at{&p, nullptr, n++};
        const auto& obj = jsonread::requireObject(e, at);
        int64_t id = 0;
        // Required because the id is the key in the map. A missing Item2 or Item4 keeps the
        // default position or SETTLER, and a missing or null Item3 means a unit without a command.
        jsonread::required(obj, "Item1", id, at);
        Int2D position;
        modeljson::hex(obj, "Item2", position, at);
        std::shared_ptr<UnitCommand> command;
        if (auto it = obj.find("Item3"); it != obj.end() && !it->is_null()) {
            command =
                std::make_shared<UnitCommand>(UnitCommand::fromJson(*it, jsonread::Path{&at, "Item3", 0}));
        }
        PlayerEntityType type = PlayerEntityType::SETTLER;
        modeljson::enumField(obj, "Item4", type, static_cast<int32_t>(PlayerEntityType::NONE),
                             static_cast<int32_t>(PlayerEntityType::PIRATEBASELAND), at);
        // A refused insert means the id is already in the map, so a repeated unit fails the whole
        // record instead of replacing the first one.
        if (!units.insert(id, Player::RealtimeUnit(id, position, std::move(command), type))) {
            jsonread::fail(at, "unit id " + std::to_string(id) + " twice");
        }
    }
    return units;
}

}  // namespace

const PlayerSerializerSettings Player::playerJsonSerializerSettings{};

int32_t Player::CompareTo(const Player& other) const {
    const int32_t byName = sign(username.compare(other.username));
    const int32_t byPoints = pointsFromLastRound < other.pointsFromLastRound
                                 ? -1
                                 : (pointsFromLastRound > other.pointsFromLastRound ? 1 : 0);
    // More points sort first, and the name settles ties. "a" with 5 points against "b" with 9
    // gives -1 - 10 * -1 = 9, so "a" comes later; with equal points it gives -1 and "a" comes
    // first.
    return byName - 10 * byPoints;
}

// Gives a place counted from 0, or -1 when this player is not in the list of living human players.
// The list is fetched and sorted anew on each call, so avoid calling this once per player in a
// loop.
int32_t Player::getRankPlace_EXPENSIVE() const {
    auto alive = PlayerManager::getAllAliveHumanPlayers();
    std::stable_sort(alive.begin(), alive.end(),
                     [](const auto& a, const auto& b) { return a->CompareTo(*b) < 0; });
    for (size_t k = 0; k < alive.size(); ++k) {
        if (alive[k]->playerId == playerId) return static_cast<int32_t>(k);
    }
    return -1;
}

std::shared_ptr<Player> Player::getDummy(int64_t playerId) {
    auto dummy = std::make_shared<Player>();
    dummy->playerId = playerId;
    dummy->username = "UnknownPlayer";
    dummy->pointsFromLastRound = 0;
    return dummy;
}

void Player::readFields(const nlohmann::json& obj, const jsonread::Path& p) {
    // Null is treated as missing, so the units already held stay. A list replaces them as a whole,
    // and only after every unit in it has been read.
    if (auto it = obj.find("units"); it != obj.end() && !it->is_null()) {
        units = readUnits(*it, jsonread::Path{&p, "units", 0});
    }
    jsonread::field(obj, "playerId", playerId, p);
    jsonread::field(obj, "username", username, p);
    jsonread::field(obj, "civ", civ, p);
    jsonread::field(obj, "profilepic", profilepic, p);
    jsonread::field(obj, "playerRanks", playerRanks, p);
    jsonread::field(obj, "clanRanks", clanRanks, p);
    jsonread::field(obj, "isAiControlled", isAiControlled, p);
    jsonread::field(obj, "lastLogin", lastLogin, p);
    jsonread::field(obj, "clan", clan, p);
    jsonread::field(obj, "clan_joined_in_global_round", clan_joined_in_global_round, p);
    jsonread::field(obj, "pointsFromLastRound", pointsFromLastRound, p);
    jsonread::field(obj, "equippedItems", equippedItems, p);
    jsonread::field(obj, "happiness", happiness, p);
    jsonread::field(obj, "invitations", invitations, p);
}

// A name other than "YOU", the empty one included, gives a plain Player, so an unknown tag is not
// an error.
std::shared_ptr<Player> PlayerSerializationNameBinder::BindToType(std::string_view,
                                                                  std::string_view typeName) {
    if (typeName == "YOU") return std::make_shared<LocalMe>();
    return std::make_shared<Player>();
}

std::optional<std::string> PlayerSerializationNameBinder::BindToName(const Player& record) {
    // typeid compares the exact class, so a class derived from LocalMe would get no tag.
    if (typeid(record) == typeid(LocalMe)) return std::string("YOU");
    return std::nullopt;
}

std::shared_ptr<Player> PlayerSerializerSettings::read(const nlohmann::json& j,
                                                       const jsonread::Path& p) const {
    const auto& obj = jsonread::requireObject(j, p);
    std::string tag;
    // The tag has to be known before the fields, as it decides whose readFields runs. Missing or
    // null leaves it empty; another value that is not a string fails.
    if (auto it = obj.find("$type"); it != obj.end() && !it->is_null()) {
        if (!it->is_string()) jsonread::fail(jsonread::Path{&p, "$type", 0}, "expected a type name");
        tag = it->get<std::string>();
    }
    auto record = PlayerSerializationNameBinder::BindToType("", tag);
    record->readFields(obj, p);
    return record;
}

std::vector<std::shared_ptr<Player>> PlayerSerializerSettings::readList(const nlohmann::json& j,
                                                                        const jsonread::Path& p) const {
    const auto& list = jsonread::requireArray(j, p);
    std::vector<std::shared_ptr<Player>> out;
    out.reserve(list.size());
    size_t n = 0;
    // One bad element throws out of the loop, so the caller gets the full list or none of it.
    for (const auto& e : list) out.push_back(read(e, jsonread::Path{&p, nullptr, n++}));
    return out;
}

std::shared_ptr<Player> PlayerSerializerSettings::tryRead(const nlohmann::json& j, std::string* error) const {
    // Catches every std::exception, not just ReadError. The caller may pass null for error when
    // the message is not wanted.
    try {
        return read(j, jsonread::Path{});
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return nullptr;
    }
}
