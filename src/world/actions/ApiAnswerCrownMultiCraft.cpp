/*
 * Reads the answer of a crown craft paid by several cities: the global storages through the base,
 * then one storage list per city.
 */
#include "world/actions/ApiAnswerCrownMultiCraft.h"

#include "core/types/LocalResource.h"
#include "world/actions/ActionJson.h"

void ApiAnswerCrownMultiCraft::readFields(const nlohmann::json& obj, const jsonread::Path& p) {
    ApiAnswerGlobalEconomy::readFields(obj, p);
    actionjson::required(obj, "newLocalResourceStoragesPerCity", newLocalResourceStoragesPerCity, p);
    // The pairs are read without a length rule, so the length is checked here. The message carries
    // the city id because the path names just the whole member.
    for (const auto& [city, storages] : newLocalResourceStoragesPerCity)
        if (storages.size() != static_cast<size_t>(LOCAL_RESOURCE_COUNT))
            jsonread::fail(jsonread::Path{&p, "newLocalResourceStoragesPerCity", 0},
                           "city " + std::to_string(city) + ": not one storage per local resource");
}

std::optional<ApiAnswerCrownMultiCraft> ApiAnswerCrownMultiCraft::fromJson(const nlohmann::json& j,
                                                                           std::string* error) {
    return actionjson::readAnswer<ApiAnswerCrownMultiCraft>(j, "crown answer", error);
}
