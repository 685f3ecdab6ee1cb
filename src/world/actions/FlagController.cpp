/*
 * Puts a city's flag up or down, or merges three flags into a higher one, by editing my record
 * first and posting afterwards. Each action looks up the city or counts it needs before its first
 * change, so a failed lookup is reported and leaves the record as it was. Equip and unequip are
 * numbered, and their answer overwrites the city's flag and storages and my flag inventory;
 * crafting is sent outside that numbering.
 */
#include "world/actions/FlagController.h"
#include "world/actions/InGameControllers.h"

#include <string>
#include <tuple>

#include <nlohmann/json.hpp>

#include "core/geometry/Utils.h"
#include "core/net/WebanswerSmall.h"
#include "engine/GameObject.h"
#include "world/actions/ApiAnswerFlag.h"
#include "world/model/LocalMe.h"
#include "world/model/RealtimeCity.h"
#include "world/model/ResourceManager.h"
#include "world/rules/CheckedIndex.h"
#include "world/rules/ConfigManager.h"

namespace {

// (in use, owned) of that flag type and level in my inventory.
std::pair<int32_t, int32_t>& flagCount(LocalMe& me, PlayerFlagType type, int32_t level) {
    // The type picks the outer entry and the level the inner one. The reference points into my
    // inventory, so callers change the counts in place.
    return checkedAt(checkedAt(me.flags, static_cast<int32_t>(type), "flag inventory"), level, "flag levels");
}

}  // namespace

FlagController* FlagController::build(engine::GameObject& owner, InGameControllers& registry) {
    auto* c = owner.addComponent<FlagController>();
    registry.flagController = c;
    return c;
}

void FlagController::requestFlagEquip(Int2D cityPos, int64_t cityId, PlayerFlagType type, int32_t level) {
    guarded("requestFlagEquip", [&] {
        RealtimeCity* city = findMyCity(cityId);
        if (!city) return report("requestFlagEquip", "city " + std::to_string(cityId) + " is not mine");
        // findMyself needs no null test here: findMyCity returned a city, which takes a loaded
        // record.
        auto& count = flagCount(*findMyself(), type, level);

        count.first += 1;
        city->flag = std::tuple{type, level, Utils::Now() + ConfigManager::tables().flagCooldown};
        managedPostRequest(Utils::encodeTuple(cityPos, static_cast<int32_t>(type), level), "setFlag");
        flagUpdate.invoke(cityId);
    });
}

void FlagController::requestFlagUnequip(Int2D cityPos, int64_t cityId) {
    guarded("requestFlagUnequip", [&] {
        RealtimeCity* city = findMyCity(cityId);
        if (!city) return report("requestFlagUnequip", "city " + std::to_string(cityId) + " is not mine");
        if (!city->flag)
            return report("requestFlagUnequip", "city " + std::to_string(cityId) + " has no flag");
        // Type and level come from the flag that is up. count refers to the inventory and not to
        // the city, so the reset below leaves it valid.
        auto& count = flagCount(*findMyself(), std::get<0>(*city->flag), std::get<1>(*city->flag));

        count.first -= 1;
        city->flag.reset();
        managedPostRequest(Utils::encodeSingle(cityPos), "removeFlag");
        flagUpdate.invoke(cityId);
    });
}

void FlagController::requestFlagCraft(PlayerFlagType type, int32_t targetLevel) {
    guarded("requestFlagCraft", [&] {
        LocalMe* me = findMyself();
        if (!me) return report("requestFlagCraft", "my record is not loaded");
        auto& lower = flagCount(*me, type, targetLevel - 1);
        auto& upper = flagCount(*me, type, targetLevel);

        playSound(&SoundStorage::itemCraft);
        // With 4 owned at level 1 and none at level 2, crafting level 2 leaves 1 and 1. The in-use
        // counts stay as they are.
        lower.second -= 3;
        upper.second += 1;
        // Outside the numbering; the counts stay as set here until an answer with my inventory
        // arrives, so a refusal must not pass for success.
        requestWithCallbackOnMe(
            false, encodeRoute("craftFlag"),
            [this](const WebanswerSmall& answer) {
                // 438 is the server's success with a clock remark; no answer and 430 are not a verdict.
                const int32_t code = answer.responseCode;
                // This request passes no list of extra accepted codes, as managedPostRequest does,
                // so TIMEDIFF is tested by name.
                if (answer.asExpected() || code == WebanswerSmall::TIMEDIFF || code == -1 ||
                    code == WebanswerSmall::INROUNDCALC)
                    return;
                refetchMyselfAndWarn();
            },
            Utils::encodeTuple(static_cast<int32_t>(type), targetLevel));
        flagUpdate.invoke(-1);
    });
}

void FlagController::updateCachesAfter() {
    // guarded keeps a failed recalculation from stopping the event that the callers raise next.
    guarded("recalcResRatesBase", [] { ResourceManager::recalcResRatesBase(); });
}

void FlagController::handleRelevantResponse(const nlohmann::json& res) {
    std::string error;
    auto answer = ApiAnswerFlag::fromJson(res, &error);
    if (!answer) return report("flag answer", error);
    RealtimeCity* city = findMyCity(answer->cityId);
    if (!city) return report("flag answer", "city " + std::to_string(answer->cityId) + " is not mine");

    // Nothing is written until the answer is read and its city found. The rates are recomputed
    // after the flags they depend on.
    city->flag = answer->cityFlag;
    city->setLocalResourceStorages(std::move(answer->newLocalResourceStorages), answer->updateTimestamp);
    findMyself()->flags = std::move(answer->flagInventory);
    updateCachesAfter();
    flagUpdate.invoke(answer->cityId);
}

void FlagController::afterMyRecordRefetched() {
    updateCachesAfter();
    // The whole record was replaced, so -1 stands for no particular city.
    flagUpdate.invoke(-1);
}
