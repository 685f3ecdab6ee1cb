/*
 * Fills my player record from its JSON object, adding my private fields to those that
 * Player::readFields takes. The chest matrix and the cities are read before the base fields, the
 * rest after them. Values go into the members as they are read, so a ReadError midway leaves the
 * record partly filled and the caller has to drop it. Two helpers build the chest sums and the
 * city map and report bad input with the path of the element.
 */
#include "world/model/LocalMe.h"

#include <limits>

#include <nlohmann/json.hpp>

#include "world/model/ModelJson.h"

namespace {

// chests[k] = sum of chestmatrix[i][j][k] over every i and every j below the length of chestmatrix[0],
// k below the length of chestmatrix[0][0].
std::optional<std::vector<int32_t>> readChestMatrix(const nlohmann::json& j, const jsonread::Path& p) {
    if (j.is_null()) return std::nullopt;
    std::vector<std::vector<std::vector<int32_t>>> matrix;
    jsonread::read(j, matrix, p);
    // An empty matrix or an empty first block gives an empty list rather than none, and returning
    // here keeps the reads of matrix[0][0] below in bounds.
    if (matrix.empty() || matrix[0].empty()) return std::vector<int32_t>{};
    const size_t rows = matrix[0].size();
    const size_t tiers = matrix[0][0].size();
    // Sums are 64-bit so that cells which together exceed int32 are caught by the range check
    // below instead of wrapping.
    std::vector<int64_t> sums(tiers, 0);
    for (size_t i = 0; i < matrix.size(); ++i) {
        // The first block sets the dimensions: surplus rows and cells elsewhere are ignored, while
        // missing ones would be read out of bounds and so fail. For
        // [[[1,2],[3,4]],[[5,6],[7,8],[9,9]]], rows and tiers are both 2, the row [9,9] is skipped
        // and the result is [16,20].
        if (matrix[i].size() < rows)
            jsonread::fail(jsonread::Path{&p, nullptr, i}, "row shorter than the first");
        for (size_t r = 0; r < rows; ++r) {
            if (matrix[i][r].size() < tiers)
                jsonread::fail(jsonread::Path{&p, nullptr, i}, "cell shorter than the first");
            for (size_t k = 0; k < tiers; ++k) sums[k] += matrix[i][r][k];
        }
    }
    std::vector<int32_t> chests(tiers);
    for (size_t k = 0; k < tiers; ++k) {
        if (sums[k] < std::numeric_limits<int32_t>::min() || sums[k] > std::numeric_limits<int32_t>::max()) {
            jsonread::fail(p, "chest count out of range");
        }
        chests[k] = static_cast<int32_t>(sums[k]);
    }
    return chests;
}

MyHashMap<int64_t, RealtimeCity> readCities(const nlohmann::json& j, const jsonread::Path& p) {
    MyHashMap<int64_t, RealtimeCity> cities;
    if (j.is_null()) return cities;
    const auto& list = jsonread::requireArray(j, p);
    size_t n = 0;
    for (const auto& e : list) {
        jsonread::Path at{&p, nullptr, n++};
        std::string error;
        auto city = RealtimeCity::fromJson(e, &error);
        if (!city) jsonread::fail(at, error);
        // Copied out first because the city is moved into the map, while the message below still
        // needs its id.
        const int64_t id = city->i;
        if (!cities.insert(id, std::move(*city)))
            jsonread::fail(at, "city id " + std::to_string(id) + " twice");
    }
    return cities;
}

}  // namespace

void LocalMe::readFields(const nlohmann::json& obj, const jsonread::Path& p) {
    // The constructor's parameters first, as the record is built through them.
    if (auto it = obj.find("chestmatrix"); it != obj.end())
        chests = readChestMatrix(*it, jsonread::Path{&p, "chestmatrix", 0});
    if (auto it = obj.find("cities"); it != obj.end())
        realtimeCities = readCities(*it, jsonread::Path{&p, "cities", 0});
    Player::readFields(obj, p);

    jsonread::field(obj, "chatBlockedUntil", chatBlockedUntil, p);
    jsonread::field(obj, "flags", flags, p);
    jsonread::field(obj, "invitationCode", invitationCode, p);
    jsonread::field(obj, "notConquerablePlayers", notConquerablePlayers, p);
    jsonread::field(obj, "rank_points", rank_points, p);
    jsonread::field(obj, "campaign", campaign, p);
    // Null counts as missing here and for the statistic below: the member keeps its value.
    // PlayerResources reports errors as a string, which is turned into a ReadError that carries
    // the path.
    if (auto it = obj.find("playerResources"); it != obj.end() && !it->is_null()) {
        std::string error;
        auto resources = PlayerResources::fromJson(*it, &error);
        if (!resources) jsonread::fail(jsonread::Path{&p, "playerResources", 0}, error);
        playerResources = std::move(*resources);
    }
    jsonread::field(obj, "passBuildingSpeed", passBuildingSpeed, p);
    jsonread::field(obj, "pass", pass, p);
    if (auto it = obj.find("statistic"); it != obj.end() && !it->is_null()) {
        statistic = PlayerStatistic::fromJson(*it, jsonread::Path{&p, "statistic", 0});
    }
    // Read after chestmatrix, so when the object holds both keys, a plain list of tiers replaces
    // the sums.
    jsonread::field(obj, "chests", chests, p);
    if (auto it = obj.find("tuppi"); it != obj.end()) {
        jsonread::Path at{&p, "tuppi", 0};
        // Cleared as soon as the key is present, so null empties the list while a missing key
        // keeps it. The explorers are appended in array order, and one malformed explorer fails
        // the whole record.
        tuppi.clear();
        if (!it->is_null()) {
            size_t n = 0;
            for (const auto& e : jsonread::requireArray(*it, at))
                tuppi.push_back(InventoryManager::Tuppes::fromJson(e, jsonread::Path{&at, nullptr, n++}));
        }
    }
    jsonread::field(obj, "items", items, p);
    if (auto it = obj.find("lootedPirateBases"); it != obj.end()) {
        jsonread::Path at{&p, "lootedPirateBases", 0};
        lootedPirateBases.clear();
        if (!it->is_null()) {
            size_t n = 0;
            for (const auto& e : jsonread::requireArray(*it, at)) {
                jsonread::Path ep{&at, nullptr, n++};
                const auto& entry = jsonread::requireObject(e, ep);
                // These values stand when Item1 or Item2 is missing. An Item2 that is present must
                // lie from NONE to PIRATEBASELAND, or the read fails.
                std::pair<int32_t, PlayerEntityType> looted{0, PlayerEntityType::SETTLER};
                jsonread::field(entry, "Item1", looted.first, ep);
                modeljson::enumField(entry, "Item2", looted.second,
                                     static_cast<int32_t>(PlayerEntityType::NONE),
                                     static_cast<int32_t>(PlayerEntityType::PIRATEBASELAND), ep);
                lootedPirateBases.push_back(looted);
            }
        }
    }
    jsonread::field(obj, "pirateRelation", pirateRelation, p);
    modeljson::hex(obj, "capitalPosition", capitalPosition, p);
    jsonread::field(obj, "scienceLevel", scienceLevel, p);
    jsonread::field(obj, "usedArmysize", usedArmysize, p);
    jsonread::field(obj, "usedWarlords", usedWarlords, p);
    jsonread::field(obj, "usedSettlersize", usedSettlersize, p);
    jsonread::field(obj, "queststages", queststages, p);
    jsonread::field(obj, "runningResearch", runningResearch, p);
}
