/*
 * Reads the answer to opening chests: the base takes the storages, then the loot is read. The
 * three resource lists must match the resource counts.
 */
#include "world/actions/ApiAnswerChestOpen.h"

#include "core/types/GlobalResource.h"
#include "core/types/LocalResource.h"
#include "world/actions/ActionJson.h"
#include "world/actions/ApiAnswerCrafting.h"

void ApiAnswerChestOpen::readFields(const nlohmann::json& obj, const jsonread::Path& p) {
    ApiAnswerGlobalLocalEconomy::readFields(obj, p);
    actionjson::requiredList(obj, "globalResourceLoot", globalResourceLoot, GLOBAL_RESOURCE_COUNT, p);
    actionjson::requiredList(obj, "localResourceLoot", localResourceLoot, LOCAL_RESOURCE_COUNT, p);
    actionjson::requiredList(obj, "craftingResourceLoot", craftingResourceLoot,
                             ApiAnswerCrafting::CRAFTING_RESOURCE_COUNT, p);
    // Unlike the resource lists, no expected size is passed here, so the number of item series is
    // not tied to a constant.
    actionjson::requiredMatrix(obj, "itemLoot", itemLoot, p);
}

std::optional<ApiAnswerChestOpen> ApiAnswerChestOpen::fromJson(const nlohmann::json& j, std::string* error) {
    return actionjson::readAnswer<ApiAnswerChestOpen>(j, "chest answer", error);
}
