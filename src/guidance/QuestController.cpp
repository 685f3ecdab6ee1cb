/*
 * Measures the player's quests, decides which are on offer and in what order, shows the open ones
 * in the HUD and guides the player towards them. A fixed table pairs each quest id with a
 * measuring function and an optional help action, both reading the live record and scene when
 * called. The periodic rebuild compares measures with the configured stage thresholds, sorts the
 * list and refreshes the HUD. Claims go to the server, and the answer replaces the stored quest
 * stages and resources before listeners are told. Help actions move the camera, select entities or
 * start the button pointer, if necessary after the player has left the city. Selecting an own
 * settler, hunter or scout additionally suggests a destination found by a map search.
 */
#include "guidance/QuestController.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "account/G.h"
#include "core/app/ToastManager.h"
#include "core/geometry/SortedDuplicateList.h"
#include "core/geometry/Utils.h"
#include "core/lang/LanguageStorage.h"
#include "core/net/MyTaskManager.h"
#include "core/storage/SettingsManager.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/physics/Layers.h"
#include "engine/physics/RaycastHit.h"
#include "guidance/ButtonNavigator.h"
#include "guidance/IG.h"
#include "guidance/TutorialManager.h"
#include "interaction/MapViewCanvasController.h"
#include "interaction/MapViewInputController.h"
#include "interaction/MinimapMenu.h"
#include "interaction/SharedCanvasController.h"
#include "map/objects/CityContainer.h"
#include "map/views/CEO.h"
#include "map/views/CameraController.h"
#include "map/views/CityView.h"
#include "map/views/MapView.h"
#include "menus/city/BuildingCardScript.h"
#include "menus/city/ResearchMenu.h"
#include "menus/city/ResearchNode.h"
#include "menus/city/TownHallScript.h"
#include "world/actions/ApiAnswerQuest.h"
#include "world/actions/ResearchController.h"
#include "world/model/City.h"
#include "world/model/CivilUnit.h"
#include "world/model/LocalMe.h"
#include "world/model/MilitaryUnit.h"
#include "world/model/PirateBase.h"
#include "world/model/PlayerManager.h"
#include "world/model/RealtimeCity.h"
#include "world/model/ResourceManager.h"
#include "world/model/Ruine.h"
#include "world/model/UnitCommand.h"
#include "world/rules/RulesContext.h"

namespace {

using QuestTrigger = QuestController::QuestTrigger;
using QuestType = QuestTrigger::QuestType;
using CommandType = UnitCommand::CommandType;

// Looked up afresh on each call and null while no record is loaded, which is why the measures
// below fall back to 0.
const LocalMe* me() {
    return PlayerManager::findMyself();
}

// A list shorter than the resource enum reads as 0 for the missing entries, so a resource without
// a counter yet is simply "nothing produced".
double entryOf(const std::vector<double>& list, size_t k) {
    return k < list.size() ? list[k] : 0;
}

// The highest level I ever reached with that building.
double buildingLevel(BuildingType type) {
    // The list is indexed by the enum value. A missing record or a list too short for this
    // building gives level 0.
    const LocalMe* m = me();
    if (!m) return 0;
    const auto& levels = m->statistic.maxReachedBuildingLevel;
    const auto k = static_cast<size_t>(type);
    return k < levels.size() ? levels[k] : 0;
}

// The number of researched levels of a research (its level + 1; 0 when never researched).
double researchLevel(int32_t id) {
    // The stored level starts counting at 0 for the first researched one, hence the + 1: a stored
    // 2 gives 3, a stored -1 gives 0. An id outside the list also gives 0.
    const LocalMe* m = me();
    if (!m || id < 0 || static_cast<size_t>(id) >= m->scienceLevel.size()) return 0;
    return std::max(0, m->scienceLevel[static_cast<size_t>(id)] + 1);
}

// A statistic of my record, 0 without a record.
template <class Read>
std::function<double()> statistic(Read read) {
    // The closure keeps only the reader and fetches the record on each call, so the quest table
    // can be built before a record exists and stays valid when the record is replaced.
    return [read] {
        const LocalMe* m = me();
        return m ? static_cast<double>(read(m->statistic)) : 0.0;
    };
}

// The unit map is optional in the record; while it is absent the count is 0, the same as owning no
// units.
double countUnits(const std::function<bool(const Player::RealtimeUnit&)>& counts) {
    const LocalMe* m = me();
    if (!m || !m->units) return 0;
    double n = 0;
    for (const auto& [id, unit] : *m->units) n += counts(unit) ? 1 : 0;
    return n;
}

// Counts the units in the record now, not those ever built, so the progress of such a quest can
// fall again when units are lost.
double unitsOfType(PlayerEntityType type) {
    return countUnits([type](const Player::RealtimeUnit& u) { return u.t == type; });
}

// 1 when one of my units of the type (any type when none) has an order of that kind.
double hasOrder(std::optional<PlayerEntityType> type, CommandType command) {
    // The count is reduced to 1 or 0, so five archers with a move order measure the same as one.
    // Units without an order are skipped before the order kind is read.
    return countUnits([&](const Player::RealtimeUnit& u) {
               return (!type || u.t == *type) && u.command && u.command->commandType == command;
           }) > 0
               ? 1
               : 0;
}

// Counts over the cities held at this moment, so losing a city can lower the measure.
double countCities(const std::function<bool(const RealtimeCity&)>& counts) {
    const LocalMe* m = me();
    if (!m) return 0;
    double n = 0;
    for (const auto& [id, city] : m->realtimeCities) n += counts(city) ? 1 : 0;
    return n;
}

// The highest unit tier researched for any unit type, + 1.
double highestResearchedTier() {
    // Raising instead of returning 0 makes the missing data visible: getNextStageProgress catches
    // it, reports it and lets the quest count as 0.
    const ResearchController* research = IG::S ? IG::S->researchController : nullptr;
    if (!research || research->researchedTiers.empty())
        throw std::runtime_error("quest 35: no researched tiers to measure");
    // Tiers count from 0, so researched tiers 0, 2 and 1 measure 3.
    return *std::max_element(research->researchedTiers.begin(), research->researchedTiers.end()) + 1;
}

// For quests not tied to one building. Without a help argument the trigger's help stays an empty
// function, so test it before calling it.
QuestTrigger quest(QuestType type, std::function<double()> measure, std::function<void()> help = nullptr) {
    return QuestTrigger(type, std::move(measure), std::move(help), std::nullopt);
}

// The one building type drives the measure, the help and the related building, so the three can't
// drift apart.
QuestTrigger buildingQuest(BuildingType type) {
    return QuestTrigger(
        QuestType::REALTIME, [type] { return buildingLevel(type); },
        QuestController::reported("building upgrade help", QuestController::genBuildingUpgradeHelper(type)),
        type);
}

// The same research id feeds the measure and the help. The quest type is a parameter because
// research quests occur both as REALTIME and as CHALLENGE.
QuestTrigger researchQuest(QuestType type, int32_t id) {
    return quest(
        type, [id] { return researchLevel(id); },
        QuestController::reported("research help", QuestController::genResearchUpgradeHelper(id)));
}

// ---- what the help actions reach in the scene

using Mode = CameraController::TransitionMode;

// Also false when the scene or its view owner is absent. Callers then take their city branch, so
// that branch has to cope with a missing scene itself.
bool onMapView() {
    return IG::S && IG::S->ceo && IG::S->ceo->getActiveViewType() == CEO::ViewType::MAP;
}

// Does nothing while the scene, the map view or its camera is missing, so help actions can call it
// without checks of their own.
void focusMapCamera(Int2D hex, float zoom) {
    if (IG::S && IG::S->mapView && IG::S->mapView->cameraController)
        IG::S->mapView->cameraController->focusOn(Utils::coordToVec(hex, 0.0f), Mode::SMOOTH, zoom);
}

// The pointer over steps; a missing step raises, so that the help's report names it.
void navigate(const std::vector<SmartButton*>& steps, bool optional, const std::string& what) {
    // All steps are checked before the pointer starts, so a sequence with a gap never begins and
    // leaves the player halfway.
    for (const SmartButton* b : steps)
        if (!b) throw std::runtime_error("no button for the pointer step: " + what);
    if (!IG::S || !IG::S->buttonNavigator) throw std::runtime_error("no button pointer in the scene");
    IG::S->buttonNavigator->startNavigation(steps, optional, 0);
}

// The first city in the record's own order is what the help actions treat as the capital. The
// pointer leads into the record's container, so use it at once rather than storing it in a delayed
// action.
const RealtimeCity* firstOwnCity() {
    const LocalMe* m = me();
    if (!m || m->realtimeCities.empty()) return nullptr;
    return &m->realtimeCities.begin()->second;
}

SharedCanvasController* hudOf() {
    return IG::S ? IG::S->sharedCanvasController : nullptr;
}

// A HUD button of the menu row, with the row's open button first while the row is closed.
void navigateToRowButton(SmartButton* SharedCanvasController::*button, const char* what) {
    // Takes a pointer to the HUD member rather than the button itself, so the button is read from
    // the HUD when the help runs, not when the quest table is built.
    SharedCanvasController* hud = hudOf();
    if (!hud) throw std::runtime_error("no HUD for the pointer step: " + std::string(what));
    std::vector<SmartButton*> steps;
    if (!hud->buttonsBarOpen) steps.push_back(hud->buttonRowOpenButton);
    steps.push_back(hud->*button);
    navigate(steps, false, what);
}

// Quests 48, 52, 53: the camera to my nearest unit of that type around the screen centre, selected.
template <class Kind>
std::function<void()> nearestOwnUnitHelp(PlayerEntityType type, float zoom) {
    // Two closures with their own copies of type and zoom, because the inner one may run long
    // after the outer has returned. The scene and the unit are looked up only in the inner one,
    // since findCloseEntity works only in map view.
    return [type, zoom] {
        QuestController::helpAfterCityLeave([type, zoom] {
            if (!IG::S || !IG::S->questController) return;
            Kind* unit = IG::S->questController->findCloseEntity<Kind>(type, DiplomacyStatus::MINE);
            if (!unit) return;
            focusMapCamera(unit->p, zoom);
            QuestController::selectEntity(type, unit->p);
        });
    };
}

}  // namespace

// Each construction takes the next id from the shared counter, so the order in which triggers are
// built fixes which configuration, server stage and texts a quest gets. Building a trigger outside
// the table would use up an id.
QuestController::QuestTrigger::QuestTrigger(QuestType type, std::function<double()> measuringFunction,
                                            std::function<void()> help,
                                            std::optional<BuildingType> relatedBuilding)
    : id(idCounter++),
      type(type),
      measuringFunction(std::move(measuringFunction)),
      help(std::move(help)),
      relatedBuilding(relatedBuilding) {}

// The record stores the last claimed stage, so the next one is that + 1: a stored 2 makes stage 3
// the next. A quest without an entry starts at 0, as if -1 were stored.
int32_t QuestController::QuestTrigger::getNextStageIndex() const {
    const LocalMe* m = me();
    if (!m || id < 0 || static_cast<size_t>(id) >= m->queststages.size()) return 0;
    return m->queststages[static_cast<size_t>(id)] + 1;
}

// A quest the configuration doesn't hold has 0 stages, which makes claimedAllStages true for it
// and keeps it away from the stage lookup.
int32_t QuestController::QuestTrigger::getStageCount() const {
    const auto& configs = ConfigManager::tables().questConfigs;
    if (id < 0 || static_cast<size_t>(id) >= configs.size()) return 0;
    return static_cast<int32_t>(configs[static_cast<size_t>(id)].stages.size());
}

// With three stages (0 to 2) this turns true once stage 2 is claimed, as the next index is then 3.
// The >= also covers a server stage beyond a shortened configuration.
bool QuestController::QuestTrigger::claimedAllStages() const {
    return getNextStageIndex() >= getStageCount();
}

// Raises when no stage is left, so test claimedAllStages first, as buildQuestList and
// updateClaimableQuestIndicator do. The progress functions below come through here and share that
// precondition.
const ConfigManager::QuestStageConfig& QuestController::QuestTrigger::getNextStageConfig() const {
    const auto& configs = ConfigManager::tables().questConfigs;
    const int32_t next = getNextStageIndex();
    if (id < 0 || static_cast<size_t>(id) >= configs.size() || next < 0 ||
        static_cast<size_t>(next) >= configs[static_cast<size_t>(id)].stages.size())
        throw ConfigManager::LookupError("quest " + std::to_string(id) + " has no stage " +
                                         std::to_string(next));
    return configs[static_cast<size_t>(id)].stages[static_cast<size_t>(next)];
}

// Returns the measure together with the threshold of the stage to be claimed next.
std::pair<double, int64_t> QuestController::QuestTrigger::getNextStageProgress() const {
    double measure = 0;
    // A measure that raises, such as the one for researched tiers, is reported and counts as 0, so
    // one failing quest doesn't stop the rest of the list from being built.
    try {
        measure = measuringFunction ? measuringFunction() : 0;
    } catch (const std::exception& e) {
        MyTaskManager::reportException(e);
        measure = 0;
    }
    // The lookup stays outside the try block, so asking for a fully claimed quest still raises
    // instead of looking like zero progress.
    return {measure, getNextStageConfig().threshold};
}

// Works on the exact measure, not the rounded text: 9.9 of 10 gives 0.99 and is not claimable yet.
bool QuestController::QuestTrigger::isNextStageClaimable() const {
    const auto [measure, threshold] = getNextStageProgress();
    return progressOf(measure, threshold) >= 1.0;
}

// What counts as a main quest is decided by the language data: it has a text "quest<id>_desclong".
// Without language storage no quest is a main quest and the HUD list stays empty.
bool QuestController::QuestTrigger::isMainQuest() const {
    const LanguageStorage* lang = G::S ? G::S->languageStorage : nullptr;
    return lang && lang->getTextNullable("quest" + std::to_string(id) + "_desclong").has_value();
}

// A threshold of 0 or less counts as reached, which also avoids dividing by zero. The result isn't
// capped, so 15 of 10 gives 1.5 and such a quest sorts ahead of one at 1.0 of the same type.
double QuestController::progressOf(double measure, int64_t threshold) {
    if (threshold <= 0) return 1.0;
    return measure / static_cast<double>(threshold);
}

// Built on the first call and kept for the rest of the program, so pointers to its entries stay
// valid. The row order is the quest identity: ids are taken as the rows are constructed, and
// dependencies index this table by id. Inserting or moving a row would give the later quests
// another quest's configuration, claimed stages and texts.
const std::array<QuestController::QuestTrigger, QuestController::QUEST_COUNT>&
QuestController::questTrigger() {
    static const std::array<QuestTrigger, QUEST_COUNT> table = [] {
        using B = BuildingType;
        using T = QuestType;
        using S = PlayerStatistic;
        using E = PlayerEntityType;
        // Called while the table is built, each returns a closure holding only the resource; the
        // record is read when the quest is measured.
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
        // One help action shared by the two item quests, the one for equipped and the one for
        // upgraded items.
        const auto forgeHelp = QuestController::reported("forge help", [] {
            navigateToRowButton(&SharedCanvasController::craftingMenuButton, "forge button");
        });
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
            quest(T::CHALLENGE, statistic([](const S& s) { return s.currentCityCount; }),
                  QuestController::reported("settler help", QuestController::settlerHelp)),
            quest(
                T::REALTIME, [] { return PlayerManager::getMyClan() ? 1.0 : 0.0; },
                QuestController::reported("alliance help",
                                          [] {
                                              navigateToRowButton(&SharedCanvasController::vellmarkMenuButton,
                                                                  "alliance menu button");
                                          })),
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
            quest(
                T::REALTIME,
                [] { return countCities([](const RealtimeCity& c) { return c.flag.has_value(); }); },
                QuestController::reported("premium help",
                                          [] {
                                              SharedCanvasController* hud = hudOf();
                                              // A missing HUD is passed on as a null step on
                                              // purpose: navigate turns it into an error that
                                              // names the button.
                                              navigate({hud ? hud->premiumMenuButton : nullptr}, false,
                                                       "premium menu button");
                                          })),
            quest(
                T::REALTIME,
                [] {
                    const LocalMe* m = me();
                    return m ? static_cast<double>(m->equippedItems.size()) : 0.0;
                },
                forgeHelp),
            quest(T::REALTIME, highestResearchedTier),
            quest(T::STANDARD, statistic([](const S& s) { return s.tuppiSent; }),
                  QuestController::reported("ruin help",
                                            [] {
                                                // The search needs the map, so the whole lookup is
                                                // deferred until the city has been left. The scene
                                                // is checked again inside because it may have
                                                // changed by then.
                                                QuestController::helpAfterCityLeave([] {
                                                    if (!IG::S || !IG::S->questController) return;
                                                    if (Ruine* ruin =
                                                            IG::S->questController->findCloseEntity<Ruine>(
                                                                std::nullopt, std::nullopt))
                                                        focusMapCamera(ruin->p, 0.8f);
                                                });
                                            })),
            quest(T::REALTIME, statistic([](const S& s) { return s.itemsUpgraded; }), forgeHelp),
            quest(T::REALTIME,
                  [] {
                      const LocalMe* m = me();
                      return m ? static_cast<double>(m->rank_points) : 0.0;
                  }),
            quest(T::STANDARD,
                  statistic([](const S& s) { return s.totalCitiesCaptured + s.totalCitiesDestroyed; })),
            quest(T::STANDARD, statistic([](const S& s) { return s.currentTotalPopulation; })),
            // The minimap menu belongs to the scene, so a reload starts it unopened again.
            quest(
                T::REALTIME,
                [] { return IG::S && IG::S->minimapMenu && IG::S->minimapMenu->wasEverOpen ? 1.0 : 0.0; },
                QuestController::reported("minimap help",
                                          [] {
                                              // The minimap button belongs to the map's canvas, so
                                              // the pointer starts only once the map is showing.
                                              // The canvas is therefore looked up inside the
                                              // delayed action.
                                              QuestController::helpAfterCityLeave([] {
                                                  MapViewCanvasController* canvas =
                                                      IG::S ? IG::S->mapViewCanvasController : nullptr;
                                                  navigate({canvas ? canvas->minimapButton : nullptr}, false,
                                                           "minimap button");
                                              });
                                          })),
            quest(
                T::CHALLENGE, [] { return unitsOfType(E::ARCHER); },
                QuestController::reported("barracks help", QuestController::barracksHelp)),
            quest(T::STANDARD, [] { return unitsOfType(E::MELEESHIP); }),
            quest(T::STANDARD, [] { return unitsOfType(E::TRANSPORTSHIP); }),
            quest(T::STANDARD, [] { return unitsOfType(E::CATAPULT); }),
            quest(T::STANDARD, [] { return unitsOfType(E::RANGEDSHIP); }),
            quest(T::STANDARD, [] { return unitsOfType(E::FISHERBOAT); }),
            quest(
                T::CHALLENGE, [] { return hasOrder(E::ARCHER, CommandType::MOVE); },
                QuestController::reported("archer help", nearestOwnUnitHelp<MilitaryUnit>(E::ARCHER, 1.0f))),
            quest(T::REALTIME, [] { return hasOrder(std::nullopt, CommandType::UPGRADE); }),
            quest(T::REALTIME, [] { return hasOrder(E::RANGEDSHIP, CommandType::RANGEATTACK); }),
            quest(T::CHALLENGE, [] { return countCities([](const RealtimeCity& c) { return c.iC; }); }),
            quest(T::CHALLENGE, statistic([](const S& s) { return s.totalUnitsKilled; }),
                  QuestController::reported("spearman help",
                                            nearestOwnUnitHelp<MilitaryUnit>(E::SPEARMAN, 1.0f))),
            quest(T::CHALLENGE, statistic([](const S& s) { return s.totalHunterHarvests; }),
                  QuestController::reported("hunter help", nearestOwnUnitHelp<CivilUnit>(E::HUNTER, 0.5f))),
            quest(T::CHALLENGE, [] { return TutorialManager::tutorialFinished(0) ? 1.0 : 0.0; }),
            quest(T::CHALLENGE, statistic([](const S& s) { return s.totalPirateBasesKilled; }),
                  QuestController::reported("pirate base help",
                                            [] {
                                                QuestController::helpAfterCityLeave([] {
                                                    if (!IG::S || !IG::S->questController) return;
                                                    // Neither filter is set, so land and water bases
                                                    // both qualify and the first one found in the rings
                                                    // is used.
                                                    PirateBase* base =
                                                        IG::S->questController->findCloseEntity<PirateBase>(
                                                            std::nullopt, std::nullopt);
                                                    if (!base) return;
                                                    focusMapCamera(base->p, 0.6f);
                                                    // Only a land base is selected; a water base is only
                                                    // shown.
                                                    QuestController::selectEntity(E::PIRATEBASELAND, base->p);
                                                });
                                            })),
        };
    }();
    return table;
}

// Leaves out quests with unmet dependencies and keeps finished ones at the end. The entries point
// into the static table, so a list can be kept, but its keys are a snapshot of the progress at
// build time.
QuestController::QuestList QuestController::buildQuestList() {
    const auto& table = questTrigger();
    QuestList list;
    list.reserve(table.size());
    for (const QuestTrigger& trigger : table) {
        const bool done = trigger.claimedAllStages();
        // Finished quests skip the dependency check, as they have no next stage whose
        // configuration could be read.
        if (!done) {
            bool blocked = false;
            for (const auto& dependency : trigger.getNextStageConfig().dependencies) {
                // A dependency on an id outside the table is ignored rather than blocking the
                // quest for good.
                if (dependency.id < 0 || dependency.id >= QUEST_COUNT) continue;
                // The required stage has to be claimed, not just reached. With required stage 2, a
                // next index of 2 means only stages 0 and 1 are claimed and the quest is blocked;
                // at 3 it opens.
                if (dependency.stage >= table[static_cast<size_t>(dependency.id)].getNextStageIndex()) {
                    blocked = true;
                    break;
                }
            }
            if (blocked) continue;
        }
        // Finished quests keep the largest key and so go to the end.
        float key = std::numeric_limits<float>::max();
        if (!done) {
            const auto [measure, threshold] = trigger.getNextStageProgress();
            const auto progress = static_cast<float>(progressOf(measure, threshold));
            // Smaller keys come first, and the offset lifts REALTIME quests: one at half progress
            // gets -10.5 and stands before a STANDARD quest at 0.8 with key -0.8. Within a type,
            // more progress means further forward.
            key = trigger.type == QuestType::REALTIME ? -10.f - progress : -progress;
        }
        // In front of equal keys already present.
        const auto at = std::lower_bound(list.begin(), list.end(), key,
                                         [](const auto& entry, float k) { return entry.first < k; });
        // Since equal keys are inserted in front, ties appear in reverse table order; the finished
        // quests at the end run from the highest id to the lowest.
        list.insert(at, {key, &trigger});
    }
    return list;
}

// Asking for the list also redraws the HUD rows and the claimable number, so the HUD matches the
// list that was just handed out.
QuestController::QuestList QuestController::getAvailableQuestTriggers() {
    QuestList list = buildQuestList();
    updateClaimableQuestIndicator(list);
    return list;
}

// Requires an open stage, as the progress lookup raises otherwise. Without language storage only
// the colored counter remains.
std::string QuestController::queueRowText(const QuestTrigger& trigger) {
    const auto [measure, threshold] = trigger.getNextStageProgress();
    const std::string thresholdText = std::to_string(threshold);
    const LanguageStorage* lang = G::S ? G::S->languageStorage : nullptr;
    std::string text = lang ? lang->getText("quest" + std::to_string(trigger.id) + "_desc",
                                            {LanguageStorage::Arg(std::string_view(thresholdText))})
                            : "";
    text += trigger.isNextStageClaimable() ? " <color=green>(" : " <color=#FFD647>(";
    // Cut down rather than rounded up, so the text never shows the goal before it is met: 9.9 of
    // 10 shows 9. Values beyond the goal are held at it, so 15 of 10 shows 10.
    const double reached = std::min(std::trunc(measure), static_cast<double>(threshold));
    text += Utils::roundValue(static_cast<float>(reached), false) + "/" +
            Utils::roundValue(static_cast<float>(threshold), false) + ")";
    return text;
}

// The rows are thrown away and rebuilt on each call, so don't keep references to them. Without a
// HUD there is nothing to do, and each HUD part is optional on its own.
void QuestController::updateClaimableQuestIndicator(const QuestList& list) {
    if (!hud) return;
    if (hud->questElementsGrid) {
        // Counting down keeps the remaining indices right even if a destroyed child leaves its
        // parent immediately.
        for (int i = hud->questElementsGrid->childCount() - 1; i >= 0; --i)
            engine().destroy(hud->questElementsGrid->child(i));
        for (const auto& [key, trigger] : list) {
            // Only open main quests get a row, while the claimable count further down covers the
            // other open quests of the list too.
            if (trigger->claimedAllStages() || !trigger->isMainQuest()) continue;
            engine::GameObject* row = engine().instantiate(hud->questElement, hud->questElementsGrid);
            // The row template needs two children: the first carries the text, the second is the
            // mark shown for CHALLENGE quests.
            if (!row || row->childCount() < 2) continue;
            UiBuild::writeText(row->child(0)->getComponent<SmartText>(), queueRowText(*trigger));
            row->child(1)->setActive(trigger->type == QuestType::CHALLENGE);
        }
    }
    int32_t claimable = 0;
    // The finished check must come first, because isNextStageClaimable raises for a quest without
    // a next stage.
    for (const auto& [key, trigger] : list)
        if (!trigger->claimedAllStages() && trigger->isNextStageClaimable()) ++claimable;
    if (hud->claimableQuestNumber) {
        // The number is hidden at zero instead of showing "0".
        hud->claimableQuestNumber->gameObject().setActive(claimable > 0);
        if (claimable > 0) UiBuild::setPlainText(hud->claimableQuestNumber, std::to_string(claimable));
    }
    if (hud->questButton) hud->questButton->setHighlighted(claimable > 0);
}

// Changes nothing in the record here: the claimed stage and the resources move only when
// handleRelevantResponse takes in an answer. Until then the quest still measures as claimable.
void QuestController::requestQuestClaim(int32_t questId, int32_t newQuestLevel) {
    managedPostRequest(Utils::encodeTuple(questId, newQuestLevel), CLAIM_ROUTE);
    logEvent("claimQuest", {{"type", int64_t{questId}}, {"lvl", int64_t{newQuestLevel}}});
}

// The answer, my record and the city are all checked before the first write, so an answer that
// fails one of the checks is reported and leaves the record as it was.
void QuestController::handleRelevantResponse(const nlohmann::json& res) {
    std::string error;
    auto answer = ApiAnswerQuest::fromJson(res, &error);
    if (!answer) return report("quest answer", error);
    LocalMe* m = findMyself();
    if (!m) return report("quest answer", "my record is not loaded");
    RealtimeCity* city = findMyCity(answer->cityId);
    if (!city) return report("quest answer", "city " + std::to_string(answer->cityId) + " is not mine");

    // The whole stage list is replaced, not just the claimed quest's entry. Both resource stores
    // take the same update timestamp, so global and city amounts refer to the same moment.
    m->queststages = std::move(answer->queststages);
    ResourceManager::setGlobalResourceStorage(answer->newGlobalResourceStorages, answer->updateTimestamp,
                                              false);
    city->setLocalResourceStorages(std::move(answer->newLocalResourceStorages), answer->updateTimestamp);
    // Comes last so that listeners already see the new stages and resources.
    questUpdate.invoke();
}

// Only reports. The lookups in QuestTrigger tolerate short tables by themselves, so the game
// continues with the counts described in the messages. A missing record isn't reported as a short
// one.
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
    // Must be set before a help action runs: findCloseEntity casts its ray against this layer
    // only, to find the map position under the screen centre.
    layerMask = static_cast<int32_t>(engine::Layers::getMask({"ClickPlane"}));
    reportShortQuestTables();
    guarded("getAvailableQuestTriggers", [this] { getAvailableQuestTriggers(); });
}

// Rebuilds at a fixed interval, because measures such as produced resources or unit orders are
// only polled here.
void QuestController::update(float dt) {
    DataController::update(dt);
    timeLeft -= dt;
    if (timeLeft > 0) return;
    // Adding instead of resetting keeps the overshoot: a timer at -0.02 makes the next wait 0.02
    // seconds shorter, so the average rate holds. After a frame longer than several intervals, the
    // following frames each rebuild until the timer is positive again.
    timeLeft += REBUILD_SECONDS;
    guarded("getAvailableQuestTriggers", [this] { getAvailableQuestTriggers(); });
}

// The HUD is copied from the registry once, so the registry's sharedCanvasController has to be set
// before this call; otherwise hud stays null and the indicator shows nothing.
QuestController* QuestController::build(engine::GameObject& owner, IG& registry) {
    auto* c = owner.addComponent<QuestController>();
    registry.questController = c;
    c->hud = registry.sharedCanvasController;
    return c;
}

// ---- selection hints

void QuestController::onEntitySelected(PlayerEntity* entity) {
    // Hints are given only for my own units, in play mode and outside tutorials, where a suggested
    // path would compete with the tutorial's instructions.
    if (!entity || !IG::S) return;
    const MapViewCanvasController* canvas = IG::S->mapViewCanvasController;
    if (!canvas || !canvas->isInPlayMode() || !entity->isMine() || TutorialManager::Live::inAnyTutorial())
        return;
    MapView* map = IG::S->mapView;
    const MapViewInputController* input = IG::S->mapViewInputController;
    // Selected entities that aren't units, which couldn't follow a path, drop out here.
    auto* unit = dynamic_cast<IUnit*>(entity);
    if (!map || !input || !unit) return;
    guarded("quest selection hint", [&] {
        // {0, 0} stands for "no target" throughout the searches below, so an unsuccessful search,
        // or a unit type without a hint, ends without a suggestion.
        Int2D target{0, 0};
        if (entity->t == PlayerEntityType::SETTLER) {
            target = findGoodCityPlace(*unit, *map, *input);
        } else if (entity->getSeriesConfig().isHunter()) {
            const HexTile tile = input->getTileOrDefault(entity->p);
            const DiplomacyStatus status = input->getTileStatus(entity->p);
            // A unit already on an unowned or enemy resource has what it came for.
            if (status == DiplomacyStatus::MINE || status == DiplomacyStatus::ALLY || (!tile.gR && !tile.lR))
                target = findCloseResource(*unit, *map, *input);
        } else if (entity->t == PlayerEntityType::SCOUT) {
            target = findCloseFogOfWar(*unit, *map, *input);
        }
        if (target != Int2D{0, 0}) map->suggestSelectionAndPath(*unit, target, false, true);
    });
}

// Covers only the hex itself: unowned, with no entity on it and walkable for the settler. The
// distance to other cities is left to findGoodCityPlace.
bool QuestController::placable(Int2D hex, const IUnit& settler, const MapViewInputController& input) {
    return input.getTileStatus(hex) == DiplomacyStatus::NEUTRAL && input.getAllMapEntitiesAt(hex).empty() &&
           input.tileSafelyWalkable(hex, settler, true);
}

int32_t QuestController::getScore(Int2D hex, const EntityContext& map, const MapViewInputController& input) {
    int32_t score = 0;
    for (Int2D at : map.getNeighbourRingsInMap(hex, 1)) {
        const HexTile tile = input.getTileOrDefault(at);
        if (tile.fR < 0) continue;  // never seen with full vision: nothing is known of it
        // In single precision like the factor: 1.3f * 4000 is 5,200 here, 5,199.99... as a double.
        const float food =
            ConfigManager::getTileBaseFoodBonusFactor(RuleTile{tile.t, tile.h, tile.f}) * 4000.0f;
        score += static_cast<int32_t>(food);
        if (tile.gR == GlobalResource::GOLD) score += 100;
        if (tile.gR == GlobalResource::IRON || tile.gR == GlobalResource::HORSE) score += 200;
        if (tile.lR == LocalResource::WOOD || tile.lR == LocalResource::STONE) score += 100;
        if (tile.t == HexTerrain::MOUNTAIN) score += 100;
        if (tile.t == HexTerrain::WATER) score += 500;
    }
    return score;
}

// Smaller is better: distance costs 2,000 per unit and the score is taken off. A hex at distance 3
// with score 30,000 gets 6,000 - 30,000 = -24,000 and beats one at distance 1 with 25,000, which
// gets -23,000. Keys are normally negative.
int32_t QuestController::cityPlaceKey(Int2D from, Int2D candidate, int32_t score) {
    return static_cast<int32_t>(Utils::distanceInTilewidthFractions(from, candidate) * 2000.0f) - score;
}

// Scores the placable hexes within five rings of the settler, then takes the first in key order
// that also keeps its distance from other cities. No such hex gives {0, 0}.
Int2D QuestController::findGoodCityPlace(const IUnit& settler, const EntityContext& map,
                                         const MapViewInputController& input) {
    const Int2D from = settler.e().p;
    SortedDuplicateList<int32_t, Int2D> candidates;
    for (Int2D hex : map.getNeighbourRingsInMap(from, 5))
        if (placable(hex, settler, input))
            candidates.add(cityPlaceKey(from, hex, getScore(hex, map, input)), hex);
    // The distance check runs here rather than in placable, so it is made only for the best
    // candidates until one passes.
    for (const auto& [key, hex] : candidates)
        if (input.farEnoughFromOtherCitiesToSpawn(hex)) return hex;
    return {0, 0};
}

// There is no goal hex: {0, 0} is passed and the condition decides where the search ends. The last
// hex of the path is the target; an empty path means none was found.
Int2D QuestController::findCloseResource(const IUnit& unit, const EntityContext& map,
                                         const MapViewInputController& input) {
    const auto path = map.findPath(
        unit, {0, 0},
        [&](Int2D hex) {
            const HexTile tile = input.getTileOrDefault(hex);
            // The plain resource test comes first, sparing most hexes the status lookup and the
            // walkability check.
            if (!tile.gR && !tile.lR) return false;
            const DiplomacyStatus status = input.getTileStatus(hex);
            // Resources on my own or an ally's land are passed over, matching the check in
            // onEntitySelected that decides whether a hunter needs a hint.
            return (status == DiplomacyStatus::NEUTRAL || status == DiplomacyStatus::ENEMY) &&
                   input.tileSafelyWalkable(hex, tile, unit, true);
        },
        true);
    return path.empty() ? Int2D{0, 0} : path.back();
}

// Same kind of search as findCloseResource, ending at an unexplored hex.
Int2D QuestController::findCloseFogOfWar(const IUnit& scout, const EntityContext& map,
                                         const MapViewInputController& input) {
    // The hex must have the terrain the scout's series moves on, so a land scout isn't sent to
    // unexplored water.
    const HexTerrain terrain = scout.e().getSeriesConfig().fieldtype;
    const auto path = map.findPath(
        scout, {0, 0},
        [&](Int2D hex) {
            const HexTile tile = input.getTileOrDefault(hex);
            return tile.fR == -1 && tile.t == terrain;
        },
        true);
    return path.empty() ? Int2D{0, 0} : path.back();
}

// ---- help actions

template <class T>
T* QuestController::findCloseEntity(std::optional<PlayerEntityType> type,
                                    std::optional<DiplomacyStatus> diplomacy, Int2D start,
                                    int32_t rings) const {
    // Callers in the city must go through helpAfterCityLeave. Passing this check also proves that
    // IG::S is set for the lines below.
    if (!onMapView()) {
        report("findCloseEntity", "CAN ONLY BE CALLED WHEN IN MAP VIEW");
        return nullptr;
    }
    const MapView* map = IG::S->mapView;
    const MapViewInputController* input = IG::S->mapViewInputController;
    if (!map || !input) return nullptr;
    // A start of {0, 0} means the hex under the middle of the screen, so "close" is relative to
    // where the player is looking. If the ray misses the click plane there is no result.
    if (start == Int2D{0, 0}) {
        const engine::Vector2 centre{static_cast<float>(engine().app().screenWidth) / 2.0f,
                                     static_cast<float>(engine().app().screenHeight) / 2.0f};
        engine::RaycastHit hit;
        if (!TouchReader::raycast(centre, hit, static_cast<uint32_t>(layerMask))) return nullptr;
        start = Utils::vecToCoord(hit.point);
    }
    // The first match ends the search, so the order in which the rings are listed decides which
    // entity counts as close.
    for (Int2D hex : map->getNeighbourRingsInMap(start, rings)) {
        for (T* entity : input->getAllEntitiesAt<T>(hex)) {
            // The type and diplomacy filters exist only for player entities; for any other T they
            // are ignored without a message.
            if constexpr (std::is_base_of_v<PlayerEntity, T>) {
                if (type && entity->t != *type) continue;
                if (diplomacy && entity->getDiploStatus_CURR() != *diplomacy) continue;
            }
            return entity;
        }
    }
    return nullptr;
}

// The template's body is in this source file, so other sources can link only the types
// instantiated here. Searching for a further type from elsewhere needs another such line.
template Ruine* QuestController::findCloseEntity<Ruine>(std::optional<PlayerEntityType>,
                                                        std::optional<DiplomacyStatus>, Int2D, int32_t) const;
template MilitaryUnit* QuestController::findCloseEntity<MilitaryUnit>(std::optional<PlayerEntityType>,
                                                                      std::optional<DiplomacyStatus>, Int2D,
                                                                      int32_t) const;
template CivilUnit* QuestController::findCloseEntity<CivilUnit>(std::optional<PlayerEntityType>,
                                                                std::optional<DiplomacyStatus>, Int2D,
                                                                int32_t) const;
template PirateBase* QuestController::findCloseEntity<PirateBase>(std::optional<PlayerEntityType>,
                                                                  std::optional<DiplomacyStatus>, Int2D,
                                                                  int32_t) const;

// The closure stores the name as a bare pointer, so it has to outlive the quest table; string
// literals do.
std::function<void()> QuestController::reported(const char* name, std::function<void()> help) {
    return [name, help = std::move(help)] { guarded(name, help); };
}

// On the map the help runs at once. In the city the pointer goes to the leave button and the help
// waits in the map view until the map is back, so it must not capture references to locals.
void QuestController::helpAfterCityLeave(std::function<void()> help) {
    if (onMapView()) {
        help();
        return;
    }
    CityView* city = IG::S ? IG::S->cityView : nullptr;
    // Raises when the scene or the button is missing, so no action is stored in that case and
    // IG::S can be used directly on the next line.
    navigate({city ? city->leaveCityButton : nullptr}, true, "leave city button");
    // There is one slot: asking for another help before leaving the city replaces the waiting one.
    if (IG::S->mapView) IG::S->mapView->onBackToMapAction = std::move(help);
}

// Goes from the city entity on the hex to its container, to the container's UI and to the button
// on that UI's first child. A gap in this chain gives null, and callers then leave out the banner
// step.
SmartButton* QuestController::findBannerButton(Int2D hex) {
    const MapViewInputController* input = IG::S ? IG::S->mapViewInputController : nullptr;
    if (!input) return nullptr;
    const auto cities = input->getAllEntitiesAt<City>(hex);
    if (cities.empty()) return nullptr;  // its chunk is not loaded
    const auto* container =
        dynamic_cast<const CityContainer*>(EntityContainer::of(cities.front()->container));
    if (!container || !container->cityContainerUI) return nullptr;
    engine::GameObject& banner = container->cityContainerUI->gameObject();
    return banner.childCount() > 0 ? banner.child(0)->getComponent<SmartButton>() : nullptr;
}

void QuestController::navigateIntoCapital() {
    const RealtimeCity* city = firstOwnCity();
    if (!city) return;  // all my cities are lost: nothing to go to
    // The camera moves even if the banner isn't available yet, for instance because the chunk
    // isn't loaded; only the pointer step is then left out.
    focusMapCamera(city->p, 0.8f);
    if (SmartButton* banner = findBannerButton(city->p)) navigate({banner}, true, "city banner");
}

// Hands over the whole stack on the hex with the index of the first entity of that type, so the
// others on the hex remain part of the selection. If none matches, the current selection is left
// alone.
void QuestController::selectEntity(PlayerEntityType type, Int2D hex) {
    MapViewInputController* input = IG::S ? IG::S->mapViewInputController : nullptr;
    if (!input) return;
    std::vector<PlayerEntity*> stack = input->getAllEntitiesAt(hex);
    for (size_t k = 0; k < stack.size(); ++k)
        if (stack[k]->t == type) return input->selectEntities(std::move(stack), static_cast<int32_t>(k));
}

std::function<void()> QuestController::genBuildingUpgradeHelper(BuildingType type) {
    // The buttons are looked up when the help runs, because the closure is made once with the
    // quest table while scene objects come and go.
    return [type] {
        CityView* city = IG::S ? IG::S->cityView : nullptr;
        TownHallScript* townHall = IG::S ? IG::S->townHallScript : nullptr;
        const auto k = static_cast<size_t>(type);
        BuildingCardScript* card =
            townHall && k < townHall->buildingCards.size() ? townHall->buildingCards[k] : nullptr;
        // The order is the order of taps: open the town hall, pick the building's card, upgrade. A
        // missing button stays in as null so that navigate reports it.
        std::vector<SmartButton*> steps = {city ? city->openTownHallButton : nullptr,
                                           card ? card->button : nullptr,
                                           townHall ? townHall->upgradeButton : nullptr};
        // From the map the way starts with the city banner, making four steps. If the banner can't
        // be found, the remaining three are still used.
        if (onMapView()) {
            if (const RealtimeCity* capital = firstOwnCity()) {
                focusMapCamera(capital->p, 0.8f);
                if (SmartButton* banner = findBannerButton(capital->p)) steps.insert(steps.begin(), banner);
            }
        }
        navigate(steps, true, "town hall card of " + enumName(type));
    };
}

std::function<void()> QuestController::genResearchUpgradeHelper(int32_t researchId) {
    return [researchId] {
        ResearchMenu* research = IG::S ? IG::S->researchMenu : nullptr;
        SharedCanvasController* hud = hudOf();
        // Set before the pointer starts, so that the menu can already scroll to the node when the
        // player opens it in the first step.
        if (research) research->scrollToResOnOpen = researchId;
        ResearchNode* node = research ? research->getResearchNode(researchId) : nullptr;
        navigate({hud ? hud->researchMenuButton : nullptr,
                  node ? node->gameObject().getComponent<SmartButton>() : nullptr},
                 true, "research node " + std::to_string(researchId));
    };
}

// Works in two stages: on the map it only leads into the capital, and in the city it moves the
// camera to the fixed barracks position. Nothing is queued for after entering.
void QuestController::barracksHelp() {
    if (onMapView()) return navigateIntoCapital();
    if (IG::S && IG::S->cityView && IG::S->cityView->cameraController)
        IG::S->cityView->cameraController->moveTo({5.0f, 0.0f, -7.0f}, Mode::SMOOTH, 0.2f);
}

// Tries three situations in order: a settler exists, one is being trained, or neither. The first
// that applies ends the function.
void QuestController::settlerHelp() {
    const LocalMe* m = me();
    if (!m) return;
    if (m->units)
        for (const auto& [id, unit] : *m->units)
            if (unit.t == PlayerEntityType::SETTLER) {
                // Copied by value, since the action may run only after the city is left, when the
                // unit entry may be gone from the record.
                const Int2D hex = unit.p;
                return helpAfterCityLeave([hex] {
                    focusMapCamera(hex, 0.5f);
                    selectEntity(PlayerEntityType::SETTLER, hex);
                });
            }
    for (const auto& [id, city] : m->realtimeCities) {
        const RealtimeCity::Building* barracks = city.getBuilding(BuildingType::BARRACKS);
        // The optional production slot is read only after the building and the slot are known to
        // exist; its first element is the unit type in training.
        if (!city.isTrainingLandUnit() || !barracks || !barracks->productionplace ||
            std::get<0>(*barracks->productionplace) != PlayerEntityType::SETTLER)
            continue;
        const Int2D hex = city.p;
        return helpAfterCityLeave([hex] {
            focusMapCamera(hex, 0.5f);
            const LanguageStorage* lang = G::S ? G::S->languageStorage : nullptr;
            if (G::S && G::S->toastManager && lang)
                G::S->toastManager->postSuccessMessage(
                    lang->getText("a-settler-will-spawn-here-next-round-success"));
        });
    }
    // With no settler owned or in training, the barracks' "ever clicked" setting is put back to
    // false before the player is guided there.
    SettingsManager::writeWorldDiskSetting("everClickedBuilding-" + enumName(BuildingType::BARRACKS), false);
    barracksHelp();
}
