/*
 * Adds one city's id and local storages to the global ones. Derived answers call readFields from
 * their own and bring their own fromJson; the fromJson here builds the plain record with no
 * further members.
 */
#include "world/actions/ApiAnswerGlobalLocalEconomy.h"

#include "core/types/LocalResource.h"
#include "world/actions/ActionJson.h"

void ApiAnswerGlobalLocalEconomy::readFields(const nlohmann::json& obj, const jsonread::Path& p) {
    ApiAnswerGlobalEconomy::readFields(obj, p);
    actionjson::required(obj, "cityId", cityId, p);
    actionjson::requiredList(obj, "newLocalResourceStorages", newLocalResourceStorages, LOCAL_RESOURCE_COUNT,
                             p);
}

std::optional<ApiAnswerGlobalLocalEconomy> ApiAnswerGlobalLocalEconomy::fromJson(const nlohmann::json& j,
                                                                                 std::string* error) {
    return actionjson::readAnswer<ApiAnswerGlobalLocalEconomy>(j, "craftCrowns answer", error);
}
