/*
 * Fills static hook slots of the lower layers with functions from the higher ones, so that the
 * lower code can reach menus, HUD and tutorials without including them. installLayerHooks runs the
 * installers; the hooked work happens later, when the owning class calls its slot. The lambdas
 * that reach in-game screens start from IG::S at the moment of the call, so they can be installed
 * before that scene exists and pick up a new one after a reload. When the target is not there, a
 * command is dropped and a question gets a neutral answer such as nullopt, false, null or an empty
 * list.
 */
#include "scenes/LayerHooks.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "account/EditorLogin.h"
#include "account/IAPManager.h"
#include "account/MobileLogin.h"
#include "account/ServerSelectScene.h"
#include "account/SystemNotificationManager.h"
#include "campaign/CS.h"
#include "account/AS.h"
#include "core/app/AppStartLoader.h"
#include "account/G.h"
#include "core/app/GameInitializer.h"
#include "core/app/PrefabStorage.h"
#include "core/app/ReportingSetup.h"
#include "core/lang/LanguageStorage.h"
#include "core/net/MyTaskManager.h"
#include "core/ui/IndexedSelectableElement.h"
#include "core/ui/SelectableElementFrame.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/InputField.h"
#include "guidance/QuestController.h"
#include "guidance/TutorialManager.h"
#include "interaction/CityContainerUI.h"
#include "interaction/CivSelectMenu.h"
#include "interaction/EventBar.h"
#include "interaction/InfoTextWindow.h"
#include "interaction/LootMenu.h"
#include "interaction/MapViewCanvasController.h"
#include "interaction/MapViewInputController.h"
#include "interaction/MinimapMenu.h"
#include "interaction/PirateBaseExplanationPopup.h"
#include "interaction/PiratebaseContainerUI.h"
#include "interaction/SharedCanvasController.h"
#include "interaction/TurnInfoWindow.h"
#include "interaction/UnitCommandManager.h"
#include "map/objects/CityContainer.h"
#include "map/objects/PirateBaseContainer.h"
#include "map/streaming/MapManager.h"
#include "map/views/AdminController.h"
#include "map/views/CEO.h"
#include "guidance/IG.h"
#include "map/views/MapView.h"
#include "map/views/UnitControlDisplay.h"
#include "map/views/UnitInputController.h"
#include "menus/city/CraftingMenu.h"
#include "menus/city/CrownCraftingMenu.h"
#include "menus/city/FlagPackOpeningWindow.h"
#include "menus/city/GoldenPassMenu.h"
#include "menus/city/InvChest.h"
#include "menus/city/PremiumMenu.h"
#include "menus/city/ResearchFinishedPopUp.h"
#include "menus/city/ResearchMenu.h"
#include "menus/city/ShopMenu.h"
#include "menus/city/TownHallScript.h"
#include "menus/city/UnitTrainBuildingScript.h"
#include "menus/home/CasualWorldInfo.h"
#include "menus/home/OutsideLinks.h"
#include "menus/social/ChatMenu.h"
#include "menus/social/InviteFriendsMenu.h"
#include "menus/social/ProfileMenu.h"
#include "menus/social/RateUsMenu.h"
#include "menus/social/WinningVellmarkInfoPopup.h"
#include "scenes/KeepAlive.h"
#include "world/actions/ApiAnswerPurchase.h"
#include "world/actions/InGameControllers.h"
#include "world/actions/WorldRulesContext.h"
#include "world/loading/GameStateLoader.h"
#include "world/model/City.h"
#include "world/model/LoadedWorld.h"
#include "world/model/MilitaryPlayerEntity.h"
#include "world/model/PlayerEntity.h"
#include "world/model/TransportUnit.h"
#include "world/model/WorldNotices.h"
#include "world/rules/ConfigManager.h"

namespace {

// App start (core) reaching the login, the notifications and the rules.
void installAppStart() {
    ReportingSetup::installHooks();
    MapManager::installHooks();
    GameInitializer::buildKeepAlive = KeepAlive::build;
    GameInitializer::installRulesContext = [] { WorldRulesContext::install(); };
    // Callers may ask before the map exists; without IG::S or its map manager the tile counts as
    // NEUTRAL, so they need no check of their own.
    WorldRulesContext::tileOwnerStatus = [](Int2D hex, int64_t perspectiveId) {
        return IG::S && IG::S->mapManager ? IG::S->mapManager->getTileStatus(hex, perspectiveId)
                                          : DiplomacyStatus::NEUTRAL;
    };
    // KeepAlive::build leaves the purchase manager inactive, and this hook is what switches its
    // object on. It works on the G it is given, not on a global lookup.
    G::postAuthActivation = [](G& g) {
        if (g.iapManager) g.iapManager->gameObject().setActive(true);
    };
    AppStartLoader::hooks.resetNotifications = [] {
        SystemNotificationManager::init();
        SystemNotificationManager::cancelAllNotifications();
    };
    // Parses the main server's config and hands back just the two values the start loader needs,
    // so that core code does not depend on the config types. On failure the result is nullopt and
    // the reason is left to initOberConfig through error. The values are read from ConfigManager
    // only after a successful parse, because config is dereferenced without a further check.
    AppStartLoader::hooks.readMainServerConfig =
        [](std::string_view text, std::string* error) -> std::optional<AppStartLoader::StartGate> {
        if (!ConfigManager::initOberConfig(text, error)) return std::nullopt;
        const auto& config = ConfigManager::oberServerConfig;
        return AppStartLoader::StartGate{config->emergencyDataClearCounter,
                                         config->minimalFrontendVersionGoogle};
    };
    AppStartLoader::hooks.showLogin = [](bool editor) {
        // Unlike the in-game hooks, which quietly do nothing without their scene, a missing AS::S
        // is treated as a programming error and throws: no login could be shown and the start
        // would simply stall.
        if (!AS::S) throw std::logic_error("the start loader runs outside the start scene");
        // Both branches are cast to the common base because a conditional expression needs one
        // type and the two login classes are unrelated pointers otherwise. A login that was not
        // built is skipped below.
        engine::Component* login = editor ? static_cast<engine::Component*>(AS::S->editorLogin)
                                          : static_cast<engine::Component*>(AS::S->mobileLogin);
        if (login) login->gameObject().setActive(true);
    };
    LanguageStorage::inGameRegistryLoaded = [] { return IG::S != nullptr; };
    PrefabStorage::militaryClassOf = [](PlayerEntityType type) {
        return ConfigManager::getUnitSeriesConfig(type).militaryunitgroup;
    };
    OutsideLinks::install();
}

// Purchases and notifications (account) asking about the world being played.
void installAccount() {
    // A world counts as played only while IG::S is set and a loaded state has a real id. With id 7
    // the answer is 7; with id -1, or with a state still loaded but IG::S null, it is nullopt.
    IAPManager::playedWorldId = []() -> std::optional<int32_t> {
        if (!IG::S || !LoadedWorld::state() || LoadedWorld::state()->id == -1) return std::nullopt;
        return LoadedWorld::state()->id;
    };
    SystemNotificationManager::noticesOfLoadedWorld = dueNoticesOfLoadedWorld;
    // Takes the raw purchase answer as text, since the account layer does not know the world's
    // answer records. If the window is not there, the text is not even parsed.
    IAPManager::showOpenedFlagChests = [](const std::string& answerText) {
        if (!IG::S || !IG::S->flagPackOpeningWindow) return;
        std::string error;
        // The false argument turns off parse exceptions: malformed text becomes a discarded json
        // value and goes to fromJson like any other input. An answer that fromJson turns down is
        // reported and not thrown, so the caller continues normally.
        auto answer = ApiAnswerPurchase::fromJson(nlohmann::json::parse(answerText, nullptr, false), &error);
        if (!answer) {
            MyTaskManager::reportException(std::runtime_error("purchaseProduct: flag chests: " + error));
            return;
        }
        // An answer without this member is valid and just has no chests to show, so it ends here
        // without a report.
        if (!answer->flagChestsOpened) return;
        std::vector<FlagPackOpeningWindow::Chest> chests;
        // The binding is a non-const reference so that the flags are really moved out of the
        // answer. That is fine because answer is local and its chests are not read again.
        for (auto& [kind, flags] : *answer->flagChestsOpened) chests.emplace_back(kind, std::move(flags));
        IG::S->flagPackOpeningWindow->openFlagChests(std::move(chests));
    };
}

// The world's controllers and facades telling the in-game screens. The loader hands a loaded state to
// the tutorials, then the round timeline (at the newest tick while the player picks a spawn area or has
// not finished the first tutorial), then the unit orders.
void installWorld() {
    GameStateLoader::handOverLoadedState = [](const LoadedWorld::State& state) {
        // This has to come first, because the argument of MapView::init below already asks
        // TutorialManager whether tutorial 0 is finished.
        TutorialManager::init();
        // The flag is true if either condition holds. A player choosing a spawn point gets true
        // even with tutorial 0 finished; a player past the spawn choice gets true until tutorial 0
        // is finished and false from then on.
        MapView::init(state.playerState == RemotePlayerState::SELECTINGSPAWNPOINT ||
                      !TutorialManager::tutorialFinished(0));
        UnitCommandManager::init();
    };
    PlayerEntity::campaignLoaded = [] { return CS::S != nullptr; };
    auto& h = InGameControllers::hooks;
    // Looks up the event bar anew on each call. The hooks below capture this helper by value
    // because they outlive installWorld; a reference to the local would dangle once it returns.
    auto bar = []() -> EventBar* { return IG::S ? IG::S->eventBar : nullptr; };
    h.showBuildingQueueFinishedEvent = [bar](const RealtimeCity& city) {
        if (EventBar* b = bar()) b->showBuildingQueueFinishedEvent(city);
    };
    h.showResearchFinishedEvent = [bar](int32_t id) {
        if (EventBar* b = bar()) b->showResearchFinishedEvent(id);
    };
    h.resetEventQueue = [bar] {
        if (EventBar* b = bar()) b->resetEventQueue();
    };
    // Three answers are possible: true or false from the bar, or nullopt when there is no bar to
    // ask. A caller must not read nullopt as "not displayed".
    h.isTuppesDisplayed = [bar](int32_t id) -> std::optional<bool> {
        if (EventBar* b = bar()) return b->isTuppesDisplayed(id);
        return std::nullopt;
    };
    h.displayTuppesEvent = [bar](int32_t id) {
        if (EventBar* b = bar()) b->displayTuppesEvent(id);
    };
    h.rattleResource = [](GlobalResource res, float difference) {
        if (IG::S && IG::S->sharedCanvasController)
            IG::S->sharedCanvasController->rattleResource(res, difference);
    };
    h.updateRankPointDisplay = [] {
        if (IG::S && IG::S->sharedCanvasController) IG::S->sharedCanvasController->updateRankPointDisplay();
    };
    // Static functions are assigned directly here, so a check for the menu's presence, where
    // needed, is up to GoldenPassMenu and not to this hook.
    h.pointQuestDone = GoldenPassMenu::pointQuestDone;
    h.updateLootAvailableIndicator = GoldenPassMenu::updateLootAvailableIndicator;
}

// The in-game scene's director and map view reaching the map canvas, the menus and the tutorials;
// the world selection forgetting the civilisation choice.
void installDirector() {
    // Here -1 stands for no choice. The selectedCiv hook below reads the same static, so after
    // this call the director sees -1 until a civilisation is picked.
    ServerSelectScene::forgetCivChoice = [] { CivSelectMenu::selectedCiv = -1; };
    MapView::canvasTickChange = [] {
        if (IG::S && IG::S->mapViewCanvasController) IG::S->mapViewCanvasController->onTickChange();
    };
    auto& h = CEO::hooks;
    h.tutorialFinished = TutorialManager::tutorialFinished;
    h.selectedCiv = [] { return CivSelectMenu::selectedCiv; };
    h.openCivSelectMenu = [] {
        if (IG::S && IG::S->civSelectMenu) IG::S->civSelectMenu->open(false);
    };
    // The registry, the canvas and the panel object are checked in turn, since each pointer is
    // reached through the one before it.
    h.showSpawnChoicePanel = [] {
        if (IG::S && IG::S->mapViewCanvasController &&
            IG::S->mapViewCanvasController->chooseSpawnLocationParent)
            IG::S->mapViewCanvasController->chooseSpawnLocationParent->setActive(true);
    };
    // Each menu is checked separately, so one that was not built does not keep the others from
    // being set up. The hook keeps no record of earlier calls: every call runs the rebuilds and
    // inits again, so running it once is up to the caller.
    h.setUpMenusOnce = [] {
        if (!IG::S) return;
        if (IG::S->goldenPassMenu) IG::S->goldenPassMenu->rebuild();
        if (IG::S->researchMenu) IG::S->researchMenu->rebuild();
        if (IG::S->premiumMenu) IG::S->premiumMenu->init();
        if (IG::S->chatMenu) IG::S->chatMenu->init();
    };
    h.initMinimap = [] {
        if (IG::S && IG::S->minimapMenu) IG::S->minimapMenu->init();
    };
    h.closeRuineIfOpen = [] {
        if (IG::S && IG::S->mapViewInputController) IG::S->mapViewInputController->closeRuineIfOpen();
    };
    CivSelectMenu::hooks.openToBuyGems = ShopMenu::openToBuyGems;
    TurnInfoWindow::inAnyTutorial = TutorialManager::Live::inAnyTutorial;
}

// The unit orders (world) asking and redrawing the map input (interaction).
void installUnitOrders() {
    // Fetches the input controller at call time and is captured by value, for the same reasons as
    // the event bar helper in installWorld.
    auto map = []() -> MapViewInputController* { return IG::S ? IG::S->mapViewInputController : nullptr; };
    auto& h = UnitCommandManager::hooks;
    // Hands out an id and not the entity pointer. Having no controller and having nothing selected
    // give the same answer, nullopt.
    h.selectedEntityId = [map]() -> std::optional<int64_t> {
        const PlayerEntity* e = map() ? map()->getSelectedEntity() : nullptr;
        if (!e) return std::nullopt;
        return e->i;
    };
    h.hideUnitCommands = [map] {
        if (MapViewInputController* m = map()) m->hideUnitCommands();
    };
    h.redisplaySelectedEntityCommand = [map] {
        if (MapViewInputController* m = map()) m->redisplaySelectedEntityCommand(nullptr);
    };
    // A null result can mean that the controller found no such entity or that there is no
    // controller at all, so callers must check it before use.
    h.entityById = [map](Int2D hex, int64_t id) -> PlayerEntity* {
        return map() ? map()->getById(hex, id) : nullptr;
    };
    // The empty list is written with its full type because a bare pair of braces cannot be a
    // branch of a conditional expression. Callers can loop over the result without a presence
    // check.
    h.shipsAt = [map](Int2D hex) {
        return map() ? map()->getAllEntitiesAt<TransportUnit>(hex) : std::vector<TransportUnit*>{};
    };
}

// The map input (interaction) asking the chat, the quests and the tutorials.
void installMapInput() {
    auto& h = MapViewInputController::hooks;
    // The chain of checks ends in the chat menu's own flag, so the answer is false when the menu
    // is not there.
    h.isPingingTile = [] { return IG::S && IG::S->chatMenu && IG::S->chatMenu->isPingingTile; };
    h.sendTilePing = [](Int2D hex) {
        if (IG::S && IG::S->chatMenu) IG::S->chatMenu->sendTilePing(hex);
    };
    h.questEntitySelected = [](PlayerEntity* entity) {
        if (IG::S && IG::S->questController) IG::S->questController->onEntitySelected(entity);
    };
    h.inAnyTutorial = TutorialManager::Live::inAnyTutorial;
    UnitInputController::openCasualWorldInfo = [] {
        if (IG::S && IG::S->casualWorldInfoMenu) IG::S->casualWorldInfoMenu->open(false);
    };
    // This and the setter below work on the same flag of the live tutorial manager. Without a live
    // one, the question gives false and the setter does nothing, so a later read does not see the
    // attempt.
    h.conflictingMovePlanned = [] {
        const TutorialManager* t = TutorialManager::live();
        return t && t->conflictingMovePlanned;
    };
    h.setConflictingMovePlanned = [] {
        if (TutorialManager* t = TutorialManager::live()) t->conflictingMovePlanned = true;
    };
    // The unit orders are installed from here and therefore do not appear in the list in
    // installLayerHooks. Dropping this call would leave the UnitCommandManager hooks unset.
    installUnitOrders();
}

// The town hall (menus) asking the quests and the tutorials.
void installTownHall() {
    auto& h = TownHallScript::hooks;
    // Translates a quest trigger into the town hall's own Quest record, so that the menu does not
    // depend on QuestController. Both list hooks below share it, which keeps their entries
    // comparable.
    const auto quest = [](const QuestController::QuestTrigger& trigger) {
        TownHallScript::Quest q;
        q.relatedBuilding = trigger.relatedBuilding;
        // The index of the next stage tells whether an earlier one was claimed: index 0 gives
        // false, index 2 gives true.
        q.stageClaimed = trigger.getNextStageIndex() > 0;
        q.claimedAllStages = trigger.claimedAllStages();
        // The next stage is asked for its progress only while one is left. With every stage
        // claimed, nextThreshold keeps the default of Quest, so readers should look at
        // claimedAllStages first.
        if (!q.claimedAllStages) q.nextThreshold = trigger.getNextStageProgress().second;
        return q;
    };
    // Converts the whole trigger table, whether or not a quest is currently available; the
    // narrower list comes from availableQuests.
    h.questTable = [quest] {
        std::vector<TownHallScript::Quest> out;
        for (const auto& trigger : QuestController::questTrigger()) out.push_back(quest(trigger));
        return out;
    };
    h.availableQuests = [quest] {
        std::vector<TownHallScript::Quest> out;
        // The controller in the scene is preferred, and the static buildQuestList stands in when
        // there is none, so the town hall gets a list either way. The map keys are not passed on.
        const auto list = IG::S && IG::S->questController ? IG::S->questController->getAvailableQuestTriggers()
                                                           : QuestController::buildQuestList();
        for (const auto& [key, trigger] : list)
            out.push_back(quest(*trigger));
        return out;
    };
    h.inAnyTutorial = TutorialManager::Live::inAnyTutorial;
    h.isBuildingAllowed = TutorialManager::Live::isBuildingAllowed;
    h.showTutorialBlockedFeatureWarning = TutorialManager::Live::showTutorialBlockedFeatureWarning;
}

// The map canvas and its pop-ups (interaction) asking the tutorials, the season pass, the profiles,
// the winning-alliance pop-up and the forge's chest tiles.
void installMapCanvas() {
    auto& h = MapViewCanvasController::hooks;
    h.tutorialFinished = TutorialManager::tutorialFinished;
    h.openWinningVellmarkInfoPopup = [] {
        if (IG::S && IG::S->winningVellmarkInfoPopup) IG::S->winningVellmarkInfoPopup->open(false);
    };
    h.updateLootAvailableIndicator = GoldenPassMenu::updateLootAvailableIndicator;
    h.openPlayerProfile = [](int64_t playerId, bool stackOnTop) {
        if (IG::S && IG::S->profileMenu) IG::S->profileMenu->openPlayer(playerId, stackOnTop);
    };
    // The pop-up knows its tile only as a game object, so the chest is searched for among the
    // tile's children. A tile without one is left as it is.
    PirateBaseExplanationPopup::hooks.overrideChestInfo = [](engine::GameObject& tile, int32_t tier,
                                                             int32_t amount) {
        if (auto* chest = tile.getComponentInChildren<InvChest>()) chest->overrideInfo(tier, amount);
    };
}

// The city and pirate base objects (map) making and refreshing their banners (interaction).
void installBanners() {
    // The template is registered with the parent's engine before instantiate asks for it by name.
    // The result is returned as a plain component, since the map layer does not know the banner
    // class, and is null when no banner could be made.
    CityContainer::hooks.makeBanner = [](engine::GameObject& parent) -> engine::Component* {
        CityContainerUI::registerTemplate(parent.engine());
        engine::GameObject* banner = parent.engine().instantiate(CityContainerUI::TEMPLATE, &parent);
        return banner ? banner->getComponent<CityContainerUI>() : nullptr;
    };
    // The city passes back the component it got from makeBanner, and the cast restores its real
    // type. A component of another class fails the cast and is ignored.
    CityContainer::hooks.onTickChange = [](engine::Component& banner, const City& city) {
        if (auto* ui = dynamic_cast<CityContainerUI*>(&banner)) ui->onTickChange(city);
    };
    // Follows the same pattern as the city banner, but with separate updates for health and stars,
    // so that either can be refreshed without the other.
    auto& p = PirateBaseContainer::hooks;
    p.makeBanner = [](engine::GameObject& parent) -> engine::Component* {
        PiratebaseContainerUI::registerTemplate(parent.engine());
        engine::GameObject* banner = parent.engine().instantiate(PiratebaseContainerUI::TEMPLATE, &parent);
        return banner ? banner->getComponent<PiratebaseContainerUI>() : nullptr;
    };
    p.updateHealth = [](engine::Component& banner, const MilitaryPlayerEntity& base) {
        if (auto* ui = dynamic_cast<PiratebaseContainerUI*>(&banner)) ui->updateHealth(base);
    };
    p.updateStars = [](engine::Component& banner, const MilitaryPlayerEntity& base) {
        if (auto* ui = dynamic_cast<PiratebaseContainerUI*>(&banner)) ui->updateStars(base);
    };
}

// The training screens (menus) asking the tutorials.
void installUnitTraining() {
    auto& h = UnitTrainBuildingScript::hooks;
    h.isUnitTrainAllowed = TutorialManager::Live::isUnitTrainAllowed;
    h.inAnyTutorial = TutorialManager::Live::inAnyTutorial;
    h.showTutorialBlockedFeatureWarning = TutorialManager::Live::showTutorialBlockedFeatureWarning;
}

// The city screens (menus) reaching the HUD (interaction): resource flights and the forge's marks.
void installHudCalls() {
    // The hook and the HUD method order their arguments differently: the source object comes first
    // here but third in the call, after the optional value that is left empty.
    CrownCraftingMenu::flyResourceIn = [](engine::GameObject& from, GlobalResource resource, int32_t count) {
        if (IG::S && IG::S->sharedCanvasController)
            IG::S->sharedCanvasController->spawnAndFlyInResource(resource, std::nullopt, from, count);
    };
    CraftingMenu::hideNewItemsIndicators = [] {
        SharedCanvasController* hud = IG::S ? IG::S->sharedCanvasController : nullptr;
        if (!hud) return;
        // The two marks are switched off together, and the null check inside the loop lets either
        // be absent without affecting the other.
        for (engine::GameObject* mark : {hud->newItemsIndicator, hud->newInvitationsOrItemsIndicator})
            if (mark) mark->setActive(false);
    };
}

// The research screen (menus) asking the tutorials.
void installResearch() {
    auto& h = ResearchMenu::hooks;
    h.isResearchAllowed = TutorialManager::Live::isResearchAllowed;
    h.showTutorialBlockedFeatureWarning = TutorialManager::Live::showTutorialBlockedFeatureWarning;
}

// The event bar, the loot window (interaction) and the editor tool (map) reaching the social menus,
// the shop, the tutorials and the map canvas's unit panel.
void installEventBar() {
    auto& h = EventBar::hooks;
    h.inAnyTutorial = TutorialManager::Live::inAnyTutorial;
    h.openFriendInviteMenu = [] {
        if (IG::S && IG::S->friendInviteMenu) IG::S->friendInviteMenu->open(false);
    };
    h.openRateUsMenu = [] {
        if (IG::S && IG::S->rateUsMenu) IG::S->rateUsMenu->open(false);
    };
    // The wrapper fixes the argument to false, which lets the hook itself take no parameters.
    h.openToBuyTimedOffer = [] { ShopMenu::openToBuyTimedOffer(false); };
    // This and the pirate hook below only raise a flag on the live tutorial manager, and nothing
    // here lowers it again. With no live manager the event is lost and is not kept for later.
    LootMenu::hooks.ruineLootWindowOpened = [] {
        if (TutorialManager* t = TutorialManager::live()) t->ruineLootWindowOpened = true;
    };
    LootMenu::hooks.pirateLootWindowOpened = [] {
        if (TutorialManager* t = TutorialManager::live()) t->pirateLootWindowOpened = true;
    };
    // Gathers the editor tool's widgets from the canvas. Without a canvas, the panel comes back
    // with its defaults, so the caller has to check what it received.
    AdminController::findPanel = [] {
        AdminController::Panel panel;
        MapViewCanvasController* canvas = IG::S ? IG::S->mapViewCanvasController : nullptr;
        if (!canvas) return panel;
        panel.level = canvas->ADMINADMINADMIN;
        // The panel object is not stored on the canvas; it is found as the parent of the level
        // widget, so moving that widget in the hierarchy would change what is returned here.
        panel.panel = panel.level ? panel.level->gameObject().parent() : nullptr;
        engine::GameObject* types = canvas->ADMINADMIN;
        // The types object is captured as a pointer now, while the selection is read at each call.
        // The returned panel therefore belongs to the current canvas and must be fetched again
        // once that canvas is gone. A missing object, frame or selection gives nullopt; a selected
        // element with index 3 gives 3.
        panel.selectedType = [types]() -> std::optional<int32_t> {
            const auto* frame = types ? types->getComponent<SelectableElementFrame>() : nullptr;
            const auto* type = frame ? frame->getSelected<IndexedSelectableElement>() : nullptr;
            if (!type) return std::nullopt;
            return type->getIndex();
        };
        return panel;
    };
}

}  // namespace

// registerAllScenes calls this before it registers the first scene, so the slots are filled by the
// time a scene builder can run.
void installLayerHooks() {
    installAppStart();
    installAccount();
    installWorld();
    installDirector();
    installMapInput();
    installTownHall();
    installBanners();
    installMapCanvas();
    installUnitTraining();
    installResearch();
    installHudCalls();
    installEventBar();
}
