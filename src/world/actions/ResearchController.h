#pragma once

#include <cstdint>
#include <vector>

#include "core/types/WorldEnums.h"
#include "engine/Event.h"
#include "world/actions/DataController.h"
#include "world/model/RealtimeCity.h"
#include "world/rules/ConfigManager.h"

class InGameControllers;

// Runs my research: starts levels (queue entry, costs, "research"), finishes queue heads by the clock
// every frame and for gems ("finishResearch "), applies the server's research answers, and derives
// from my levels what the rest of the game reads: the highest trainable tier per unit type and the
// research that granted it, the science factors on production, the army and explorer limits, the
// building speed bonus, the hunter and fisher yields and the rounds a unit still needs in training.
// Newest-only; published as IG::researchController. The research screen checks costs, dependencies,
// queue length and permissions before it calls. Main thread only.
class ResearchController final : public DataController {
public:
    using ResearchLevel = ConfigManager::ResearchConfig::ResearchLevel;

    static constexpr int64_t FINISH_SOUND_WINDOW_MS = 200;

    // Raised after a research start, a local finish and an applied answer.
    static inline engine::Event<> researchUpdate;

    // By PlayerEntityType: the highest level of that unit type that I may train (-1 none), and the
    // research that granted it (-1 none). One entry per unit series of the configuration.
    std::vector<int32_t> researchedTiers;
    std::vector<int32_t> relevantResearchIds;

    ResearchController() : DataController(true) {}

    // Queues the level (it starts when the last entry ends, now for an empty queue, and lasts the
    // level's duration times getResearchTimeFactor) and pays its costs.
    void requestResearchStart(int32_t resId, int32_t newResLvl);
    // Finishes the queue's head now for gems; every entry moves earlier by the head's remaining time.
    void requestResearchGem(int32_t resId, int32_t newResLvl);
    // Finishes the queue's head: storages accrued to its finish at the old factors, the level, the
    // caches, the sound when it ended less than 200 ms ago, the event bar, pass points, the event.
    void localFinishResearch();
    // An ApiAnswerResearch replaces my levels, queue, pass and global storages.
    void handleRelevantResponse(const nlohmann::json& res) override;

    // My level of that research; -1 when not researched or unknown.
    int32_t getScienceLevel(int32_t id) const;
    // Accrues my global storages and every city's local storages to timestamp.
    void updateCachesBefore(int64_t timestamp);
    // The science factors, my research count, the unit caches and my points.
    void updateCachesAfter();
    void updateResearchedUnitCaches();

    // A unit counted in or out of my used units: WARLORD, SETTLER, or the army for any other type.
    static void onUnitTrainStarted(PlayerEntityType entityType);
    static void onUnitTrainingStopped(PlayerEntityType entityType);

    int32_t getUsedArmySize() const;
    // The limit of ARMYSIZEID at my level; 0 while it is not researched.
    int32_t getMaxArmySize() const;
    // 0 while TUPPESSIZEID is not researched, else its limit at my level.
    int32_t getUnlockedTuppiCount() const;
    // Summed resourceIncrease of the three building-speed researches at my levels.
    float getBuildingSpeedBonus() const;
    float getHunterProductionFactorFromResearch() const;
    float getFisherProductionFactorFromResearch() const;
    // Summed limits of the four training-time researches at my levels.
    int32_t getUnitTrainingReductionFromResearch() const;
    // Rounds the unit still needs, at least 1. Configuration misses raise ConfigManager::LookupError.
    int32_t getUnitTrainRoundsLeft(int32_t roundStart, PlayerEntityType unitType, int32_t unitLevel,
                                   const RealtimeCity::Building& trainBuilding) const;
    // 1 / (1 + happiness bonus), single precision; 1 when the bonus is -1 or less.
    float getResearchTimeFactor() const;

    void awake() override;
    // Finishes each queue head whose end lies before now.
    void update(float dt) override;

    static ResearchController* build(engine::GameObject& owner, InGameControllers& registry);

protected:
    void afterMyRecordRefetched() override;

private:
    // The configured values of my level of that research; null when not researched or not configured.
    const ResearchLevel* myLevelOf(int32_t resId) const;
    float sumIncrease(std::initializer_list<int32_t> ids) const;
};
