/*
 * Reads the flags drawn from a pack and checks them. checkFlags is separate from readFields so
 * that the purchase answer can apply the same rule to its own lists.
 */
#include "world/actions/ApiAnswerFlagPack.h"

#include "world/actions/ActionJson.h"

void ApiAnswerFlagPack::checkFlags(const std::vector<std::pair<PlayerFlagType, int32_t>>& flags,
                                   const jsonread::Path& p) {
    // The index goes into the path, so a refused flag is named by its position. An empty list
    // passes.
    for (size_t i = 0; i < flags.size(); ++i) {
        const jsonread::Path at{&p, nullptr, i};
        actionjson::checkEnum(flags[i].first, 0, static_cast<int32_t>(PlayerFlagType::BUILDINGSPEEDFLAG), at,
                              "Item1");
        if (flags[i].second < 0) jsonread::fail(jsonread::Path{&at, "Item2", 0}, "negative level");
    }
}

void ApiAnswerFlagPack::readFields(const nlohmann::json& obj, const jsonread::Path& p) {
    actionjson::required(obj, "loot", loot, p);
    checkFlags(loot, jsonread::Path{&p, "loot", 0});
}

std::optional<ApiAnswerFlagPack> ApiAnswerFlagPack::fromJson(const nlohmann::json& j, std::string* error) {
    return actionjson::readAnswer<ApiAnswerFlagPack>(j, "flag pack answer", error);
}
