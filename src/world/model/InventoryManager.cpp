/*
 * Changes my item counts, chest counts and equipped items in place, in the player record that
 * RulesContext::current() hands out, and parses one explorer from JSON. The three changing methods
 * look the record up on each call, keep no state of their own and throw LookupError when it is
 * absent. Item and chest counts stop at the int32 limits instead of wrapping.
 */
#include "world/model/InventoryManager.h"

#include <limits>
#include <utility>

#include "core/net/JsonRecordReader.h"
#include "world/model/ModelJson.h"
#include "world/rules/CheckedIndex.h"
#include "world/rules/RulesContext.h"

namespace {

template <class T>
T& require(T* v) {
    if (!v) throw ConfigManager::LookupError("my player record is not loaded");
    return *v;
}

// Adds in 64 bits and then clamps, so 2147483647 + 5 gives 2147483647. The callers pass b within
// the negated or plain int32 range, which keeps the 64-bit sum itself from overflowing.
int32_t addSaturated(int32_t a, int64_t b) {
    const int64_t sum = int64_t{a} + b;
    if (sum > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (sum < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(sum);
}

}  // namespace

void InventoryManager::addItems(int32_t seriesId, int32_t level, int32_t count) {
    auto& items = require(RulesContext::current().myItems());
    int32_t& owned = checkedAt(checkedAt(items, seriesId, "items"), level, "item levels");
    owned = addSaturated(owned, count);
}

void InventoryManager::deleteChests(int32_t tier, int32_t count) {
    auto& chests = require(RulesContext::current().myChests());
    if (!chests) throw ConfigManager::LookupError("chests: my record holds none");
    int32_t& stored = checkedAt(*chests, tier, "chests");
    // The test for -1 comes first because the subtraction would turn it into one chest more.
    // Widening before the minus sign keeps even the int32 minimum negatable.
    stored = count == -1 ? 0 : addSaturated(stored, -int64_t{count});
}

bool InventoryManager::setEquippedItems(const nlohmann::json& pairs) {
    using namespace jsonread;
    // Parsing fills a local list, so a ReadError halfway leaves the equipped items as they were.
    // The record is looked up after that, outside the try, so its LookupError reaches the caller.
    std::vector<std::pair<int32_t, int32_t>> equipped;
    try {
        const Path root{};
        read(requireArray(pairs, root), equipped, root);
    } catch (const ReadError&) {
        return false;
    }
    require(RulesContext::current().myEquippedItems()) = std::move(equipped);
    return true;
}

InventoryManager::Tuppes InventoryManager::Tuppes::fromJson(const nlohmann::json& j,
                                                            const jsonread::Path& p) {
    const auto& obj = jsonread::requireObject(j, p);
    Tuppes t;
    jsonread::required(obj, "id", t.id, p);
    jsonread::field(obj, "xp", t.xp, p);
    jsonread::field(obj, "level", t.level, p);
    jsonread::field(obj, "finishAt", t.finishAt, p);
    modeljson::hex(obj, "destination", t.destination, p);
    jsonread::field(obj, "chestLoot", t.chestLoot, p);
    return t;
}
