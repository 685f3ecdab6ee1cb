/*
 * Carries explorer requests out and their results back in. The two request methods only post. The
 * server's answer arrives in handleRelevantResponse, which overwrites the explorer data in my
 * LocalMe record and resets the event bar. Each frame, update reads that record and puts the due
 * explorers back on the bar.
 */
#include "world/actions/TuppesController.h"

#include <string>

#include <nlohmann/json.hpp>

#include "core/geometry/Utils.h"
#include "engine/GameObject.h"
#include "world/actions/ApiAnswerTuppes.h"
#include "world/actions/InGameControllers.h"
#include "world/model/LocalMe.h"

TuppesController* TuppesController::build(engine::GameObject& owner, InGameControllers& registry) {
    auto* c = owner.addComponent<TuppesController>();
    registry.tuppesController = c;
    return c;
}

void TuppesController::requestTuppesSend(Int2D ruinePosition, int32_t tuppesId) {
    playSound(&SoundStorage::tuppesSend);
    managedPostRequest(Utils::encodeTuple(ruinePosition, tuppesId), "sendTuppes");
    logEvent("sendTuppes");
}

void TuppesController::requestTuppesCollect(int32_t tuppesId) {
    managedPostRequest(Utils::encodeSingle(tuppesId), "collectTuppes");
}

void TuppesController::handleRelevantResponse(const nlohmann::json& res) {
    std::string error;
    auto answer = ApiAnswerTuppes::fromJson(res, &error);
    // Both checks come before the first assignment, so a failed one leaves my record as it was.
    if (!answer) return report("explorer answer", error);
    LocalMe* me = findMyself();
    if (!me) return report("explorer answer", "my record is not loaded");

    me->chests = answer->chestCounts();
    me->tuppi = std::move(answer->tuppi);
    me->statistic.tuppiSent = answer->tuppiSent;
    if (InGameControllers::hooks.resetEventQueue) InGameControllers::hooks.resetEventQueue();
}

void TuppesController::update(float) {
    const auto& bar = InGameControllers::hooks;
    const LocalMe* me = findMyself();
    if (!bar.isTuppesDisplayed || !bar.displayTuppesEvent || !me) return;
    const int64_t now = Utils::Now();
    for (const auto& explorer : me->tuppi) {
        // The comparison is strict: with finishAt 10000, a frame at 10000 skips the explorer and
        // one at 10001 takes it.
        if (!explorer.chestLoot || explorer.finishAt >= now) continue;
        const std::optional<bool> shown = bar.isTuppesDisplayed(explorer.id);
        if (!shown) return;  // no event bar in this scene
        if (*shown) continue;
        // From here isTuppesDisplayed has to answer true for this id, or button and sound would
        // repeat every frame.
        bar.displayTuppesEvent(explorer.id);
        // One that returned while the app was closed gets its button silently.
        if (now - explorer.finishAt <= FINISH_SOUND_WINDOW_MS) playSound(&SoundStorage::tuppesFinish);
    }
}

// The bar may still show explorers of the replaced record; update fills it again from the new one.
void TuppesController::afterMyRecordRefetched() {
    if (InGameControllers::hooks.resetEventQueue) InGameControllers::hooks.resetEventQueue();
}
