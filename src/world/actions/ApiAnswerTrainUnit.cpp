/*
 * Reads the answer to starting or cancelling a training and offers the training place in a form
 * with a single meaning for "none". readFields keeps the place as it was sent; trainingOrNone does
 * the translation on request.
 */
#include "world/actions/ApiAnswerTrainUnit.h"

#include "world/actions/ActionJson.h"

void ApiAnswerTrainUnit::readFields(const nlohmann::json& obj, const jsonread::Path& p) {
    ApiAnswerGlobalEconomy::readFields(obj, p);
    actionjson::required(obj, "cityId", cityId, p);
    jsonread::field(obj, "productionplace", productionplace, p);
    if (productionplace)
        actionjson::checkEnum(std::get<0>(*productionplace), 0,
                              static_cast<int32_t>(PlayerEntityType::PIRATEBASELAND), p, "productionplace");
    actionjson::required(obj, "buildingType", buildingType, p);
    // The type has to be one of two values that need not be neighbours, so they are compared one
    // by one instead of through a range check.
    if (buildingType != BuildingType::BARRACKS && buildingType != BuildingType::HARBOR)
        jsonread::fail(jsonread::Path{&p, "buildingType", 0}, "not a BARRACKS or HARBOR");
    actionjson::required(obj, "usedArmysize", usedArmysize, p);
    actionjson::required(obj, "usedWarlords", usedWarlords, p);
    actionjson::required(obj, "usedSettlersize", usedSettlersize, p);
}

std::optional<std::tuple<PlayerEntityType, int32_t, int32_t>> ApiAnswerTrainUnit::trainingOrNone() const {
    // All three parts must match: (SETTLER, 0, 0) becomes none, while (SETTLER, 5, 0) is returned
    // as a real training.
    if (productionplace && *productionplace == std::tuple{PlayerEntityType::SETTLER, 0, 0})
        return std::nullopt;
    return productionplace;
}

std::optional<ApiAnswerTrainUnit> ApiAnswerTrainUnit::fromJson(const nlohmann::json& j, std::string* error) {
    return actionjson::readAnswer<ApiAnswerTrainUnit>(j, "train answer", error);
}
