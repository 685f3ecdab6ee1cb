/*
 * Applies item and crafting resource actions to my record at once and then sends them to the
 * server, so the screen does not wait for the answer. The request methods share one order: look up
 * what is needed, play the sound, change the record, post the request, raise craftStuffChange. The
 * server's answer later arrives in handleRelevantResponse, which overwrites items, equipment and
 * crafting storages with the server's values and so corrects a local guess that was off. The
 * methods do not check whether the player owns enough; they only require that the record is
 * loaded.
 */
#include "world/actions/CraftingController.h"
#include "world/actions/InGameControllers.h"

#include <algorithm>
#include <string>

#include <nlohmann/json.hpp>

#include "core/geometry/Utils.h"
#include "engine/GameObject.h"
#include "world/actions/ApiAnswerCrafting.h"
#include "world/model/LocalMe.h"
#include "world/rules/CheckedIndex.h"
#include "world/rules/RuleMath.h"

namespace {

using EquippedItems = Player::EquippedItems;

// The category of an item series, none for a series the tables do not hold.
std::optional<ConfigManager::ItemSeries::Category> categoryOf(int32_t seriesId) {
    const auto& itemSeries = ConfigManager::tables().itemSeries;
    // The sign is tested before the cast, because a negative id would turn into a huge unsigned
    // index.
    if (seriesId < 0 || static_cast<size_t>(seriesId) >= itemSeries.size()) return std::nullopt;
    return itemSeries[static_cast<size_t>(seriesId)].category;
}

// Removes one entry at most, so a second equal entry stays equipped; a missing entry is no error.
void removeFirst(EquippedItems& equipped, std::pair<int32_t, int32_t> entry) {
    auto it = std::find(equipped.begin(), equipped.end(), entry);
    if (it != equipped.end()) equipped.erase(it);
}

// Gives a reference into items[id][level], so callers change the count in place. It must not be
// kept once the lists are replaced, as handleRelevantResponse does.
int32_t& itemCount(std::vector<std::vector<int32_t>>& items, int32_t id, int32_t level) {
    return checkedAt(checkedAt(items, id, "items"), level, "item levels");
}

// Element by element over equal shapes; lists of another shape count as different.
bool itemsDiffer(const std::vector<std::vector<int32_t>>& mine,
                 const std::vector<std::vector<int32_t>>& theirs) {
    if (mine.size() != theirs.size()) return true;
    for (size_t i = 0; i < mine.size(); ++i)
        if (mine[i] != theirs[i]) return true;
    return false;
}

}  // namespace

CraftingController* CraftingController::build(engine::GameObject& owner, InGameControllers& registry) {
    auto* c = owner.addComponent<CraftingController>();
    registry.craftingController = c;
    return c;
}

void CraftingController::requestItemEquip(int32_t itemId, int32_t itemLevel) {
    guarded("requestItemEquip", [&] {
        LocalMe* me = findMyself();
        if (!me) return report("requestItemEquip", "my record is not loaded");
        // Looked up before the first change, so that an id the tables do not know cannot cost the
        // player the item already equipped.
        const auto category = ConfigManager::getItemSeries(itemId).category;

        playSound(&SoundStorage::itemEquip);
        auto& equipped = me->equippedItems;
        // One item per category is equipped: the first one of the same category gives way to the
        // new one. An equipped item of an unknown series has no category and therefore does not
        // match.
        auto same = std::find_if(equipped.begin(), equipped.end(),
                                 [&](const auto& e) { return categoryOf(e.first) == category; });
        if (same != equipped.end()) equipped.erase(same);
        equipped.emplace_back(itemId, itemLevel);
        managedPostRequest(Utils::encodeTuple(itemId, itemLevel), "v1/equipItem");
        craftStuffChange.invoke();
        logEvent("equipItem");
    });
}

void CraftingController::requestItemUnequip(int32_t itemId, int32_t itemLevel) {
    LocalMe* me = findMyself();
    if (!me) return report("requestItemUnequip", "my record is not loaded");
    playSound(&SoundStorage::itemEquip);
    removeFirst(me->equippedItems, {itemId, itemLevel});
    managedPostRequest(Utils::encodeTuple(itemId, itemLevel), "v1/unequipItem");
    craftStuffChange.invoke();
    logEvent("unequipItem");
}

void CraftingController::requestItemUpgrade(int32_t itemId, int32_t target, bool useEquippedItem) {
    guarded("requestItemUpgrade", [&] {
        LocalMe* me = findMyself();
        if (!me) return report("requestItemUpgrade", "my record is not loaded");
        const auto& costs = ConfigManager::getItemSeries(itemId).levelAt(target).costs;
        // Both counts are fetched before either changes, so a bad level leaves the record
        // untouched. A target of 0 asks for level -1 and fails the index check here.
        int32_t& upper = itemCount(me->items, itemId, target);
        int32_t& lower = itemCount(me->items, itemId, target - 1);
        auto& storage = me->playerResources.crafting_resource_storage;
        // Called for the index check alone. The subtraction further down indexes without a check
        // and relies on this loop having covered the same costs.
        for (const auto& cost : costs)
            checkedAt(storage, static_cast<int32_t>(cost.craftingresourceID), "crafting storages");

        playSound(&SoundStorage::itemCraft);
        // One item of the level below becomes one of the target level: for target 3, level 2 loses
        // one and level 3 gains one.
        upper += 1;
        lower -= 1;
        // The equipped list holds its own copy of the level, so the worn item must be swapped as
        // well. The upgraded entry goes to the end of the list.
        if (useEquippedItem) {
            removeFirst(me->equippedItems, {itemId, target - 1});
            me->equippedItems.emplace_back(itemId, target);
        }
        for (const auto& cost : costs) storage[static_cast<size_t>(cost.craftingresourceID)] -= cost.amount;
        managedPostRequest(Utils::encodeTuple(itemId, target - 1, useEquippedItem), "v1/upgradeItem");
        craftStuffChange.invoke();
        logEvent("upgradeItem");
    });
}

void CraftingController::requestCraftingResourceExchange(
    const ConfigManager::CraftingResourceExchange& exchange, int64_t targetResAmount) {
    guarded("requestCraftingResourceExchange", [&] {
        LocalMe* me = findMyself();
        if (!me) return report("requestCraftingResourceExchange", "my record is not loaded");
        auto& storage = me->playerResources.crafting_resource_storage;
        int64_t& from =
            checkedAt(storage, static_cast<int32_t>(exchange.resourceIDFrom), "crafting storages");
        int64_t& to = checkedAt(storage, static_cast<int32_t>(exchange.resourceIDTo), "crafting storages");

        playSound(&SoundStorage::resourceUpgrade);
        if (exchange.factor > 0.f) {
            // The price is the wanted amount divided by the factor, with the fraction dropped: 10
            // at a factor of 4 gives 2.5 and takes 2, while 5 at a factor of 0.5 takes 10.
            from -= rulemath::truncToInt64(static_cast<float>(targetResAmount) / exchange.factor);
            to += targetResAmount;
        } else {
            // A factor of 0 has no price to take; the server's answer says what the exchange did.
            report("requestCraftingResourceExchange", "exchange " + std::to_string(exchange.exchangeID) +
                                                          " has the factor " +
                                                          std::to_string(exchange.factor));
        }
        managedPostRequest(Utils::encodeTuple(exchange.exchangeID, targetResAmount),
                           "v1/exchangeCraftingresource");
        craftStuffChange.invoke();
        logEvent("exchangeCraftingresource");
    });
}

void CraftingController::requestDisassembleItem(int32_t id, int32_t level, int32_t amount) {
    guarded("requestDisassembleItem", [&] {
        LocalMe* me = findMyself();
        if (!me) return report("requestDisassembleItem", "my record is not loaded");
        const auto& costs = ConfigManager::getItemSeries(id).levelAt(level).costs;
        int32_t& owned = itemCount(me->items, id, level);
        auto& storage = me->playerResources.crafting_resource_storage;
        // As with an upgrade, the cost indexes are checked before the item count falls, because
        // the refund loop below writes to the storages unchecked.
        for (const auto& cost : costs)
            checkedAt(storage, static_cast<int32_t>(cost.craftingresourceID), "crafting storages");

        playSound(&SoundStorage::resourceUpgrade);
        owned -= amount;
        for (const auto& cost : costs) {
            // Multiplied in 64 bits and then clamped, so a large product stops at the 32-bit
            // maximum instead of wrapping: 100000 items at 30000 each count as 2147483647.
            const int32_t paid =
                rulemath::saturate<int32_t>(static_cast<double>(int64_t{amount} * cost.amount));
            // The refund is rounded up once per cost entry, not once per item. With a refund
            // factor of 0.5, three items at 5 each give 15, then 7.5, then 8; rounding each item
            // would give 9.
            storage[static_cast<size_t>(cost.craftingresourceID)] +=
                rulemath::ceilToInt32(ConfigManager::tables().itemRefundFactor * static_cast<float>(paid));
        }
        managedPostRequest(Utils::encodeTuple(id, level, amount), "v1/disassembleItem");
        craftStuffChange.invoke();
        logEvent("disassembleItem");
    });
}

void CraftingController::handleRelevantResponse(const nlohmann::json& res) {
    std::string error;
    auto answer = ApiAnswerCrafting::fromJson(res, &error);
    // An answer that does not parse is reported and dropped as a whole, so the record is not left
    // half updated.
    if (!answer) return report("crafting answer", error);
    LocalMe* me = findMyself();
    if (!me) return report("crafting answer", "my record is not loaded");

    // Compared before the moves below overwrite the old lists. The order of equipped items counts
    // too, so the same items in another order are a change. New storages or statistics alone do
    // not raise the event.
    const bool changed = itemsDiffer(me->items, answer->items) || me->equippedItems != answer->equippedItems;
    me->items = std::move(answer->items);
    me->equippedItems = std::move(answer->equippedItems);
    me->playerResources.crafting_resource_storage = std::move(answer->crafting_resource_storage);
    me->statistic.itemsUpgraded = answer->itemsUpgraded;
    if (changed) craftStuffChange.invoke();
}

void CraftingController::afterMyRecordRefetched() {
    // Raised without a comparison, because the old record is no longer there to compare with.
    craftStuffChange.invoke();
}
