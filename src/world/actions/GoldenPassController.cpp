/*
 * Claims pass levels in my loaded record at once, posts the claim, and later swaps in the whole
 * record that the server returns. The pass tuple holds the claimed free level at index 1, my
 * points at 2 and the claimed paid level at 3. goldenPassChange is raised after the local claim
 * and after each replacement of the record.
 */
#include "world/actions/GoldenPassController.h"
#include "world/actions/InGameControllers.h"

#include <string>
#include <tuple>

#include <nlohmann/json.hpp>

#include "account/GlobalMeManager.h"
#include "account/G.h"
#include "core/geometry/Utils.h"
#include "engine/GameObject.h"
#include "world/model/LocalMe.h"
#include "world/model/PlayerManager.h"
#include "world/rules/ConfigManager.h"

GoldenPassController* GoldenPassController::build(engine::GameObject& owner, InGameControllers& registry) {
    auto* c = owner.addComponent<GoldenPassController>();
    registry.goldenPassController = c;
    return c;
}

void GoldenPassController::requestGoldenPassClaim(int32_t until) {
    LocalMe* me = findMyself();
    if (!me) return report("requestGoldenPassClaim", "my record is not loaded");
    playSound(&SoundStorage::questClaim);
    int32_t level = until;
    if (until == -1) {
        const int32_t perLevel = ConfigManager::tables().goldenPassLootConfig.pointsPerLevel;
        if (perLevel > 0) {
            // Levels count from 0: with 100 points per level, 250 points give 250 / 100 - 1 = 1,
            // and 99 points give -1, no level reached.
            level = std::get<2>(me->pass) / perLevel - 1;
        } else {
            // Without points per level no level can be told reached; the server decides.
            level = std::get<1>(me->pass);
            report("requestGoldenPassClaim", "no points per level configured");
        }
    }
    std::get<1>(me->pass) = level;
    if (G::S && G::S->globalMeManager && G::S->globalMeManager->myGoldenPassStatus())
        std::get<3>(me->pass) = level;
    // The raw until is sent, not the computed level, so -1 reaches the server as -1.
    managedPostRequest(Utils::encodeSingle(until), "claimPassLevel");
    logEvent("claimPassLevel", {{"lvl", int64_t{level}}});
    goldenPassChange.invoke();
}

void GoldenPassController::handleRelevantResponse(const nlohmann::json& res) {
    std::string error;
    auto record = readMyRecord(res, &error);
    if (!record) return report("claimPassLevel answer", error);
    PlayerManager::setPlayer(std::move(record));
    goldenPassChange.invoke();
}

void GoldenPassController::afterMyRecordRefetched() {
    goldenPassChange.invoke();
}
