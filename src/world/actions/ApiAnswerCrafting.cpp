/*
 * Reads the forge's answer into a record that stands alone, without the economy base that other
 * answers share. Only the crafting storages are held to a fixed count, CRAFTING_RESOURCE_COUNT,
 * which the chest answer uses as well.
 */
#include "world/actions/ApiAnswerCrafting.h"

#include "world/actions/ActionJson.h"

void ApiAnswerCrafting::readFields(const nlohmann::json& obj, const jsonread::Path& p) {
    actionjson::requiredList(obj, "crafting_resource_storage", crafting_resource_storage,
                             CRAFTING_RESOURCE_COUNT, p);
    actionjson::required(obj, "equippedItems", equippedItems, p);
    actionjson::requiredMatrix(obj, "items", items, p);
    actionjson::required(obj, "itemsUpgraded", itemsUpgraded, p);
}

std::optional<ApiAnswerCrafting> ApiAnswerCrafting::fromJson(const nlohmann::json& j, std::string* error) {
    return actionjson::readAnswer<ApiAnswerCrafting>(j, "crafting answer", error);
}
