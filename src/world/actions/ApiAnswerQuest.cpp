/*
 * Reads the answer to claiming a quest: the storages through the base, then the quest stages,
 * without a range check on them.
 */
#include "world/actions/ApiAnswerQuest.h"

#include "world/actions/ActionJson.h"

void ApiAnswerQuest::readFields(const nlohmann::json& obj, const jsonread::Path& p) {
    ApiAnswerGlobalLocalEconomy::readFields(obj, p);
    actionjson::required(obj, "queststages", queststages, p);
}

std::optional<ApiAnswerQuest> ApiAnswerQuest::fromJson(const nlohmann::json& j, std::string* error) {
    return actionjson::readAnswer<ApiAnswerQuest>(j, "quest answer", error);
}
