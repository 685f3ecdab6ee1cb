#include "world/actions/ApiAnswerGlobalEconomy.h"

#include "world/actions/ActionJson.h"
#include "world/model/GlobalResource.h"

void ApiAnswerGlobalEconomy::readFields(const nlohmann::json& obj, const jsonread::Path& p) {
    actionjson::required(obj, "updateTimestamp", updateTimestamp, p);
    actionjson::requiredList(obj, "newGlobalResourceStorages", newGlobalResourceStorages,
                             GLOBAL_RESOURCE_COUNT, p);
}
