/*
 * Runs the research queue and derives values from finished research. A start or a gem finish edits
 * my record at once and posts; update completes entries whose time has passed, and an answer
 * overwrites queue and levels. When a finish or an answer changes levels, updateCachesBefore must
 * run first to book production at the old factors, and updateCachesAfter then rebuilds factors,
 * totals and unit tiers. The bonus getters read the reached level through myLevelOf and stay
 * neutral without one. A research id doubles as its index in the configuration list and in
 * scienceLevel.
 */
#include "world/actions/ResearchController.h"

#include <algorithm>
#include <string>
#include <tuple>

#include <nlohmann/json.hpp>

#include "core/geometry/Utils.h"
#include "core/types/GlobalResource.h"
#include "core/types/LocalResource.h"
#include "engine/GameObject.h"
#include "world/actions/ApiAnswerResearch.h"
#include "world/actions/InGameControllers.h"
#include "world/model/LoadedWorld.h"
#include "world/model/LocalMe.h"
#include "world/model/PlayerManager.h"
#include "world/model/ResourceManager.h"
#include "world/rules/CheckedIndex.h"
#include "world/rules/RuleMath.h"

using GoldenPassActionType = ConfigManager::GoldenPassLootConfig::GoldenPassActionType;

namespace {

using ResearchConfig = ConfigManager::ResearchConfig;

std::vector<platform::Analytics::Parameter> idAndLevel(int32_t id, int32_t level) {
    return {{"type", int64_t{id}}, {"lvl", int64_t{level}}};
}

// Every entry of a science factor list back to 1, the list at least `count` long.
void resetFactors(std::vector<float>& factors, int32_t count) {
    // The list may grow but is not cut. Starting from 1 on every rebuild keeps the additions made
    // afterwards from piling up over repeated calls.
    if (factors.size() < static_cast<size_t>(count)) factors.resize(static_cast<size_t>(count));
    std::fill(factors.begin(), factors.end(), 1.f);
}

}  // namespace

ResearchController* ResearchController::build(engine::GameObject& owner, InGameControllers& registry) {
    auto* c = owner.addComponent<ResearchController>();
    registry.researchController = c;
    return c;
}

void ResearchController::awake() {
    updateResearchedUnitCaches();
}

// Returns -1 for an unresearched id, and also for one outside the list or while no record is
// loaded. Level 0 is therefore already a researched level.
int32_t ResearchController::getScienceLevel(int32_t id) const {
    const LocalMe* me = findMyself();
    if (!me || id < 0 || static_cast<size_t>(id) >= me->scienceLevel.size()) return -1;
    return me->scienceLevel[static_cast<size_t>(id)];
}

// A level is its index in the configured list, so level 0 reads levels[0]. The result is null when
// the research has no level yet or the configuration lacks that level; the caller does not own the
// pointer.
const ResearchController::ResearchLevel* ResearchController::myLevelOf(int32_t resId) const {
    const int32_t level = getScienceLevel(resId);
    const auto& researchConfigs = ConfigManager::getResearchConfigs();
    if (level < 0 || resId < 0 || static_cast<size_t>(resId) >= researchConfigs.size()) return nullptr;
    const auto& levels = researchConfigs[static_cast<size_t>(resId)].levels;
    if (static_cast<size_t>(level) >= levels.size()) return nullptr;
    return &levels[static_cast<size_t>(level)];
}

float ResearchController::sumIncrease(std::initializer_list<int32_t> ids) const {
    float sum = 0.f;
    for (int32_t id : ids)
        if (const ResearchLevel* l = myLevelOf(id)) sum += l->resourceIncrease;
    return sum;
}

// Both lists are indexed by unit type. The tier is the highest limit among the unit's reached
// researches, and relevantResearchIds names the research that set it: limits 2 and 4 leave tier 4
// with the second one's id. A free unit starts at tier 0, so a research with limit 0 leaves its id
// at -1.
void ResearchController::updateResearchedUnitCaches() {
    const size_t n = ConfigManager::getUnitSeriesConfigs().size();
    researchedTiers.assign(n, -1);
    relevantResearchIds.assign(n, -1);
    // Settlers and scouts can be trained at level 0 without research.
    for (PlayerEntityType free : {PlayerEntityType::SETTLER, PlayerEntityType::SCOUT})
        if (static_cast<size_t>(free) < n) researchedTiers[static_cast<size_t>(free)] = 0;
    for (const auto& research : ConfigManager::getResearchConfigs()) {
        if (research.category != ResearchConfig::ResearchCategory::UNIT) continue;
        const ResearchLevel* level = myLevelOf(research.id);
        if (!level) continue;
        const auto unit = static_cast<int32_t>(research.unitType);
        if (unit < 0 || static_cast<size_t>(unit) >= n) continue;
        // A later research with an equal limit does not replace an earlier one.
        if (researchedTiers[static_cast<size_t>(unit)] < level->limit) {
            researchedTiers[static_cast<size_t>(unit)] = level->limit;
            relevantResearchIds[static_cast<size_t>(unit)] = research.id;
        }
    }
}

// timestamp must be the moment up to which the old levels applied. Each city is guarded on its
// own, so a failure in one does not keep the others from being brought up to date.
void ResearchController::updateCachesBefore(int64_t timestamp) {
    guarded("stackUpGlobalResStorage", [&] { ResourceManager::stackUpGlobalResStorage(timestamp); });
    LocalMe* me = findMyself();
    if (!me) return;
    for (auto& entry : me->realtimeCities) {
        auto& city = entry.second;
        guarded("stackUpLocalResourceStorages", [&] { city.stackUpLocalResourceStorages(timestamp); });
    }
}

void ResearchController::updateCachesAfter() {
    LocalMe* me = findMyself();
    if (me) {
        auto& resources = me->playerResources;
        resetFactors(resources.global_resource_science_boni, GLOBAL_RESOURCE_COUNT);
        resetFactors(resources.local_resource_science_boni, LOCAL_RESOURCE_COUNT);
        int32_t total = 0;
        for (const auto& research : ConfigManager::getResearchConfigs()) {
            const int32_t level = getScienceLevel(research.id);
            total += level + 1;  // unresearched adds 0, level 0 adds 1
            if (research.category != ResearchConfig::ResearchCategory::ECONOMY) continue;
            const ResearchLevel* values = myLevelOf(research.id);
            if (!values) continue;
            // A research with both resource ids counts for the global one only. The increases add
            // to the base of 1: 0.1 and 0.05 on the same resource give 1.15.
            if (research.globalResourceID) {
                const auto k = static_cast<size_t>(*research.globalResourceID);
                if (k < resources.global_resource_science_boni.size())
                    resources.global_resource_science_boni[k] += values->resourceIncrease;
            } else if (research.localResourceID) {
                const auto k = static_cast<size_t>(*research.localResourceID);
                if (k < resources.local_resource_science_boni.size())
                    resources.local_resource_science_boni[k] += values->resourceIncrease;
            }
        }
        me->statistic.totalResearchesResearched = total;
    }
    updateResearchedUnitCaches();
    guarded("recalcMyPoints", [] { PlayerManager::recalcMyPoints(); });
}

void ResearchController::requestResearchStart(int32_t resId, int32_t newResLvl) {
    guarded("requestResearchStart", [&] {
        LocalMe* me = findMyself();
        if (!me) return report("requestResearchStart", "my record is not loaded");
        const auto& level = ConfigManager::getResearchConfig(resId).levelAt(newResLvl);
        auto& storages = me->playerResources.global_resource_storage;
        // The results are dropped: this pass only tests each index, so that a bad cost ends the
        // request before the queue or a storage changes. It also keeps the plain indexing below
        // within range.
        for (const auto& cost : level.costs)
            checkedAt(storages, static_cast<int32_t>(cost.resourceID), "global storages");

        playSound(&SoundStorage::researchStart);
        // Researches run one after another, so a new one starts at the finish of the last queued
        // one: with that at 50000 and d = 20000, it ends at 70000. The time factor is applied
        // once, here, so a later change of happiness does not move the queued finish.
        const int64_t start =
            me->runningResearch.empty() ? Utils::Now() : std::get<1>(me->runningResearch.back());
        const int64_t d =
            rulemath::truncToInt64(getResearchTimeFactor() * static_cast<float>(level.duration));
        me->runningResearch.emplace_back(resId, start + d, newResLvl);
        for (const auto& cost : level.costs) storages[static_cast<size_t>(cost.resourceID)] -= cost.amount;

        researchUpdate.invoke();
        managedPostRequest(Utils::encodeTuple(resId, newResLvl), "research");
        logEvent("upgradeResearch", idAndLevel(resId, newResLvl));
    });
}

// Pays to finish the front entry now. resId and newResLvl go only to the server and the analytics,
// while the local finish takes whatever is at the front, so the caller must pass the front entry's
// values.
void ResearchController::requestResearchGem(int32_t resId, int32_t newResLvl) {
    guarded("requestResearchGem", [&] {
        LocalMe* me = findMyself();
        if (!me) return report("requestResearchGem", "my record is not loaded");
        if (me->runningResearch.empty()) return report("requestResearchGem", "the research queue is empty");
        float& diamonds = checkedAt(me->playerResources.global_resource_storage,
                                    static_cast<int32_t>(GlobalResource::DIAMOND), "global storages");

        playSound(&SoundStorage::gemUsage);
        const int64_t F = std::get<1>(me->runningResearch.front());
        const int64_t N = Utils::Now();
        diamonds -= static_cast<float>(ConfigManager::calcTimeToGems(F - N));
        std::vector<std::tuple<int32_t, int64_t, int32_t>> moved;
        moved.reserve(me->runningResearch.size());
        // Every finish moves by N - F, which keeps the gaps between entries: with N = 4000,
        // finishes of 10000 and 25000 become 4000 and 19000.
        for (const auto& [id, finish, level] : me->runningResearch)
            moved.emplace_back(id, finish + N - F, level);
        me->runningResearch = std::move(moved);

        // update takes an entry only once its finish lies strictly in the past, and the front one
        // now ends at N itself, so it is finished directly.
        localFinishResearch();
        managedPostRequest(Utils::encodeTuple(resId, newResLvl), "finishResearch ");
        logEvent("gemResearch", idAndLevel(resId, newResLvl));
    });
}

void ResearchController::localFinishResearch() {
    LocalMe* me = findMyself();
    if (!me || me->runningResearch.empty()) return;
    const int64_t now = Utils::Now();
    const auto [id, finish, level] = me->runningResearch.front();

    // Production up to the finish counts at the old factors.
    updateCachesBefore(finish);
    if (id >= 0) {
        // Gaps are filled with -1, unresearched: id 5 on a list of 3 grows it to 6, with entries 3
        // and 4 at -1.
        if (me->scienceLevel.size() <= static_cast<size_t>(id))
            me->scienceLevel.resize(static_cast<size_t>(id) + 1, -1);
        me->scienceLevel[static_cast<size_t>(id)] = level;
    } else {
        // The entry is still removed below, so a bad id cannot hold up the queue or keep update
        // looping.
        report("localFinishResearch", "research id " + std::to_string(id) + " in the queue");
    }
    updateCachesAfter();
    if (now - finish < FINISH_SOUND_WINDOW_MS) {
        const auto& researchConfigs = ConfigManager::getResearchConfigs();
        const bool unit =
            id >= 0 && static_cast<size_t>(id) < researchConfigs.size() &&
            researchConfigs[static_cast<size_t>(id)].category == ResearchConfig::ResearchCategory::UNIT;
        playSound(unit ? &SoundStorage::unitResearched : &SoundStorage::otherResearched);
    }
    // This hook runs while the finished entry is still at the front of the queue; pointQuestDone
    // and researchUpdate come after its removal.
    if (InGameControllers::hooks.showResearchFinishedEvent)
        InGameControllers::hooks.showResearchFinishedEvent(id);
    me->runningResearch.erase(me->runningResearch.begin());
    if (InGameControllers::hooks.pointQuestDone)
        InGameControllers::hooks.pointQuestDone(GoldenPassActionType::RESEARCH_FINISH);
    researchUpdate.invoke();
}

void ResearchController::handleRelevantResponse(const nlohmann::json& res) {
    std::string error;
    auto answer = ApiAnswerResearch::fromJson(res, &error);
    if (!answer) return report("research answer", error);
    // This check comes before any change. A negative id becomes a huge index by the cast and is
    // rejected too.
    for (const auto& [id, finish, level] : answer->runningResearch)
        if (static_cast<size_t>(id) >= ConfigManager::getResearchConfigs().size())
            return report("research answer", "research " + std::to_string(id) + " is not configured");
    LocalMe* me = findMyself();
    if (!me) return report("research answer", "my record is not loaded");

    // Production up to the server's moment counts at the old factors.
    updateCachesBefore(answer->updateTimestamp);
    me->runningResearch = std::move(answer->runningResearch);
    me->scienceLevel = std::move(answer->scienceLevel);
    me->pass = answer->pass;
    if (InGameControllers::hooks.updateLootAvailableIndicator)
        InGameControllers::hooks.updateLootAvailableIndicator();
    updateCachesAfter();
    // Queue and levels are already replaced here, so the storages get their own guard: if they
    // cannot be set, researchUpdate is still raised.
    guarded("research answer", [&] {
        ResourceManager::setGlobalResourceStorage(answer->newGlobalResourceStorages, answer->updateTimestamp,
                                                  false);
    });
    researchUpdate.invoke();
}

void ResearchController::update(float) {
    const int64_t now = Utils::Now();
    // Several entries can end within one frame. Each call removes the front one, so the loop ends,
    // and the record is looked up again each time so as not to rely on a pointer from before the
    // hooks and events ran.
    for (LocalMe* me = findMyself();
         me && !me->runningResearch.empty() && std::get<1>(me->runningResearch.front()) < now;
         me = findMyself()) {
        localFinishResearch();
    }
}

void ResearchController::afterMyRecordRefetched() {
    updateCachesAfter();
    researchUpdate.invoke();
}

// Everything but warlords and settlers, scouts included, counts as army. onUnitTrainingStopped
// takes one off the same counter, so both calls need the same entityType for a unit.
void ResearchController::onUnitTrainStarted(PlayerEntityType entityType) {
    LocalMe* me = findMyself();
    if (!me) return;
    if (entityType == PlayerEntityType::WARLORD) {
        ++me->usedWarlords;
    } else if (entityType == PlayerEntityType::SETTLER) {
        ++me->usedSettlersize;
    } else {
        ++me->usedArmysize;
    }
}

void ResearchController::onUnitTrainingStopped(PlayerEntityType entityType) {
    LocalMe* me = findMyself();
    if (!me) return;
    if (entityType == PlayerEntityType::WARLORD) {
        --me->usedWarlords;
    } else if (entityType == PlayerEntityType::SETTLER) {
        --me->usedSettlersize;
    } else {
        --me->usedArmysize;
    }
}

int32_t ResearchController::getUsedArmySize() const {
    const LocalMe* me = findMyself();
    return me ? me->usedArmysize : 0;
}

int32_t ResearchController::getMaxArmySize() const {
    const ResearchLevel* level = myLevelOf(ResearchConfig::ARMYSIZEID);
    return level ? level->limit : 0;
}

int32_t ResearchController::getUnlockedTuppiCount() const {
    const ResearchLevel* level = myLevelOf(ResearchConfig::TUPPESSIZEID);
    return level ? level->limit : 0;
}

float ResearchController::getBuildingSpeedBonus() const {
    return sumIncrease({ResearchConfig::BUILDINGSPEED1ID, ResearchConfig::BUILDINGSPEED2ID,
                        ResearchConfig::BUILDINGSPEED3ID});
}

float ResearchController::getHunterProductionFactorFromResearch() const {
    return 1.f + sumIncrease({ResearchConfig::HUNTERPRODUCTION1ID, ResearchConfig::HUNTERPRODUCTION2ID,
                              ResearchConfig::HUNTERPRODUCTION3ID});
}

float ResearchController::getFisherProductionFactorFromResearch() const {
    return 1.f + sumIncrease({ResearchConfig::FISHPRODUCTION1ID, ResearchConfig::FISHPRODUCTION2ID,
                              ResearchConfig::FISHPRODUCTION3ID});
}

int32_t ResearchController::getUnitTrainingReductionFromResearch() const {
    int32_t sum = 0;
    for (int32_t id : {ResearchConfig::TRAININGTIMECOSTS1ID, ResearchConfig::TRAININGTIMECOSTS2ID,
                       ResearchConfig::TRAININGTIMECOSTS3ID, ResearchConfig::TRAININGTIMECOSTS4ID})
        if (const ResearchLevel* level = myLevelOf(id)) sum += level->limit;
    return sum;
}

int32_t ResearchController::getUnitTrainRoundsLeft(int32_t roundStart, PlayerEntityType unitType,
                                                   int32_t unitLevel,
                                                   const RealtimeCity::Building& trainBuilding) const {
    const LocalMe* me = findMyself();
    const int32_t happiness = me ? me->happiness : 0;
    const auto& happy = ConfigManager::tables().happinessConfig;
    const float f = happiness >= 1 ? happy.unitTrainRoundReduction : happy.unitTrainRoundIncrease;
    // With a positive factor, negative happiness makes h negative, so that subtracting it below
    // adds rounds.
    const int32_t h = rulemath::roundHalfEven(f * static_cast<float>(happiness));
    const int32_t currentRound = LoadedWorld::currentRound();
    // With buildtime 12, h = 2, reductions of 1 and 3, a start in round 40 and round 43 now, 12 -
    // 2 - 1 - 3 + 40 - 43 = 3 rounds remain. The leading int64_t makes the whole sum 64-bit.
    const int64_t r = int64_t{ConfigManager::getUnitConfig(unitType, unitLevel).buildtime} - h -
                      trainBuilding.getCurrentLevelConfig(0).trainTimeReduction -
                      getUnitTrainingReductionFromResearch() + roundStart - currentRound;
    return r > 1 ? rulemath::saturate<int32_t>(static_cast<double>(r)) : 1;
}

float ResearchController::getResearchTimeFactor() const {
    const LocalMe* me = findMyself();
    const float happiness = me ? static_cast<float>(me->happiness) : 0.f;
    // The bonus is rounded to whole percents: a researchSpeed of 0.02 at happiness 5 gives 0.1,
    // and the time factor becomes 1 / 1.1, about 0.91.
    const float bonus = static_cast<float>(rulemath::roundHalfEven(
                            ConfigManager::tables().happinessConfig.researchSpeed * happiness * 100.f)) /
                        100.f;
    const float sum = bonus + 1.f;
    // The negated test also catches NaN. Without it, a bonus of -1 would divide by zero and a
    // lower one would give negative durations.
    if (!(sum > 0.f)) return 1.f;
    return 1.f / sum;
}
