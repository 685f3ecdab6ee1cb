#include "guidance/QuestController.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "core/net/MyTaskManager.h"
#include "world/model/LocalMe.h"
#include "world/model/PlayerManager.h"

namespace {

using QuestTrigger = QuestController::QuestTrigger;
using QuestType = QuestTrigger::QuestType;

// The highest level I ever reached with that building.
double buildingLevel(BuildingType type) {
    const LocalMe* me = PlayerManager::findMyself();
    if (!me) return 0;
    const auto& levels = me->statistic.maxReachedBuildingLevel;
    const auto k = static_cast<size_t>(type);
    return k < levels.size() ? levels[k] : 0;
}

QuestTrigger nothingMeasured(QuestType type) {
    return QuestTrigger(
        type, [] { return 0.0; }, std::nullopt);
}

QuestTrigger buildingQuest(BuildingType type) {
    return QuestTrigger(
        QuestType::REALTIME, [type] { return buildingLevel(type); }, type);
}

}  // namespace

QuestController::QuestTrigger::QuestTrigger(QuestType type, std::function<double()> measuringFunction,
                                            std::optional<BuildingType> relatedBuilding)
    : id(idCounter++),
      type(type),
      measuringFunction(std::move(measuringFunction)),
      relatedBuilding(relatedBuilding) {}

int32_t QuestController::QuestTrigger::getNextStageIndex() const {
    const LocalMe* me = PlayerManager::findMyself();
    if (!me || id < 0 || static_cast<size_t>(id) >= me->queststages.size()) return 0;
    return me->queststages[static_cast<size_t>(id)] + 1;
}

int32_t QuestController::QuestTrigger::getStageCount() const {
    const auto& configs = ConfigManager::tables().questConfigs;
    if (id < 0 || static_cast<size_t>(id) >= configs.size()) return 0;
    return static_cast<int32_t>(configs[static_cast<size_t>(id)].stages.size());
}

bool QuestController::QuestTrigger::claimedAllStages() const {
    return getNextStageIndex() >= getStageCount();
}

const ConfigManager::QuestStageConfig& QuestController::QuestTrigger::getNextStageConfig() const {
    const auto& configs = ConfigManager::tables().questConfigs;
    const int32_t next = getNextStageIndex();
    if (id < 0 || static_cast<size_t>(id) >= configs.size() || next < 0 ||
        static_cast<size_t>(next) >= configs[static_cast<size_t>(id)].stages.size())
        throw ConfigManager::LookupError("quest " + std::to_string(id) + " has no stage " +
                                         std::to_string(next));
    return configs[static_cast<size_t>(id)].stages[static_cast<size_t>(next)];
}

std::pair<double, int64_t> QuestController::QuestTrigger::getNextStageProgress() const {
    double measure = 0;
    try {
        measure = measuringFunction ? measuringFunction() : 0;
    } catch (const std::exception& e) {
        MyTaskManager::reportException(e);
        measure = 0;
    }
    return {measure, getNextStageConfig().threshold};
}

bool QuestController::QuestTrigger::isNextStageClaimable() const {
    const auto [measure, threshold] = getNextStageProgress();
    return measure >= static_cast<double>(threshold);
}

const std::array<QuestController::QuestTrigger, QuestController::QUEST_COUNT>&
QuestController::questTrigger() {
    // Quests 7 to 15, 22 and 23 measure the highest level reached with their building.
    static const std::array<QuestTrigger, QUEST_COUNT> table = [] {
        using B = BuildingType;
        using T = QuestType;
        return std::array<QuestTrigger, QUEST_COUNT>{
            nothingMeasured(T::STANDARD),  nothingMeasured(T::REALTIME),  nothingMeasured(T::REALTIME),
            nothingMeasured(T::REALTIME),  nothingMeasured(T::REALTIME),  nothingMeasured(T::REALTIME),
            nothingMeasured(T::REALTIME),  buildingQuest(B::MARKET),      buildingQuest(B::FARM),
            buildingQuest(B::STONEMASON),  buildingQuest(B::LUMBERJACK),  buildingQuest(B::WALL),
            buildingQuest(B::BLACKSMITH),  buildingQuest(B::ACADEMY),     buildingQuest(B::BARRACKS),
            buildingQuest(B::HARBOR),      nothingMeasured(T::STANDARD),  nothingMeasured(T::STANDARD),
            nothingMeasured(T::STANDARD),  nothingMeasured(T::REALTIME),  nothingMeasured(T::CHALLENGE),
            nothingMeasured(T::REALTIME),  buildingQuest(B::HORSESTABLE), buildingQuest(B::STORAGE),
            nothingMeasured(T::REALTIME),  nothingMeasured(T::CHALLENGE), nothingMeasured(T::REALTIME),
            nothingMeasured(T::REALTIME),  nothingMeasured(T::REALTIME),  nothingMeasured(T::REALTIME),
            nothingMeasured(T::REALTIME),  nothingMeasured(T::REALTIME),  nothingMeasured(T::REALTIME),
            nothingMeasured(T::REALTIME),  nothingMeasured(T::REALTIME),  nothingMeasured(T::REALTIME),
            nothingMeasured(T::STANDARD),  nothingMeasured(T::REALTIME),  nothingMeasured(T::REALTIME),
            nothingMeasured(T::STANDARD),  nothingMeasured(T::STANDARD),  nothingMeasured(T::REALTIME),
            nothingMeasured(T::CHALLENGE), nothingMeasured(T::STANDARD),  nothingMeasured(T::STANDARD),
            nothingMeasured(T::STANDARD),  nothingMeasured(T::STANDARD),  nothingMeasured(T::STANDARD),
            nothingMeasured(T::CHALLENGE), nothingMeasured(T::REALTIME),  nothingMeasured(T::REALTIME),
            nothingMeasured(T::CHALLENGE), nothingMeasured(T::CHALLENGE), nothingMeasured(T::CHALLENGE),
            nothingMeasured(T::CHALLENGE), nothingMeasured(T::CHALLENGE),
        };
    }();
    return table;
}

QuestController::QuestList QuestController::getAvailableQuestTriggers() {
    const auto& table = questTrigger();
    QuestList list;
    for (const QuestTrigger& trigger : table) {
        const bool done = trigger.claimedAllStages();
        if (!done) {
            bool blocked = false;
            for (const auto& dependency : trigger.getNextStageConfig().dependencies) {
                if (dependency.id < 0 || dependency.id >= QUEST_COUNT) continue;
                if (dependency.stage >= table[static_cast<size_t>(dependency.id)].getNextStageIndex()) {
                    blocked = true;
                    break;
                }
            }
            if (blocked) continue;
        }
        float key = std::numeric_limits<float>::max();
        if (!done) {
            const auto [measure, threshold] = trigger.getNextStageProgress();
            const auto progress = static_cast<float>(measure / static_cast<double>(threshold));
            key = trigger.type == QuestType::REALTIME ? -10.f - progress : -progress;
        }
        // In front of equal keys already present.
        const auto at = std::lower_bound(list.begin(), list.end(), key,
                                         [](const auto& entry, float k) { return entry.first < k; });
        list.insert(at, {key, &trigger});
    }
    return list;
}
