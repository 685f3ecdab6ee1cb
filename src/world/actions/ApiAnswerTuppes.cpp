/*
 * Reads the explorer answer and sums its chests per tier. readFields checks the shape and the size
 * of the chest numbers up front, and chestCounts relies on both when it indexes and adds without
 * checks.
 */
#include "world/actions/ApiAnswerTuppes.h"

#include <limits>

#include "world/actions/ActionJson.h"
#include "world/model/ModelJson.h"

void ApiAnswerTuppes::readFields(const nlohmann::json& obj, const jsonread::Path& p) {
    actionjson::required(obj, "chests", chests, p);
    const jsonread::Path chestsAt{&p, "chests", 0};
    if (!chests.empty() && !chests[0].empty()) {
        const size_t rows = chests[0].size();
        const size_t tiers = chests[0][0].size();
        int64_t total = 0;
        for (const auto& plane : chests) {
            if (plane.size() < rows) jsonread::fail(chestsAt, "row shorter than the first");
            for (size_t r = 0; r < rows; ++r) {
                if (plane[r].size() < tiers) jsonread::fail(chestsAt, "cell shorter than the first");
                // Adds absolute values in 64 bits, so the limit below covers each partial sum in
                // chestCounts, whatever the signs. Counts of 2000000000 and -2000000000 make
                // 4000000000 and are refused, although they would cancel out.
                for (size_t k = 0; k < tiers; ++k)
                    total += plane[r][k] < 0 ? -int64_t{plane[r][k]} : plane[r][k];
            }
        }
        if (total > std::numeric_limits<int32_t>::max())
            jsonread::fail(chestsAt, "chest counts out of range");
    }
    const auto& list =
        jsonread::requireArray(jsonread::member(obj, "tuppi", p), jsonread::Path{&p, "tuppi", 0});
    tuppi.clear();
    size_t n = 0;
    for (const auto& e : list) {
        const jsonread::Path listAt{&p, "tuppi", 0};
        tuppi.push_back(InventoryManager::Tuppes::fromJson(e, jsonread::Path{&listAt, nullptr, n++}));
    }
    actionjson::required(obj, "tuppiSent", tuppiSent, p);
}

// The first plane sets the measure, and longer rows or cells elsewhere are cut to it. Planes
// {{1,2},{3,4}} and {{5,6},{7,8}} give {16, 20}: 1+3+5+7 and 2+4+6+8.
std::vector<int32_t> ApiAnswerTuppes::chestCounts() const {
    if (chests.empty() || chests[0].empty()) return {};
    const size_t rows = chests[0].size();
    std::vector<int32_t> counts(chests[0][0].size(), 0);
    for (const auto& plane : chests)
        for (size_t r = 0; r < rows; ++r)
            for (size_t k = 0; k < counts.size(); ++k) counts[k] += plane[r][k];
    return counts;
}

std::optional<ApiAnswerTuppes> ApiAnswerTuppes::fromJson(const nlohmann::json& j, std::string* error) {
    return actionjson::readAnswer<ApiAnswerTuppes>(j, "explorer answer", error);
}
