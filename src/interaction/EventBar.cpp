#include "interaction/EventBar.h"

#include <algorithm>

#include "core/geometry/Utils.h"
#include "world/loading/GameStateLoader.h"
#include "world/model/LocalMe.h"
#include "world/model/PlayerManager.h"

void EventBar::showBuildingQueueFinishedEvent(const RealtimeCity&) {}

void EventBar::showResearchFinishedEvent(int32_t researchId) {
    events.push_back({EventKind::RESEARCH_FINISHED, researchId});
}

void EventBar::openResearchFinished(int32_t researchId) {
    if (rFP && showResearchFinishedPopUp) showResearchFinishedPopUp(*rFP, researchId);
}

bool EventBar::isTuppesDisplayed(int32_t tuppesId) const {
    return std::find(shownTuppes.begin(), shownTuppes.end(), tuppesId) != shownTuppes.end();
}

void EventBar::displayTuppesEvent(int32_t tuppesId) {
    events.push_back({EventKind::TUPPES_RETURNED, tuppesId});
    shownTuppes.push_back(tuppesId);
}

void EventBar::resetEventQueue() {
    events.clear();
    shownTuppes.clear();
    const auto* state = GameStateLoader::currState.get();
    const auto* record = state ? state->players.tryGet(PlayerManager::myPlayerId()) : nullptr;
    const auto* me = record ? dynamic_cast<const LocalMe*>(record->get()) : nullptr;
    if (!me) return;
    const int64_t now = Utils::Now();
    for (const auto& explorer : me->tuppi)
        if (explorer.chestLoot && explorer.finishAt < now) displayTuppesEvent(explorer.id);
    for (const auto& [baseId, type] : me->lootedPirateBases)
        events.push_back({EventKind::PIRATEBASE_LOOTED, baseId});
}
