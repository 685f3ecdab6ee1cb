/*
 * Reads the answer to setting or removing a flag: storages first, then the city's flag and the
 * flag inventory.
 */
#include "world/actions/ApiAnswerFlag.h"

#include "world/actions/ActionJson.h"

void ApiAnswerFlag::readFields(const nlohmann::json& obj, const jsonread::Path& p) {
    ApiAnswerGlobalLocalEconomy::readFields(obj, p);
    // A city without a flag is a valid answer, so the type and level checks run just when a flag
    // was read.
    jsonread::field(obj, "cityFlag", cityFlag, p);
    if (cityFlag) {
        actionjson::checkEnum(std::get<0>(*cityFlag), 0,
                              static_cast<int32_t>(PlayerFlagType::BUILDINGSPEEDFLAG), p, "cityFlag");
        if (std::get<1>(*cityFlag) < 0) jsonread::fail(jsonread::Path{&p, "cityFlag", 0}, "negative level");
    }
    actionjson::required(obj, "flagInventory", flagInventory, p);
}

std::optional<ApiAnswerFlag> ApiAnswerFlag::fromJson(const nlohmann::json& j, std::string* error) {
    return actionjson::readAnswer<ApiAnswerFlag>(j, "flag answer", error);
}
