#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "core/types/WorldEnums.h"
#include "world/rules/ConfigManager.h"

class PlayerEntity;

// The quests of the world being played: the fixed table of 56 quests and the list of the quests the
// player sees, in display order. So far the least the map input and the town hall need: the notice
// that the player selected an entity, the table with its building-level measures (every other quest
// measures 0 until its measure is wired) and the dependency-filtered, sorted quest list. Main thread.
class QuestController {
public:
    static constexpr int32_t QUEST_COUNT = 56;

    // One quest of the table: how its progress is measured and which city building it is about.
    class QuestTrigger {
    public:
        enum class QuestType : int32_t { STANDARD = 0, REALTIME = 1, CHALLENGE = 2 };

        QuestTrigger(QuestType type, std::function<double()> measuringFunction,
                     std::optional<BuildingType> relatedBuilding);

        int32_t id = 0;  // position in the table
        QuestType type = QuestType::STANDARD;
        std::function<double()> measuringFunction;
        std::optional<BuildingType> relatedBuilding;

        // My last claimed stage + 1 (0: none claimed); 0 while my record holds no entry for the quest.
        int32_t getNextStageIndex() const;
        // Stages of the quest's configuration; 0 when the configuration has no entry for it.
        int32_t getStageCount() const;
        bool claimedAllStages() const;
        // Only while a stage is left to claim.
        const ConfigManager::QuestStageConfig& getNextStageConfig() const;
        // (measure, threshold of the next stage); a measure that fails is reported and counts 0.
        std::pair<double, int64_t> getNextStageProgress() const;
        bool isNextStageClaimable() const;

    private:
        static inline int32_t idCounter = 0;
    };

    using QuestList = std::vector<std::pair<float, const QuestTrigger*>>;  // ascending keys

    // The table, made once in id order.
    static const std::array<QuestTrigger, QUEST_COUNT>& questTrigger();
    static const std::array<QuestTrigger, QUEST_COUNT>& getAllQuestTriggers() { return questTrigger(); }
    // The quests whose next stage's dependencies are claimed (dependencies on ids of 56 and more never
    // block), open REALTIME quests first, then the other open ones, each by falling progress, fully
    // claimed ones last; among equal keys the higher id first.
    static QuestList getAvailableQuestTriggers();

    // entity may be null.
    void onEntitySelected(PlayerEntity* /*entity*/) {}
};
