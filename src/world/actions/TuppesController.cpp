#include "world/actions/TuppesController.h"

#include <string>

#include <nlohmann/json.hpp>

#include "core/geometry/Utils.h"
#include "engine/GameObject.h"
#include "interaction/EventBar.h"
#include "map/views/IG.h"
#include "world/actions/ApiAnswerTuppes.h"
#include "world/model/LocalMe.h"

TuppesController* TuppesController::build(engine::GameObject& owner, IG& registry) {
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
    if (!answer) return report("explorer answer", error);
    LocalMe* me = findMyself();
    if (!me) return report("explorer answer", "my record is not loaded");

    me->chests = answer->chestCounts();
    me->tuppi = std::move(answer->tuppi);
    me->statistic.tuppiSent = answer->tuppiSent;
    if (IG::S && IG::S->eventBar) IG::S->eventBar->resetEventQueue();
}

void TuppesController::update(float) {
    EventBar* bar = IG::S ? IG::S->eventBar : nullptr;
    const LocalMe* me = findMyself();
    if (!bar || !me) return;
    const int64_t now = Utils::Now();
    for (const auto& explorer : me->tuppi) {
        if (!explorer.chestLoot || explorer.finishAt >= now || bar->isTuppesDisplayed(explorer.id)) continue;
        bar->displayTuppesEvent(explorer.id);
        // One that returned while the app was closed gets its button silently.
        if (now - explorer.finishAt <= FINISH_SOUND_WINDOW_MS) playSound(&SoundStorage::tuppesFinish);
    }
}

void TuppesController::afterMyRecordRefetched() {
    if (IG::S && IG::S->eventBar) IG::S->eventBar->resetEventQueue();
}
