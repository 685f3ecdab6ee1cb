/*
 * Reads the research answer: global storages, levels, queue and pass, in that order.
 */
#include "world/actions/ApiAnswerResearch.h"

#include "world/actions/ActionJson.h"

void ApiAnswerResearch::readFields(const nlohmann::json& obj, const jsonread::Path& p) {
    ApiAnswerGlobalEconomy::readFields(obj, p);
    actionjson::required(obj, "scienceLevel", scienceLevel, p);
    // The two lists have different lower bounds: -1 is a valid level here, for research not yet
    // done, while a queue entry below needs a level of 0 or more.
    for (int32_t level : scienceLevel)
        if (level < -1) jsonread::fail(jsonread::Path{&p, "scienceLevel", 0}, "level below -1");
    actionjson::required(obj, "runningResearch", runningResearch, p);
    for (const auto& [id, finish, level] : runningResearch)
        if (id < 0 || level < 0)
            jsonread::fail(jsonread::Path{&p, "runningResearch", 0}, "negative research or level");
    actionjson::required(obj, "pass", pass, p);
}

std::optional<ApiAnswerResearch> ApiAnswerResearch::fromJson(const nlohmann::json& j, std::string* error) {
    return actionjson::readAnswer<ApiAnswerResearch>(j, "research answer", error);
}
