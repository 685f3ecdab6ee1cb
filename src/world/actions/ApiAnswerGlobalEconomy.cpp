/*
 * Reads the global storages and their timestamp, the common start of the economy answers, whose
 * own readFields call this one first.
 */
#include "world/actions/ApiAnswerGlobalEconomy.h"

#include "core/types/GlobalResource.h"
#include "world/actions/ActionJson.h"

void ApiAnswerGlobalEconomy::readFields(const nlohmann::json& obj, const jsonread::Path& p) {
    actionjson::required(obj, "updateTimestamp", updateTimestamp, p);
    actionjson::requiredList(obj, "newGlobalResourceStorages", newGlobalResourceStorages,
                             GLOBAL_RESOURCE_COUNT, p);
}
