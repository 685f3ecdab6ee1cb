#pragma once

#include <cstdint>

#include "engine/Event.h"
#include "world/actions/DataController.h"
#include "world/rules/ConfigManager.h"

class InGameControllers;

// Handles my equipment and crafting resources: equipping and unequipping items, upgrading an item to
// the next level, exchanging crafting resources and disassembling items for a refund. Each action
// changes my inventory at once, posts its "v1/" route and raises craftStuffChange; the answer replaces
// my items, equipment and crafting storages. Newest-only; published as IG::craftingController. The
// forge screen checks ownership and costs before it calls. Main thread only.
class CraftingController final : public DataController {
public:
    // Raised after every local change and after an answer that changed my items or equipment.
    static inline engine::Event<> craftStuffChange;

    CraftingController() : DataController(true) {}

    // Wears the item; a worn item of the same category comes off first.
    void requestItemEquip(int32_t itemId, int32_t itemLevel);
    void requestItemUnequip(int32_t itemId, int32_t itemLevel);
    // One item of level target - 1 becomes one of level target, paid with the target level's costs;
    // with useEquippedItem the worn lower item is replaced by the new one.
    void requestItemUpgrade(int32_t itemId, int32_t targetItemLevel, bool useEquippedItem);
    // The source loses targetResAmount / factor (truncated), the target gains targetResAmount. An
    // exchange whose factor is not above 0 changes nothing locally; the answer brings the storages.
    void requestCraftingResourceExchange(const ConfigManager::CraftingResourceExchange& exchange,
                                         int64_t targetResAmount);
    // Removes the items and refunds ceil(itemRefundFactor x amount x cost) of each cost.
    void requestDisassembleItem(int32_t selectedItemId, int32_t selectedItemLevel, int32_t amount);

    // An ApiAnswerCrafting replaces my items, equipment, crafting storages and upgrade count; the event
    // is raised only when the items or the equipment differ from mine (lists of another shape count
    // as different).
    void handleRelevantResponse(const nlohmann::json& res) override;

    static CraftingController* build(engine::GameObject& owner, InGameControllers& registry);

protected:
    void afterMyRecordRefetched() override;
};
