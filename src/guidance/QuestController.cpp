#include "guidance/QuestController.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "account/G.h"
#include "core/geometry/Utils.h"
#include "core/lang/LanguageStorage.h"
#include "core/net/MyTaskManager.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/physics/Layers.h"
#include "guidance/IG.h"
#include "guidance/TutorialManager.h"
#include "interaction/MinimapMenu.h"
#include "interaction/SharedCanvasController.h"
#include "world/actions/ApiAnswerQuest.h"
#include "world/actions/ResearchController.h"
#include "world/model/LocalMe.h"
#include "world/model/PlayerManager.h"
#include "world/model/RealtimeCity.h"
#include "world/model/ResourceManager.h"
#include "world/model/UnitCommand.h"

namespace {

using QuestTrigger = QuestController::QuestTrigger;
using QuestType = QuestTrigger::QuestType;
using CommandType = UnitCommand::CommandType;

const LocalMe* me() {
    return PlayerManager::findMyself();
}

double entryOf(const std::vector<double>& list, size_t k) {
    return k < list.size() ? list[k] : 0;
}

// The highest level I ever reached with that building.
double buildingLevel(BuildingType type) {
    const LocalMe* m = me();
    if (!m) return 0;
    const auto& levels = m->statistic.maxReachedBuildingLevel;
    const auto k = static_cast<size_t>(type);
    return k < levels.size() ? levels[k] : 0;
}

// The number of researched levels of a research (its level + 1; 0 when never researched).
double researchLevel(int32_t id) {
    const LocalMe* m = me();
    if (!m || id < 0 || static_cast<size_t>(id) >= m->scienceLevel.size()) return 0;
    return std::max(0, m->scienceLevel[static_cast<size_t>(id)] + 1);
}

// A statistic of my record, 0 without a record.
template <class Read>
std::function<double()> statistic(Read read) {
    return [read] {
        const LocalMe* m = me();
        return m ? static_cast<double>(read(m->statistic)) : 0.0;
    };
}

double countUnits(const std::function<bool(const Player::RealtimeUnit&)>& counts) {
    const LocalMe* m = me();
    if (!m || !m->units) return 0;
    double n = 0;
    for (const auto& [id, unit] : *m->units) n += counts(unit) ? 1 : 0;
    return n;
}

double unitsOfType(PlayerEntityType type) {
    return countUnits([type](const Player::RealtimeUnit& u) { return u.t == type; });
}

// 1 when one of my units of the type (any type when none) has an order of that kind.
double hasOrder(std::optional<PlayerEntityType> type, CommandType command) {
    return countUnits([&](const Player::RealtimeUnit& u) {
               return (!type || u.t == *type) && u.command && u.command->commandType == command;
           }) > 0
               ? 1
               : 0;
}

double countCities(const std::function<bool(const RealtimeCity&)>& counts) {
    const LocalMe* m = me();
    if (!m) return 0;
    double n = 0;
    for (const auto& [id, city] : m->realtimeCities) n += counts(city) ? 1 : 0;
    return n;
}

// The highest unit tier researched for any unit type, + 1.
double highestResearchedTier() {
    const ResearchController* research = IG::S ? IG::S->researchController : nullptr;
    if (!research || research->researchedTiers.empty())
        throw std::runtime_error("quest 35: no researched tiers to measure");
    return *std::max_element(research->researchedTiers.begin(), research->researchedTiers.end()) + 1;
}

QuestTrigger quest(QuestType type, std::function<double()> measure) {
    return QuestTrigger(type, std::move(measure), nullptr, std::nullopt);
}

QuestTrigger buildingQuest(BuildingType type) {
    return QuestTrigger(
        QuestType::REALTIME, [type] { return buildingLevel(type); }, nullptr, type);
}

QuestTrigger researchQuest(QuestType type, int32_t id) {
    return quest(type, [id] { return researchLevel(id); });
}

}  // namespace

QuestController::QuestTrigger::QuestTrigger(QuestType type, std::function<double()> measuringFunction,
                                            std::function<void()> help,
                                            std::optional<BuildingType> relatedBuilding)
    : id(idCounter++),
      type(type),
      measuringFunction(std::move(measuringFunction)),
      help(std::move(help)),
      relatedBuilding(relatedBuilding) {}

int32_t QuestController::QuestTrigger::getNextStageIndex() const {
    const LocalMe* m = me();
    if (!m || id < 0 || static_cast<size_t>(id) >= m->queststages.size()) return 0;
    return m->queststages[static_cast<size_t>(id)] + 1;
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
    return progressOf(measure, threshold) >= 1.0;
}

bool QuestController::QuestTrigger::isMainQuest() const {
    const LanguageStorage* lang = G::S ? G::S->languageStorage : nullptr;
    return lang && lang->getTextNullable("quest" + std::to_string(id) + "_desclong").has_value();
}

double QuestController::progressOf(double measure, int64_t threshold) {
    if (threshold <= 0) return 1.0;
    return measure / static_cast<double>(threshold);
}

const std::array<QuestController::QuestTrigger, QuestController::QUEST_COUNT>&
QuestController::questTrigger() {
    static const std::array<QuestTrigger, QUEST_COUNT> table = [] {
        using B = BuildingType;
        using T = QuestType;
        using S = PlayerStatistic;
        using E = PlayerEntityType;
        const auto global = [](GlobalResource r) {
            return [r] {
                const LocalMe* m = me();
                return m ? entryOf(m->statistic.totalProducedGlobalResources, static_cast<size_t>(r)) : 0.0;
            };
        };
        const auto local = [](LocalResource r) {
            return [r] {
                const LocalMe* m = me();
                return m ? entryOf(m->statistic.totalProducedLocalResources, static_cast<size_t>(r)) : 0.0;
            };
        };
        return std::array<QuestTrigger, QUEST_COUNT>{
            quest(T::STANDARD, statistic([](const S& s) { return s.roundsAlive; })),
            quest(T::REALTIME, local(LocalResource::WOOD)),
            quest(T::REALTIME, local(LocalResource::STONE)),
            quest(T::REALTIME, global(GlobalResource::GOLD)),
            quest(T::REALTIME, global(GlobalResource::SCIENCE)),
            quest(T::REALTIME, global(GlobalResource::HORSE)),
            quest(T::REALTIME, global(GlobalResource::IRON)),
            buildingQuest(B::MARKET),
            buildingQuest(B::FARM),
            buildingQuest(B::STONEMASON),
            buildingQuest(B::LUMBERJACK),
            buildingQuest(B::WALL),
            buildingQuest(B::BLACKSMITH),
            buildingQuest(B::ACADEMY),
            buildingQuest(B::BARRACKS),
            buildingQuest(B::HARBOR),
            quest(T::STANDARD, statistic([](const S& s) { return s.totalUnitsKilled; })),
            quest(T::STANDARD, statistic([](const S& s) { return s.totalUnitsBuilt; })),
            quest(T::STANDARD, statistic([](const S& s) { return s.totalHunterHarvests; })),
            quest(T::REALTIME, statistic([](const S& s) { return s.totalResearchesResearched; })),
            quest(T::CHALLENGE, statistic([](const S& s) { return s.currentCityCount; })),
            quest(T::REALTIME, [] { return PlayerManager::getMyClan() ? 1.0 : 0.0; }),
            buildingQuest(B::HORSESTABLE),
            buildingQuest(B::STORAGE),
            researchQuest(T::REALTIME, 3),
            researchQuest(T::CHALLENGE, 9),
            researchQuest(T::REALTIME, ConfigManager::ResearchConfig::TUPPESSIZEID),
            researchQuest(T::REALTIME, 7),
            researchQuest(T::REALTIME, 8),
            researchQuest(T::REALTIME, 11),
            researchQuest(T::REALTIME, 18),
            researchQuest(T::REALTIME, 20),
            researchQuest(T::REALTIME, ConfigManager::ResearchConfig::NEWAGERESEARCH1),
            quest(T::REALTIME,
                  [] { return countCities([](const RealtimeCity& c) { return c.flag.has_value(); }); }),
            quest(T::REALTIME,
                  [] {
                      const LocalMe* m = me();
                      return m ? static_cast<double>(m->equippedItems.size()) : 0.0;
                  }),
            quest(T::REALTIME, highestResearchedTier),
            quest(T::STANDARD, statistic([](const S& s) { return s.tuppiSent; })),
            quest(T::REALTIME, statistic([](const S& s) { return s.itemsUpgraded; })),
            quest(T::REALTIME,
                  [] {
                      const LocalMe* m = me();
                      return m ? static_cast<double>(m->rank_points) : 0.0;
                  }),
            quest(T::STANDARD,
                  statistic([](const S& s) { return s.totalCitiesCaptured + s.totalCitiesDestroyed; })),
            quest(T::STANDARD, statistic([](const S& s) { return s.currentTotalPopulation; })),
            // The minimap menu belongs to the scene, so a reload starts it unopened again.
            quest(T::REALTIME,
                  [] { return IG::S && IG::S->minimapMenu && IG::S->minimapMenu->wasEverOpen ? 1.0 : 0.0; }),
            quest(T::CHALLENGE, [] { return unitsOfType(E::ARCHER); }),
            quest(T::STANDARD, [] { return unitsOfType(E::MELEESHIP); }),
            quest(T::STANDARD, [] { return unitsOfType(E::TRANSPORTSHIP); }),
            quest(T::STANDARD, [] { return unitsOfType(E::CATAPULT); }),
            quest(T::STANDARD, [] { return unitsOfType(E::RANGEDSHIP); }),
            quest(T::STANDARD, [] { return unitsOfType(E::FISHERBOAT); }),
            quest(T::CHALLENGE, [] { return hasOrder(E::ARCHER, CommandType::MOVE); }),
            quest(T::REALTIME, [] { return hasOrder(std::nullopt, CommandType::UPGRADE); }),
            quest(T::REALTIME, [] { return hasOrder(E::RANGEDSHIP, CommandType::RANGEATTACK); }),
            quest(T::CHALLENGE, [] { return countCities([](const RealtimeCity& c) { return c.iC; }); }),
            quest(T::CHALLENGE, statistic([](const S& s) { return s.totalUnitsKilled; })),
            quest(T::CHALLENGE, statistic([](const S& s) { return s.totalHunterHarvests; })),
            quest(T::CHALLENGE, [] { return TutorialManager::tutorialFinished(0) ? 1.0 : 0.0; }),
            quest(T::CHALLENGE, statistic([](const S& s) { return s.totalPirateBasesKilled; })),
        };
    }();
    return table;
}

QuestController::QuestList QuestController::buildQuestList() {
    const auto& table = questTrigger();
    QuestList list;
    list.reserve(table.size());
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
            const auto progress = static_cast<float>(progressOf(measure, threshold));
            key = trigger.type == QuestType::REALTIME ? -10.f - progress : -progress;
        }
        // In front of equal keys already present.
        const auto at = std::lower_bound(list.begin(), list.end(), key,
                                         [](const auto& entry, float k) { return entry.first < k; });
        list.insert(at, {key, &trigger});
    }
    return list;
}

QuestController::QuestList QuestController::getAvailableQuestTriggers() {
    QuestList list = buildQuestList();
    updateClaimableQuestIndicator(list);
    return list;
}

std::string QuestController::queueRowText(const QuestTrigger& trigger) {
    const auto [measure, threshold] = trigger.getNextStageProgress();
    const std::string thresholdText = std::to_string(threshold);
    const LanguageStorage* lang = G::S ? G::S->languageStorage : nullptr;
    std::string text = lang ? lang->getText("quest" + std::to_string(trigger.id) + "_desc",
                                            {LanguageStorage::Arg(std::string_view(thresholdText))})
                            : "";
    text += trigger.isNextStageClaimable() ? " <color=green>(" : " <color=#FFD647>(";
    const double reached = std::min(std::trunc(measure), static_cast<double>(threshold));
    text += Utils::roundValue(static_cast<float>(reached), false) + "/" +
            Utils::roundValue(static_cast<float>(threshold), false) + ")";
    return text;
}

void QuestController::updateClaimableQuestIndicator(const QuestList& list) {
    if (!hud) return;
    if (hud->questElementsGrid) {
        for (int i = hud->questElementsGrid->childCount() - 1; i >= 0; --i)
            engine().destroy(hud->questElementsGrid->child(i));
        for (const auto& [key, trigger] : list) {
            if (trigger->claimedAllStages() || !trigger->isMainQuest()) continue;
            engine::GameObject* row = engine().instantiate(hud->questElement, hud->questElementsGrid);
            if (!row || row->childCount() < 2) continue;
            UiBuild::writeText(row->child(0)->getComponent<SmartText>(), queueRowText(*trigger));
            row->child(1)->setActive(trigger->type == QuestType::CHALLENGE);
        }
    }
    int32_t claimable = 0;
    for (const auto& [key, trigger] : list)
        if (!trigger->claimedAllStages() && trigger->isNextStageClaimable()) ++claimable;
    if (hud->claimableQuestNumber) {
        hud->claimableQuestNumber->gameObject().setActive(claimable > 0);
        if (claimable > 0) UiBuild::setPlainText(hud->claimableQuestNumber, std::to_string(claimable));
    }
    if (hud->questButton) hud->questButton->setHighlighted(claimable > 0);
}

void QuestController::requestQuestClaim(int32_t questId, int32_t newQuestLevel) {
    managedPostRequest(Utils::encodeTuple(questId, newQuestLevel), CLAIM_ROUTE);
    logEvent("claimQuest", {{"type", int64_t{questId}}, {"lvl", int64_t{newQuestLevel}}});
}

void QuestController::handleRelevantResponse(const nlohmann::json& res) {
    std::string error;
    auto answer = ApiAnswerQuest::fromJson(res, &error);
    if (!answer) return report("quest answer", error);
    LocalMe* m = findMyself();
    if (!m) return report("quest answer", "my record is not loaded");
    RealtimeCity* city = findMyCity(answer->cityId);
    if (!city) return report("quest answer", "city " + std::to_string(answer->cityId) + " is not mine");

    m->queststages = std::move(answer->queststages);
    ResourceManager::setGlobalResourceStorage(answer->newGlobalResourceStorages, answer->updateTimestamp,
                                              false);
    city->setLocalResourceStorages(std::move(answer->newLocalResourceStorages), answer->updateTimestamp);
    questUpdate.invoke();
}

void QuestController::reportShortQuestTables() {
    const size_t configured = ConfigManager::tables().questConfigs.size();
    const LocalMe* m = me();
    const size_t stages = m ? m->queststages.size() : 0;
    if (configured < QUEST_COUNT)
        report("quests", "the world configuration holds " + std::to_string(configured) +
                             " quests; the missing ones count as fully claimed");
    if (m && stages < QUEST_COUNT)
        report("quests", "my record holds " + std::to_string(stages) +
                             " quest stages; the missing ones count as none claimed");
}

void QuestController::start() {
    DataController::start();
    layerMask = static_cast<int32_t>(engine::Layers::getMask({"ClickPlane"}));
    reportShortQuestTables();
    guarded("getAvailableQuestTriggers", [this] { getAvailableQuestTriggers(); });
}

void QuestController::update(float dt) {
    DataController::update(dt);
    timeLeft -= dt;
    if (timeLeft > 0) return;
    timeLeft += REBUILD_SECONDS;
    guarded("getAvailableQuestTriggers", [this] { getAvailableQuestTriggers(); });
}

QuestController* QuestController::build(engine::GameObject& owner, IG& registry) {
    auto* c = owner.addComponent<QuestController>();
    registry.questController = c;
    c->hud = registry.sharedCanvasController;
    return c;
}
