/*
 * Scripts the long introduction for a new player, from map and first attack through round button,
 * research, ruin and city to the farm, barracks, settler and quest menu. addStages chains the
 * stages; each has a finish trigger and, where needed, a start action that moves the camera,
 * points at buttons or narrows what the manager allows. Start actions use helpers that throw on
 * missing objects, while finish triggers use forms that tolerate null. Progress is read from the
 * player's live record and the open menus rather than from remembered clicks, except for the touch
 * flag and the round button.
 */
#include "guidance/FirstMultiplayerTutorial.h"

#include <algorithm>
#include <stdexcept>
#include <typeindex>
#include <typeinfo>

#include "core/geometry/Utils.h"
#include "core/ui/OverlayMenu.h"
#include "core/ui/SmartButton.h"
#include "core/ui/StackedActivate.h"
#include "engine/GameObject.h"
#include "guidance/ButtonNavigator.h"
#include "guidance/IG.h"
#include "guidance/QuestMenu.h"
#include "interaction/MapViewInputController.h"
#include "interaction/RuinenMenu.h"
#include "interaction/SharedCanvasController.h"
#include "interaction/TurnInfoWindow.h"
#include "map/objects/CityContainer.h"
#include "map/views/CameraController.h"
#include "map/views/CityView.h"
#include "menus/city/BuildingCardScript.h"
#include "menus/city/ResearchMenu.h"
#include "menus/city/ResearchNode.h"
#include "menus/city/TownHallScript.h"
#include "menus/city/UnitTrainBuildingScript.h"
#include "world/actions/ResearchController.h"
#include "world/model/City.h"
#include "world/model/IUnit.h"
#include "world/model/LocalMe.h"
#include "world/model/MilitaryPlayerEntity.h"
#include "world/model/PlayerManager.h"
#include "world/model/RealtimeCity.h"
#include "world/model/Ruine.h"
#include "world/model/UnitCommand.h"

namespace FirstMultiplayerTutorial {
namespace {

using Stage = TutorialManager::TutorialConfig::TutorialStage;
using TM = TutorialManager;
using View = CEO::ViewType;

// The finish trigger, the node pointed at and the research allowed by the manager must all use
// this one id, otherwise the stage would wait for something the player may not do.
constexpr int32_t EXPEDITION_RESEARCH = 2;
// Where the city camera looks at the barracks.
constexpr float BARRACKS_VIEW_X = 5.f, BARRACKS_VIEW_Z = -7.f;

// For start actions, where a missing manager is an error. Triggers and the click listener test
// TM::live() themselves.
TutorialManager& manager() {
    TutorialManager* t = TutorialManager::live();
    if (!t) throw std::runtime_error("no tutorial component");
    return *t;
}

IG& scene() {
    if (!IG::S) throw std::runtime_error("no in-game scene");
    return *IG::S;
}

template <class T>
T& required(T* p, const char* what) {
    if (!p) throw std::runtime_error(std::string("missing ") + what);
    return *p;
}

// Takes the first city in the record's iteration order, the same choice as firstCityOrNull, so
// camera and triggers concern the same city. The reference points into the live record: use it at
// once and do not keep it across frames.
const RealtimeCity& firstCity() {
    const LocalMe* me = PlayerManager::findMyself();
    if (!me || me->realtimeCities.begin() == me->realtimeCities.end()) throw std::runtime_error("no own city");
    return me->realtimeCities.begin()->second;
}

// The first city as the live record has it now, or null (no throw: finish triggers ask every frame).
const RealtimeCity* firstCityOrNull() {
    const LocalMe* me = PlayerManager::findMyself();
    if (!me || me->realtimeCities.begin() == me->realtimeCities.end()) return nullptr;
    return &me->realtimeCities.begin()->second;
}

// A missing record, city or building gives level 0, so "> 0" in the triggers means that the
// building really stands.
int32_t buildingLevel(BuildingType type) {
    const RealtimeCity* city = firstCityOrNull();
    const RealtimeCity::Building* b = city ? city->getBuilding(type) : nullptr;
    return b ? b->level : 0;
}

// Looks at the queue as a whole, not at a particular building. The script therefore waits for the
// farm to be finished before it asks for the barracks; a farm still in the queue would complete
// the barracks stage at once.
bool upgradeQueued() {
    const RealtimeCity* city = firstCityOrNull();
    return city && !city->buildingInUpgrade.empty();
}

void focusMap(Int2D hex, float zoom) {
    CameraController* camera = TM::cameraOf(View::MAP);
    required(camera, "map camera").focusOn(Utils::coordToVec(hex, 0.f), CameraController::TransitionMode::SMOOTH, zoom);
}

// Does nothing without an input controller, so it may be called while the map is incomplete.
void clearMapSelection() {
    if (IG::S && IG::S->mapViewInputController) IG::S->mapViewInputController->resetAllSelections();
}

// The navigation is always mandatory here. lastStepsOptional says how many steps at the end may
// vanish and thereby end the run instead of leading back.
void point(std::vector<SmartButton*> steps, int32_t lastStepsOptional = 0) {
    for (SmartButton* b : steps) required(b, "button to point at");
    required(scene().buttonNavigator, "button pointer").startNavigation(std::move(steps), false, lastStepsOptional);
}

// Menus are told apart by their C++ type. Each call replaces the previous permission, so one menu
// type at a time is set here.
template <class Menu>
void allowMenu() {
    manager().currentlyAllowedOverlayMenu = std::type_index(typeid(Menu));
}

SharedCanvasController& hud() { return required(scene().sharedCanvasController, "HUD"); }

// The search starts at the capital, not at the first city, and reaches as far as the capital's
// search radius. Without a ruin in that range it throws, so the stages that focus on one need it
// to exist.
Ruine& nearestRuin() {
    const LocalMe& me = required(PlayerManager::findMyself(), "own record");
    return required(TM::findEntity<Ruine>(me.capitalPosition, TM::capitalSearchRadius(), false, nullptr),
                    "ruin within the capital's vision range");
}

// Shared by the notice and by the later sending stage, so both look for the ruin in the same way;
// the old selection is dropped before the camera moves.
void focusNearestRuin() {
    clearMapSelection();
    focusMap(nearestRuin().p, 0.8f);
}

// Follows the chain from the city's hex to the city entity, its container, the banner and the
// button on the banner's first child. Each link has its own error text, so a failure tells where
// the chain broke.
SmartButton& cityBannerButton() {
    const RealtimeCity& city = firstCity();
    const auto cities = required(IG::S ? IG::S->mapManager : nullptr, "map").getAllEntitiesAt<City>(city.p);
    if (!cities || cities->empty()) throw std::runtime_error("no city on the first city's hex");
    // The cast yields null for a container of another type, and required then reports it as
    // missing.
    auto* container = dynamic_cast<CityContainer*>(EntityContainer::of(cities->front()->getCityContainer()));
    engine::Component& banner = required(required(container, "city container").cityContainerUI, "city banner");
    engine::GameObject& bannerObject = banner.gameObject();
    if (bannerObject.childCount() == 0) throw std::runtime_error("city banner without button");
    return required(bannerObject.child(0)->getComponent<SmartButton>(), "city banner button");
}

bool barracksOpen() { return IG::S && IG::S->barracksBuilding && IG::S->barracksBuilding->isOpen(); }

// Finishes on a touch. The optional start action runs camera moves or similar along with the text,
// and view is left unset where the text fits any view.
Stage text(TM::Positioning who, const char* tag, std::optional<View> view, bool cam,
           std::function<void()> onStart = nullptr) {
    return {who, std::string(tag), [] { return TM::live() && TM::live()->justTouched; }, view, std::move(onStart),
            nullptr, cam};
}

// A silent pause between stages, measured from the manager's stage start. The comparison is
// strict: a difference of 1000 still waits, 1001 finishes.
Stage oneSecond(View view) {
    return {TM::NONE, std::nullopt,
            [] { return TM::live() && Utils::Now() - TM::live()->stageStartTimestamp > 1000; }, view, nullptr,
            nullptr, true};
}

}  // namespace

// Returns a pointer to the entry inside the live units, or null without record, units or spearman.
// Callers fetch it anew each time, as a change to the units may leave an old pointer dangling.
const Player::RealtimeUnit* firstSpearman() {
    const LocalMe* me = PlayerManager::findMyself();
    if (!me || !me->units) return nullptr;
    for (const auto& [id, unit] : *me->units)
        if (unit.t == PlayerEntityType::SPEARMAN) return &unit;
    return nullptr;
}

// Searches with radius 1 around the spearman and accepts pirates only. The hint and its trigger
// both use it, so they agree on the target.
MilitaryPlayerEntity* pirateBeside(const Player::RealtimeUnit& spearman) {
    return TM::findEntity<MilitaryPlayerEntity>(spearman.p, 1, false,
                                                [](const MilitaryPlayerEntity& e) { return e.isPirate(); });
}

// Suggests the attack and quietly gives up at the first missing link. That does not block the
// script when spearman or pirate is absent, because attackOrderGiven then reports true.
void attackHint() {
    const Player::RealtimeUnit* spearman = firstSpearman();
    if (!spearman || !IG::S || !IG::S->mapManager || !IG::S->mapView) return;
    // The record holds plain data, while the suggestion needs the unit's object on the map, so it
    // is looked up by position and id. A null result passes through the cast as null and ends the
    // hint.
    auto* entity = IG::S->mapManager->getByID<MilitaryPlayerEntity>(spearman->p, spearman->i);
    auto* unit = dynamic_cast<IUnit*>(entity);
    if (!unit) return;
    MilitaryPlayerEntity* pirate = pirateBeside(*spearman);
    if (!pirate) return;
    IG::S->mapView->suggestSelectionAndRangedAttack(*unit, *pirate, true);
}

// With no spearman or no pirate beside him there is nothing left to order, so the answer is true
// and the stage cannot hang. Otherwise an order aimed at the pirate's hex is needed; having no
// order, or one of another kind, keeps waiting.
bool attackOrderGiven() {
    const Player::RealtimeUnit* spearman = firstSpearman();
    if (!spearman) return true;
    const MilitaryPlayerEntity* pirate = pirateBeside(*spearman);
    if (!pirate) return true;
    const UnitCommand* order = spearman->command.get();
    if (!order) return false;
    // With the pirate on (4,7), a ranged attack counts only if its destination is (4,7). A move
    // counts if (4,7) occurs anywhere on its path, so (4,6), (4,7) passes and a route around the
    // pirate does not.
    if (order->commandType == UnitCommand::CommandType::RANGEATTACK) return order->destination == pirate->p;
    if (order->commandType == UnitCommand::CommandType::MOVE && order->moveTo)
        return std::find(order->moveTo->begin(), order->moveTo->end(), pirate->p) != order->moveTo->end();
    return false;
}

// The order matters: later stages rely on what earlier ones brought about, such as the barracks
// that must stand before a settler is trained. The lambdas capture nothing and fetch scene and
// record when they run.
void addStages(TutorialManager::TutorialConfig& c) {
    c.addStage(text(TM::LEFT_WOMAN, "welcome1", std::nullopt, true))
        .addStage(text(TM::LEFT_WOMAN, "welcome2", std::nullopt, true))
        .addStage(text(TM::LEFT_WOMAN, "welcome3", std::nullopt, true))
        .addStage(text(TM::LEFT_WOMAN, "cities", View::MAP, false, [] { focusMap(firstCity().p, 0.2f); }))
        .addStage(text(TM::LEFT_WOMAN, "cities2", View::MAP, false))
        .addStage(text(TM::LEFT_WOMAN, "hexfields", View::MAP, false))
        .addStage(text(TM::LEFT_WOMAN, "population", View::MAP, false,
                       [] { focusMap(firstCity().p - Int2D{0, 1}, 0.6f); }))
        .addStage(text(TM::LEFT_WOMAN, "show-resource", View::MAP, false, [] {
            const Int2D hex = TM::findResource();
            // Hex (0,0) is taken as "nothing found": the camera then stays where it is and the
            // text appears all the same.
            if (hex != Int2D{0, 0}) focusMap(hex, 1.f);
        }))
        .addStage(oneSecond(View::MAP))
        .addStage(text(TM::LEFT_MAN, "realworld-spearman", View::MAP, false, [] {
            // Removes the old selection before the attack stages, whose hint makes a selection of
            // its own. Without a spearman only the camera move is skipped.
            clearMapSelection();
            if (const Player::RealtimeUnit* spearman = firstSpearman()) focusMap(spearman->p, 0.8f);
        }))
        .addStage({TM::NONE, std::nullopt, attackOrderGiven, View::MAP, attackHint, nullptr, true})
        .addStage(oneSecond(View::MAP))
        .addStage({TM::LEFT_MAN, std::string("first-command-made"),
                   [] { return TM::live() && TM::live()->nextTurnInButtonClicked; }, View::MAP,
                   [] {
                       allowMenu<TurnInfoWindow>();
                       SmartButton& round = required(hud().nextRoungInButton, "round button");
                       point({&round});
                       // The trigger reads the flag set here. The listener is not removed by this
                       // stage, so a later click can still reach it, and it asks for the live
                       // manager again instead of holding on to one.
                       round.addOnClickListener([] {
                           if (TM::live()) TM::live()->nextTurnInButtonClicked = true;
                       });
                   },
                   nullptr, true})
        .addStage(text(TM::LEFT_MAN, "confirm-hourly-rounds", std::nullopt, true))
        .addStage(text(TM::LEFT_WOMAN, "ruine-notice", View::MAP, false, focusNearestRuin))
        .addStage(text(TM::RIGHT_WOMAN, "open-researchtree", View::MAP, false))
        .addStage({TM::NONE, std::nullopt,
                   [] {
                       // Level 0 already counts as researched; only a negative level keeps the
                       // stage open.
                       return IG::S && IG::S->researchController &&
                              IG::S->researchController->getScienceLevel(EXPEDITION_RESEARCH) >= 0;
                   },
                   View::MAP,
                   [] {
                       allowMenu<ResearchMenu>();
                       ResearchMenu& tree = required(scene().researchMenu, "research tree");
                       ResearchNode& node = required(tree.getResearchNode(EXPEDITION_RESEARCH), "research node");
                       SmartButton* nodeButton = node.gameObject().getComponent<SmartButton>();
                       // The button may sit on the node itself or on one of its children; if
                       // neither has one, point raises the error.
                       if (!nodeButton) nodeButton = node.gameObject().getComponentInChildren<SmartButton>(true);
                       // Of these four steps only the last, index 3, may vanish and end the run.
                       // If one of the first three disappears because the tree was closed, the
                       // pointer goes back to a visible step.
                       point({hud().researchMenuButton, nodeButton, tree.unlockButton,
                              tree.runningResearchDiaFinishButton},
                             1);
                       manager().currentlyAllowedResearchId = EXPEDITION_RESEARCH;
                       required(hud().researchButtonStackedActivate, "research button").activate();
                   },
                   [] {
                       // Counterpart of the activation in the start action. It checks each pointer
                       // instead of throwing, since the HUD may be gone by then.
                       if (IG::S && IG::S->sharedCanvasController &&
                           IG::S->sharedCanvasController->researchButtonStackedActivate)
                           IG::S->sharedCanvasController->researchButtonStackedActivate->deactivate();
                   },
                   false})
        .addStage(text(TM::LEFT_WOMAN, "other-researches", View::MAP, false))
        .addStage({TM::LEFT_WOMAN, std::string("ruine-send"),
                   [] { return IG::S && IG::S->ruinenMenu && IG::S->ruinenMenu->isOpen(); }, View::MAP,
                   [] {
                       // Open overlay menus would cover the map, so they are closed before the
                       // camera goes to the ruin.
                       OverlayMenu::closeAll();
                       focusNearestRuin();
                   },
                   nullptr, false})
        .addStage({TM::NONE, std::nullopt,
                   [] {
                       // One entry of tuppi with chest loot is enough, whichever ruin it comes
                       // from.
                       const LocalMe* me = PlayerManager::findMyself();
                       return me && std::any_of(me->tuppi.begin(), me->tuppi.end(),
                                                [](const auto& t) { return t.chestLoot.has_value(); });
                   },
                   View::MAP,
                   [] {
                       RuinenMenu& ruin = required(scene().ruinenMenu, "ruin panel");
                       // The stage before ends when the ruin panel opens, so both buttons are
                       // pointed at in an open panel: first the selection, then sending.
                       point({ruin.goToTuppesSelectButton, ruin.sendTuppesButton});
                   },
                   nullptr, false})
        .addStage(text(TM::LEFT_WOMAN, "ruine-loot", View::MAP, true))
        .addStage(oneSecond(View::MAP))
        .addStage({TM::LEFT_WOMAN, std::string("enter-city"),
                   [] { return IG::S && IG::S->ceo && IG::S->ceo->getActiveViewType() == View::CITY; }, View::MAP,
                   [] {
                       focusMap(firstCity().p, 0.6f);
                       // Looked up once, so that the manager's cached button and the pointer's
                       // target are the same object.
                       SmartButton& banner = cityBannerButton();
                       manager().cachedCityBannerButton = &banner;
                       point({&banner});
                   },
                   nullptr, false})
        .addStage(text(TM::LEFT_WOMAN, "empty-city", View::CITY, true))
        .addStage(text(TM::LEFT_WOMAN, "build-farm", View::CITY, true))
        .addStage({TM::NONE, std::nullopt, upgradeQueued, View::CITY,
                   [] {
                       TownHallScript& hall = required(scene().townHallScript, "town hall");
                       CityView& city = required(scene().cityView, "city view");
                       // The farm card is expected at index 0; an empty list gets an error of its
                       // own before the access.
                       if (hall.buildingCards.empty()) throw std::runtime_error("town hall without cards");
                       // The gem button at index 3 is the one optional step: if it disappears, for
                       // instance because the building is done, the navigation ends instead of
                       // returning to the upgrade button.
                       point({city.openTownHallButton, required(hall.buildingCards.at(0), "farm card").button,
                              hall.upgradeButton, hall.buildingTimeGemButton},
                             1);
                       allowMenu<TownHallScript>();
                       manager().currentlyAllowedBuildingType = static_cast<int32_t>(BuildingType::FARM);
                   },
                   nullptr, true})
        .addStage({TM::NONE, std::nullopt, [] { return buildingLevel(BuildingType::FARM) > 0; }, View::CITY, nullptr,
                   nullptr, true})
        .addStage(oneSecond(View::CITY))
        .addStage(text(TM::LEFT_WOMAN, "build-barracks", View::CITY, true))
        .addStage({TM::NONE, std::nullopt, upgradeQueued, View::CITY,
                   [] {
                       TownHallScript& hall = required(scene().townHallScript, "town hall");
                       // The enum value serves as index into the cards, so their order must follow
                       // BuildingType. The size check below rejects an index equal to or beyond
                       // the size.
                       const auto barracks = static_cast<size_t>(BuildingType::BARRACKS);
                       if (hall.buildingCards.size() <= barracks) throw std::runtime_error("no barracks card");
                       std::vector<SmartButton*> steps{required(hall.buildingCards[barracks], "barracks card").button,
                                                       hall.upgradeButton};
                       // With the town hall still open from the farm stage the pointer starts at
                       // the card, giving two steps; otherwise the button that opens the hall
                       // comes first, giving three.
                       if (!hall.isOpen())
                           steps.insert(steps.begin(), required(scene().cityView, "city view").openTownHallButton);
                       point(std::move(steps));
                       allowMenu<TownHallScript>();
                       manager().currentlyAllowedBuildingType = static_cast<int32_t>(BuildingType::BARRACKS);
                   },
                   nullptr, true})
        .addStage({TM::NONE, std::nullopt, [] { return buildingLevel(BuildingType::BARRACKS) > 0; }, View::CITY,
                   nullptr, nullptr, true})
        .addStage(oneSecond(View::CITY))
        .addStage({TM::RIGHT_WOMAN, std::string("build-settler"), barracksOpen, View::CITY,
                   [] {
                       // Closing the menus clears the view of the city before the camera turns to
                       // the barracks. The player opens the building himself, which is what the
                       // trigger waits for.
                       OverlayMenu::closeAll();
                       allowMenu<BarracksBuilding>();
                       required(TM::cameraOf(View::CITY), "city camera")
                           .moveTo({BARRACKS_VIEW_X, 0.f, BARRACKS_VIEW_Z}, CameraController::TransitionMode::SMOOTH,
                                   0.2f);
                   },
                   [] {
                       // Gives the player direct control of the city camera again when the stage
                       // is over; a missing camera is tolerated here.
                       if (CameraController* camera = TM::cameraOf(View::CITY)) camera->directInputEnabled = true;
                   },
                   true})
        .addStage({TM::NONE, std::nullopt,
                   [] {
                       const RealtimeCity* city = firstCityOrNull();
                       // This test has to come first: productionplace is dereferenced below
                       // without a check of its own and is relied on only while a land unit is in
                       // training.
                       if (!city || !city->isTrainingLandUnit()) return false;
                       const RealtimeCity::Building* barracks = city->getBuilding(BuildingType::BARRACKS);
                       return std::get<0>(*barracks->productionplace) == PlayerEntityType::SETTLER;
                   },
                   View::CITY,
                   [] {
                       allowMenu<BarracksBuilding>();
                       point({required(scene().barracksBuilding, "barracks menu").trainButton});
                       // Restricts training to the settler, the one unit type the trigger accepts;
                       // with another unit in production the stage would stay open.
                       manager().currentlyAllowedUnit = static_cast<int32_t>(PlayerEntityType::SETTLER);
                   },
                   nullptr, true})
        .addStage(text(TM::LEFT_WOMAN, "end", View::CITY, true))
        .addStage({TM::NONE, std::nullopt, [] { return IG::S && IG::S->questMenu && IG::S->questMenu->isOpen(); },
                   View::CITY,
                   [] {
                       allowMenu<QuestMenu>();
                       required(hud().questButtonStackedActivate, "quest button").activate();
                       std::vector<SmartButton*> steps{hud().questButton};
                       // If the barracks menu is still open, its close button becomes the first
                       // step and the quest button the second; otherwise the quest button is the
                       // only step.
                       if (barracksOpen()) steps.insert(steps.begin(), scene().barracksBuilding->closeButton);
                       point(std::move(steps));
                   },
                   nullptr, true});
}

}  // namespace FirstMultiplayerTutorial
