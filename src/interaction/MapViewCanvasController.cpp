/*
 * Builds and drives the controls over the world map: the panel of the selected entity with its
 * command buttons, the fight preview, the replay controls and the map's pop-ups. build adds the
 * component, buildParts creates the objects and binds their listeners, and layOut then places them
 * by path. Button presses act on selectedUnit, the state most handlers share, and go on to
 * MapViewInputController, which plans the orders. Play and replay mode are told apart by which of
 * two objects is active, and onTickChange brings that in line with the viewed tick. The singletons
 * reached on the way may be null, in which case a press mostly does nothing.
 */
#include "interaction/MapViewCanvasController.h"

#include <memory>
#include <string>

#include "account/G.h"
#include "core/app/UiStorage.h"
#include "core/audio/MainSoundSystem.h"
#include "core/audio/SoundStorage.h"
#include "core/net/GameServerInstance.h"
#include "core/net/NetworkManager.h"
#include "core/ui/AnimatorShown.h"
#include "core/ui/IndexedSelectableElement.h"
#include "core/ui/SelectableElementFrame.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "core/ui/StackedActivate.h"
#include "core/ui/UiBuild.h"
#include "engine/Animator.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/VideoPlayer.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Slider.h"
#include "interaction/HappinessInfo.h"
#include "interaction/InfoTextWindow.h"
#include "interaction/KeepOrDestroyElement.h"
#include "interaction/MapText.h"
#include "interaction/MapViewInputController.h"
#include "interaction/MinimapMenu.h"
#include "interaction/PirateBaseExplanationPopup.h"
#include "interaction/PirateWindow.h"
#include "interaction/SharedCanvasController.h"
#include "interaction/UnitCommandManager.h"
#include "interaction/UnitUpgradePopup.h"
#include "map/streaming/MapManager.h"
#include "map/views/AdminController.h"
#include "map/views/CEO.h"
#include "interaction/InGameInteraction.h"
#include "map/views/MapView.h"
#include "world/actions/ResearchController.h"
#include "world/model/City.h"
#include "world/model/LoadedWorld.h"
#include "world/model/PlayerManager.h"
#include "world/model/ResourceManager.h"
#include "world/model/Ruine.h"
#include "world/rules/ConfigManager.h"
#include "world/rules/RuleMath.h"

using engine::GameObject;

namespace {

// The winning-alliance pop-up opens at scene start from this many rounds before the world's last.
constexpr int32_t WINNING_POPUP_ROUNDS = 20;

// Null until the interaction singleton and its input controller exist, so the handlers test the
// result before they plan anything.
MapViewInputController* mapInput() {
    return InGameInteraction::S ? InGameInteraction::S->mapViewInputController : nullptr;
}

void setActive(GameObject* o, bool on) {
    // Accepting null lets callers pass optional buttons, and the result of shineOf, without a test
    // of their own.
    if (o) o->setActive(on);
}

// A command button's shine, child 1.
GameObject* shineOf(GameObject* button) {
    // Finds the shine by position, not by name, so it depends on the order in which commandButton
    // creates the children. A missing button, or one with fewer than two children, gives null,
    // which setActive ignores.
    return button && button->childCount() > 1 ? button->child(1) : nullptr;
}

bool isMovable(const PlayerEntity& e) {
    return dynamic_cast<const IUnit*>(&e) != nullptr;
}

// The panel's upgrade rule: below the highest tier researched for the type, and never a settler.
bool mayUpgrade(const PlayerEntity& e) {
    if (e.t == PlayerEntityType::SETTLER || !InGameInteraction::S ||
        !InGameInteraction::S->researchController)
        return false;
    // The tiers are indexed by the type's value. A negative type would turn into a huge index in
    // the cast, so the sign and the size are tested before tiers[k] is read. With tier 3
    // researched, an entity at level 2 may be upgraded and one at level 3 may not.
    const auto& tiers = InGameInteraction::S->researchController->researchedTiers;
    const auto k = static_cast<size_t>(e.t);
    return static_cast<int32_t>(e.t) >= 0 && k < tiers.size() && e.l < tiers[k];
}

// A command button: child 0 its icon, child 1 its shine (hidden).
SmartButton* commandButton(GameObject& parent, const std::string& name) {
    SmartButton* b = SmartButton::build(parent, name);
    // The icon has to be created before the shine, because shineOf takes the child at index 1.
    UiBuild::object(b->gameObject(), "Icon")->addComponent<engine::Image>();
    UiBuild::object(b->gameObject(), "Shine", false)->addComponent<engine::Image>();
    return b;
}

}  // namespace

// ---- modes

bool MapViewCanvasController::isInPlayMode() const {
    // The mode is not stored anywhere else: the activity of playModeUI is the state. A missing
    // object counts as not being in play mode.
    return playModeUI && playModeUI->activeSelf();
}

void MapViewCanvasController::updateTickUi() {
    // Both labels read "viewed/total". Ticks count from zero, so one is added for display: a
    // currentTick of 4 in a round of 10 ticks shows as "5/10".
    const int32_t current = LoadedWorld::currentRound();
    UiBuild::writeText(currentRoundReplayMode,
                       std::to_string(MapView::getCurrentRound()) + "/" + std::to_string(current));
    UiBuild::writeText(currentTickText, std::to_string(MapView::currentTick + 1) + "/" +
                                            std::to_string(MapView::getTickCountOfCurrentRound()));
}

void MapViewCanvasController::enterPlayMode() {
    // Leaving early when the mode is already on keeps the pieces in deactivateInReplayMode from
    // being activated twice in a row, so that activate and deactivate calls alternate between the
    // two modes.
    if (isInPlayMode()) return;
    setActive(playModeUI, true);
    setActive(replayModeUI, false);
    for (StackedActivate* piece : deactivateInReplayMode)
        if (piece) piece->activate();
}

void MapViewCanvasController::enterReplayMode() {
    // Tests the replay object itself rather than !isInPlayMode(). If neither object is active, the
    // switch is therefore still carried out.
    if (replayModeUI && replayModeUI->activeSelf()) return;
    setActive(playModeUI, false);
    setActive(replayModeUI, true);
    for (StackedActivate* piece : deactivateInReplayMode)
        if (piece) piece->deactivate();
}

void MapViewCanvasController::onTickChange() {
    updateTickUi();
    // The mode follows the viewed tick: play mode belongs to the newest tick of the last round,
    // replay mode to any older one. Stepping back from the newest tick while in play mode enters
    // replay mode, and arriving there again leaves it. When mode and tick already agree, just the
    // labels change.
    const bool newest = MapView::isInLastRoundAndTick();
    if (isInPlayMode() && !newest)
        enterReplayMode();
    else if (!isInPlayMode() && newest)
        enterPlayMode();
}

// ---- replay controls

void MapViewCanvasController::modeChangeButtonClicked(bool intoReplay) {
    // Entering replay does not move the tick, so the view can be in replay mode while still on the
    // newest tick. On the way back that case needs just the mode switch. From an older tick the
    // view has to move first, which is left to MapView::jumpToPlayMode, and no mode is switched
    // here.
    if (intoReplay)
        enterReplayMode();
    else if (MapView::isInLastRoundAndTick())
        enterPlayMode();
    else
        MapView::jumpToPlayMode();
    playTickSound();
}

void MapViewCanvasController::increaseCurrentTick() {
    // There is no later tick to step to from the newest one, so the next button leaves replay mode
    // instead. This happens, for example, when replay was entered by its button and no tick has
    // been stepped back since.
    if (MapView::isInLastRoundAndTick())
        enterPlayMode();
    else
        MapView::increaseTick();
    playTickSound();
}

void MapViewCanvasController::decreaseCurrentTick() {
    MapView::decreaseTick();
    playTickSound();
}

// ---- command buttons

DiplomacyStatus MapViewCanvasController::getTileStatus(Int2D hex) const {
    // Without a map manager each hex counts as neutral. inMyTerritory is then false, so deleting a
    // unit and upgrading a military one are refused.
    if (!InGameInteraction::S || !InGameInteraction::S->mapManager) return DiplomacyStatus::NEUTRAL;
    return InGameInteraction::S->mapManager->getTileStatus(hex, PlayerManager::myPlayerId());
}

bool MapViewCanvasController::inMyTerritory(const PlayerEntity& unit) const {
    return getTileStatus(unit.p) == DiplomacyStatus::MINE;
}

void MapViewCanvasController::upgradeUnit() {
    if (!selectedUnit) return;
    // A lit shine means that an upgrade is already planned, so a second press takes the plan back
    // instead of opening the pop-up again.
    if (GameObject* shine = shineOf(upgradeButton); shine && shine->activeSelf()) return cancelAction();
    // The territory rule binds military units alone: others may be upgraded wherever they stand.
    // The order is not given here; the pop-up is opened for the unit and the method ends without a
    // toast.
    if (!selectedUnit->getSeriesConfig().ismilitary || inMyTerritory(*selectedUnit)) {
        if (InGameInteraction::S && InGameInteraction::S->unitUpgradePopup)
            InGameInteraction::S->unitUpgradePopup->open(*selectedUnit);
        return;
    }
    warn(MapText::get("unitmustbeinownterritory"));
}

void MapViewCanvasController::deleteUnitButtonPressed() {
    if (!selectedUnit) return;
    // Unlike in upgradeUnit, the territory rule holds here for military and other units alike. The
    // press merely plans the deletion, which is why the toast speaks of the next round.
    if (!inMyTerritory(*selectedUnit)) return warn(MapText::get("unitmustbeinownterritory"));
    if (MapViewInputController* input = mapInput()) input->planUnitDelete();
    warn(MapText::get("unitwillbedeletednextround"));
}

void MapViewCanvasController::doNothingButtonPressed() {
    if (MapViewInputController* input = mapInput(); input && selectedUnit) input->planUnitSleep();
}

void MapViewCanvasController::doUnitAbility() {
    MapViewInputController* input = mapInput();
    if (!selectedUnit || !input) return;
    const Int2D hex = selectedUnit->p;
    // The facts about the hex are gathered first, because both the permission and the choice of
    // the refusal text depend on them. Founding needs enough distance to other cities, no ruin on
    // the hex and neutral ground.
    const bool far = input->farEnoughFromOtherCitiesToSpawn(hex);
    const bool ruin = !input->getAllEntitiesAt<Ruine>(hex).empty();
    const DiplomacyStatus status = getTileStatus(hex);
    if (far && !ruin && status == DiplomacyStatus::NEUTRAL) {
        // The id is copied instead of keeping the pointer, since the acceptance may arrive after
        // the selection has changed.
        const int64_t settler = selectedUnit->i;
        // Listening before the order goes out: the toast follows the acceptance, never a refusal.
        awaitFoundingAccepted(settler);
        // The refusals below are ranked: too little distance hides the other reasons, and a ruin
        // comes before claimed land. A distant hex with a ruin in foreign territory therefore
        // gives the ruin text. The player's own territory is not neutral either, so it gets the
        // text about claimed territory.
        input->planCitySpawn();
    } else if (far && ruin) {
        warn(MapText::get("cities_cannot_be_on_ruin"));
    } else if (far) {
        warn(MapText::get("cities_cannot_be_in_claimed_territory"));
    } else {
        // The number in the toast is the vision range from the settler's config at index 0, so it
        // follows the config tables. With a vision range of 3 the text is filled with 3.
        const int32_t apart = ConfigManager::getUnitConfig(PlayerEntityType::SETTLER, 0).visionrange;
        warn(MapText::get("cities_must_be_x_fields_apart", {apart}));
    }
}

void MapViewCanvasController::awaitFoundingAccepted(int64_t settlerId) {
    // The member holds a single subscription, so a later founding order takes the place of one
    // still waiting. The callback captures this, which is why onDestroy has to drop the
    // subscription.
    foundingAccepted = UnitCommandManager::commandAccepted.subscribe([this, settlerId](const UnitCommand& c) {
        // The signal also reports other units' commands and other orders of this settler. Those
        // are passed over and the wait goes on: a MOVE of the same settler, for instance, neither
        // shows the toast nor ends the subscription.
        if (c.uniqueid != settlerId || c.commandType != UnitCommand::CommandType::CITYSPAWN) return;
        // Ending the subscription makes the toast appear once for an order. The callback itself
        // may go with it, so the code after this line must not use the captured values; the toast
        // needs none of them.
        foundingAccepted.reset();
        MapText::success(MapText::get("cityfound_successmessage"));
    });
}

void MapViewCanvasController::enterCityButtonPressed() {
    // dynamic_cast gives null both for a null selection and for an entity that is no city, so one
    // test of the result covers both cases. onClaimFieldPressed relies on the same.
    const auto* city = dynamic_cast<const City*>(selectedUnit);
    if (MapViewInputController* input = mapInput(); input && city) input->citySelected(*city);
}

void MapViewCanvasController::onClaimFieldPressed() {
    const auto* city = dynamic_cast<const City*>(selectedUnit);
    if (MapViewInputController* input = mapInput(); input && city) input->startFieldClaimPlanning(city->i);
}

void MapViewCanvasController::cancelAction() {
    // The base takes back the planned action first, then the buttons return to their unplanned
    // look with the shines out. Whether the upgrade button shows is worked out anew by mayUpgrade.
    // For a selection that is no IUnit that button is left as it is.
    UnitControlDisplay::cancelAction();
    setActive(doNothingButton, true);
    setActive(killUnitButton, true);
    setButtonShinesInactive();
    if (selectedUnit && isMovable(*selectedUnit)) setActive(upgradeButton, mayUpgrade(*selectedUnit));
}

// ---- the panel on the world map

void MapViewCanvasController::onEntitySelected(PlayerEntity& entity) {
    UnitControlDisplay::onEntitySelected(entity);
    if (InGameInteraction::S && InGameInteraction::S->sharedCanvasController)
        InGameInteraction::S->sharedCanvasController->closeMenuButtonRow();
}

void MapViewCanvasController::onEntityDeselect() {
    // After the base has handled the deselection, the three general command buttons are hidden.
    // The city founding button is not touched here; unShowEntityButtons decides on it from the
    // selection.
    UnitControlDisplay::onEntityDeselect();
    setActive(killUnitButton, false);
    setActive(upgradeButton, false);
    setActive(doNothingButton, false);
}

void MapViewCanvasController::unShowEntityButtons() {
    // Sets the buttons back to the plain state for the present selection, with no command marked.
    // selectedUnit may be null here: the founding and upgrade buttons are then hidden.
    setButtonShinesInactive();
    setActive(doNothingButton, true);
    // setCityUI switches this smiley on but never off, so hiding it here is what removes one left
    // from a city shown earlier.
    setActive(goldenMoralSmiley, false);
    if (buildCityButton) {
        // The cast is needed to reach isLoadedOnShip, which is asked of an IUnit. When it fails,
        // settler is false as well, and the short-circuit below keeps the null pointer from being
        // used.
        const auto* unit = selectedUnit ? dynamic_cast<const IUnit*>(selectedUnit) : nullptr;
        const bool settler = unit && selectedUnit->getSeriesConfig().type == PlayerEntityType::SETTLER;
        // A settler aboard a ship cannot found a city, so the button waits until it has landed.
        buildCityButton->gameObject().setActive(settler && !unit->isLoadedOnShip());
    }
    // While a fight is shown the delete button stays hidden.
    setActive(killUnitButton, !isFight);
    setActive(upgradeButton, selectedUnit && mayUpgrade(*selectedUnit));
}

void MapViewCanvasController::setButtonShinesInactive() {
    // buildCityButton is held as a SmartButton and the others as objects, so its object is taken
    // here, with null standing for a missing button. The two city buttons are not in the list, as
    // setButtonShines lights neither of them.
    for (GameObject* button : {doNothingButton, killUnitButton, upgradeButton,
                               buildCityButton ? &buildCityButton->gameObject() : nullptr})
        setActive(shineOf(button), false);
}

void MapViewCanvasController::setButtonShines(const UnitCommand& command) {
    using Type = UnitCommand::CommandType;
    GameObject* button = nullptr;
    // Maps the planned command to the button that ordered it. Movement and ranged attacks have no
    // such button, so the pointer stays null and nothing is lit. Without a default case a compiler
    // can warn when a new command type is left out.
    switch (command.commandType) {
        case Type::CITYSPAWN:
            button = buildCityButton ? &buildCityButton->gameObject() : nullptr;
            break;
        case Type::UPGRADE:
            button = upgradeButton;
            break;
        case Type::DELETE:
            button = killUnitButton;
            break;
        case Type::SLEEPING:
            button = doNothingButton;
            break;
        case Type::MOVE:
        case Type::RANGEATTACK:
            break;
    }
    // Lights one shine and puts out no other; setButtonShinesInactive has to run beforehand when
    // an earlier command may still be marked.
    setActive(shineOf(button), true);
}

void MapViewCanvasController::setButtonsInactiveIfReplaymode() {
    // enterReplayMode deactivates the grid at the moment of the switch. This call hides it again
    // for a panel filled while replay is already on, and it never shows the grid.
    if (!isInPlayMode()) setActive(unitButtonsGrid, false);
}

void MapViewCanvasController::clickOnPirateHead() {
    if (pirateDiplomacyWindow) pirateDiplomacyWindow->open(false);
}

void MapViewCanvasController::setCityUI(City& city, const Player* owner) {
    UnitControlDisplay::setCityUI(city, owner);
    // The base fills the city page first. Entering the city and claiming fields are offered for
    // the player's own cities alone.
    const bool mine = city.isMine();
    setActive(enterCityButton, mine);
    setActive(claimFieldButton, mine);
    // The points compared below come from the players of the loaded world. The buttons are set
    // before this return so that they are right even without a world.
    if (!LoadedWorld::state()) return;
    // p holds the player's own points of the last round and q those of the city's owner. The owner
    // passed in is preferred; without one the player is looked up by the city's owner id.
    const auto p = static_cast<float>(PlayerManager::getMyself().pointsFromLastRound);
    const auto q = static_cast<float>(owner ? owner->pointsFromLastRound
                                            : PlayerManager::tryGetPlayer(city.o)->pointsFromLastRound);
    const UiStorage* storage = G::S ? G::S->uiStorage : nullptr;
    // The larger factor has to be tested first, since for positive points whoever passes it passes
    // the smaller one too. With 100 points of one's own, an owner with 501 gives the golden smiley
    // with its effect, 500 and 151 give the neutral one, and 150 shows none. Without a UiStorage
    // the sprite stays as it was while the objects are still switched.
    if (p * 5.f < q) {
        if (moralSmiley && storage) moralSmiley->spriteName = storage->goldenSmiley;
        setActive(goldenMoralSmileyEffect, true);
        setActive(goldenMoralSmiley, true);
    } else if (p * 1.5f < q) {
        setActive(goldenMoralSmileyEffect, false);
        if (moralSmiley && storage) moralSmiley->spriteName = storage->neutralSmiley;
        setActive(goldenMoralSmiley, true);
    }
}

void MapViewCanvasController::setHunterOrFisherStuff() {
    // Call this with an entity selected: the selection is read at once. It shows the hourly yields
    // of a collecting unit and hides all three stats for any other.
    const PlayerEntity* e = selectedUnit;
    const auto& series = e->getSeriesConfig();
    // isHunter is true for fishers as well, as the naval branch below shows, so both kinds pass
    // this test.
    const bool collects = series.isHunter();
    for (GameObject* o : {goldStat, localResStat, strategicResStat}) setActive(o, collects);
    if (!collects) return;
    // Only an owner with a civilisation has a special unit.
    const auto& t = ConfigManager::tables();
    const int32_t civ = PlayerManager::tryGetPlayer(e->o)->civ;
    float factor = 1.f;
    // The civilisation index is checked against both ends of the table before use. A special unit
    // with a production bonus of 0.2 gets a factor of 1.2; without a valid civilisation the factor
    // stays 1.
    if (civ >= 0 && static_cast<size_t>(civ) < t.civs.size() && e->isSpecialUnit())
        factor = 1.f + t.civs[static_cast<size_t>(civ)].specialUnit.productionBonus;
    // The special bonus is rounded before research and happiness are applied, and this order
    // changes the result. A collectrate of 12 with factor 1.2 gives 14.4, so base is 14. With
    // research 1.1 and happiness 1 that makes 15.4, hence y is 15, while rounding once at the end
    // would have given 16.
    const auto base =
        static_cast<float>(rulemath::roundHalfEven(factor * static_cast<float>(e->getConfig().collectrate)));
    // Without a research controller the factor stays 1, so the yield is shown as if nothing had
    // been researched.
    float research = 1.f;
    if (InGameInteraction::S && InGameInteraction::S->researchController)
        research = series.isNaval()
                       ? InGameInteraction::S->researchController->getFisherProductionFactorFromResearch()
                       : InGameInteraction::S->researchController->getHunterProductionFactorFromResearch();
    const int32_t y =
        rulemath::roundHalfEven(base * research * ResourceManager::getResourceHappinessFactor());
    // Each resource rounds its own share of y, and halves go to the even neighbour. With a
    // multiplier of 0.5, a y of 15 gives 7.5 and shows "8/h", while a y of 5 gives 2.5 and shows
    // "2/h".
    auto rate = [y](float multiplier) {
        return std::to_string(rulemath::roundHalfEven(multiplier * static_cast<float>(y))) + "/h";
    };
    // Generic so that it serves both the global and the local resource tables. A resource without
    // an entry in its table counts as multiplier 0 and shows "0/h".
    auto multiplier = [](const auto& infos, auto resource) {
        const auto k = static_cast<size_t>(resource);
        return k < infos.size() ? infos[k].huntermultiplier : 0.f;
    };
    UiBuild::writeText(goldRate, rate(multiplier(t.extraGlobalResInfos, GlobalResource::GOLD)));
    // The local figure is worked out with wood's multiplier and the strategic one below with
    // iron's; other resources in those tables are not consulted.
    UiBuild::writeText(localResRate, rate(multiplier(t.extraLocalResInfos, LocalResource::WOOD)));
    UiBuild::writeText(strategicResRate, rate(multiplier(t.extraGlobalResInfos, GlobalResource::IRON)));
}

void MapViewCanvasController::showIfMoralWin(const MilitaryPlayerEntity& enemy) {
    // Pirates have no points; a smiley left from an earlier preview goes.
    if (enemy.isPirate() || !selectedUnit) return setActive(ifFightGoldenMoralSmiley, false);
    // Here p belongs to the owner of the selected unit, who need not be the player at the screen,
    // and q to the owner of the enemy.
    const auto p = static_cast<float>(PlayerManager::tryGetPlayer(selectedUnit->o)->pointsFromLastRound);
    const auto q = static_cast<float>(PlayerManager::tryGetPlayer(enemy.o)->pointsFromLastRound);
    const UiStorage* storage = G::S ? G::S->uiStorage : nullptr;
    bool shown = true;
    // With 100 points on the selected unit's side, an enemy with 601 gives the golden smiley and
    // its effect, 600 and 151 give the neutral one, and 150 gives none. The larger factor is
    // tested first, as the smaller one would catch those cases too.
    if (p * 6.f < q) {
        if (ifFightMoralSmiley && storage) ifFightMoralSmiley->spriteName = storage->goldenSmiley;
        setActive(ifFightGoldenMoralSmileyEffect, true);
    } else if (p * 1.5f < q) {
        setActive(ifFightGoldenMoralSmileyEffect, false);
        if (ifFightMoralSmiley && storage) ifFightMoralSmiley->spriteName = storage->neutralSmiley;
    } else {
        shown = false;
    }
    // Set in each case, so a preview without a large enough gap in points also hides the smiley of
    // the one before.
    setActive(ifFightGoldenMoralSmiley, shown);
}

// ---- keep or destroy

void MapViewCanvasController::showConquerOrDestroyDialog(const City& attacked) {
    if (keepOrDestroyElement) keepOrDestroyElement->open(attacked.name);
}

void MapViewCanvasController::closeConquerOrDestroyDialog() {
    if (keepOrDestroyElement) keepOrDestroyElement->close();
}

void MapViewCanvasController::changeToDestroyCommandSettler() {
    // The keep button merely closes the dialog and leaves the command alone. This handler closes
    // it too and then has the input controller turn the command into one that destroys.
    if (keepOrDestroyElement) keepOrDestroyElement->close();
    if (MapViewInputController* input = mapInput()) input->changeToDestroyCommand();
}

// ---- owner name, editor tool

void MapViewCanvasController::selectedUnitUIplayerNameClicked() {
    if (!selectedUnit) return;
    // A pirate has no profile to open, so a click on its name plays the speech video instead and
    // hides the still head.
    if (selectedUnit->isPirate()) {
        if (piratePlayer2) {
            piratePlayer2->prepare();
            // Wipes the target before playing, so that the last frame of an earlier playback does
            // not show until the first new one arrives.
            piratePlayer2->clearTargetTexture(engine::Color::clear);
            piratePlayer2->play();
        }
        if (pirateHead) pirateHead->gameObject().setActive(false);
        return;
    }
    if (hooks.openPlayerProfile)
        hooks.openPlayerProfile(PlayerManager::tryGetPlayer(selectedUnit->o)->playerId, false);
}

void MapViewCanvasController::ADMINSENDUNIT(bool enemy) {
    // Does nothing when a link of the chain is missing. The flag is handed on unchanged: false
    // from AdminSendMine, true from AdminSendEnemy.
    if (InGameInteraction::S && InGameInteraction::S->ceo && InGameInteraction::S->ceo->adminController)
        InGameInteraction::S->ceo->adminController->sendUnit(enemy);
}

// ---- engine calls

void MapViewCanvasController::start() {
    UnitControlDisplay::start();
    auto* state = LoadedWorld::state();
    // The pop-up is considered once a world is loaded and the hook reports the tutorial as
    // finished. A hook that was never set counts as not finished.
    if (state && hooks.tutorialFinished && hooks.tutorialFinished(0)) {
        const NetworkManager* net = G::S ? G::S->networkManager : nullptr;
        const GameServerInstance* world = net ? net->getCurrentGameServerInstance() : nullptr;
        // A world that cannot be determined, with no network manager or no current instance, is
        // treated like one that is not casual.
        const bool casual = world && world->gameServerType == GameServerInstance::GameServerType::CASUAL;
        // A casual world goes by its end-game threshold being set above zero. Other worlds go by
        // the rounds left: with 200 as the last round, round 180 leaves 20 and opens the pop-up,
        // round 179 leaves 21 and does not. Past the last round the difference is negative and the
        // pop-up still opens.
        const bool open = casual
                              ? state->endgameroundshold > 0
                              : state->lastServerRound - state->current_GLOBAL_Round <= WINNING_POPUP_ROUNDS;
        if (open && hooks.openWinningVellmarkInfoPopup) hooks.openWinningVellmarkInfoPopup();
    }
    if (hooks.updateLootAvailableIndicator) hooks.updateLootAvailableIndicator();
    if (buildCityButton) buildCityButton->setHighlighted(true);
    // The labels and the mode have to be set once by hand, since the view may start on an older
    // tick and onTickChange acts just on a change.
    updateTickUi();
    if (MapView::isInLastRoundAndTick())
        enterPlayMode();
    else
        enterReplayMode();
}

void MapViewCanvasController::onDestroy() {
    // The callback holds this controller's pointer, so an acceptance arriving after its
    // destruction would reach a dead object if the subscription were still open.
    foundingAccepted.reset();
}

void MapViewCanvasController::warn(const std::string& text) const {
    MapText::warn(text);
}

void MapViewCanvasController::playTickSound() const {
    // The sound system and the clip's storage may each be missing, and the press is then silent.
    if (G::S && G::S->mainSoundSystem && G::S->soundStorage)
        G::S->mainSoundSystem->playGlobalSound(G::S->soundStorage->selectTickButton);
}

// ---- scene

MapViewCanvasController* MapViewCanvasController::build(GameObject& canvas, GameObject& menus) {
    // The controller sits on the canvas itself and finds it through gameObject(). The menus object
    // is a separate parent, which receives the pop-ups.
    auto* c = canvas.addComponent<MapViewCanvasController>();
    buildParts(*c, menus);
    return c;
}

namespace {

// The map canvas at the screen's edges, clear of the HUD's columns: the selected-unit panel in the
// bottom left corner with the unit's command buttons over it, the fight preview beside it, the replay
// controls at the bottom middle, the minimap and chat buttons in the bottom right corner.
void layOut(GameObject& canvas) {
    namespace at = UiBuild::anchor;
    namespace look = UiBuild::look;
    // STEP is one button plus a gap of 4. A row of four is therefore 4 * STEP wide, with its
    // buttons at 0, STEP, 2 * STEP and 3 * STEP from the side they are anchored to.
    constexpr float B = look::BUTTON, S = look::SMALL_BUTTON, M = look::MARGIN, STEP = look::BUTTON + 4.f;
    // The page rows below are fitted to this width: the five unit stats are 76 wide and start 80
    // apart from 12, so the last ends at 408 and leaves 12 on the right. HEADER is the height kept
    // for the owner's name, so page content starts 52 below the top edge.
    constexpr float PANEL_W = 420.f, PANEL_H = 220.f, HEADER = 52.f;
    const engine::Vector2 F = UiBuild::FILL;
    // Each row gives a path, an anchor, an offset and a size. The paths must match the names used
    // when the parts were built, so renaming a part means changing its row too. Negative y moves
    // down from a top anchor; a positive one, as for UnitButtonsGrid with B + GAP, lifts the part
    // above the panel. Rows with F fill their parent. The two preview sides take 226 each of 460,
    // which leaves 8 between them.
    UiBuild::placeAll(
        canvas,
        {
            {"AdminTool", at::TOP, {0.f, -130.f}, {420.f, 210.f}},
            {"AdminTool/AdminInput", at::TOP_LEFT, {0.f, 0.f}, {260.f, S}},
            {"AdminTool/AdminUnitPicker", at::TOP_LEFT, {0.f, -S - look::GAP}, {420.f, 100.f}},
            {"AdminTool/AdminSendMine", at::BOTTOM_LEFT, {0.f, 0.f}, {160.f, S}},
            {"AdminTool/AdminSendEnemy", at::BOTTOM_RIGHT, {0.f, 0.f}, {160.f, S}},
            {"Timeline", at::BOTTOM, {0.f, M + B + look::GAP}, {320.f, 32.f}},
            {"Timeline/CurrentRoundReplayMode", at::LEFT, {0.f, 0.f}, {156.f, 32.f}},
            {"Timeline/CurrentTickText", at::RIGHT, {0.f, 0.f}, {156.f, 32.f}},
            {"PlayModeUI", at::BOTTOM, {0.f, M}, {B, B}},
            {"PlayModeUI/ReplayButton", F, {0.f, 0.f}, {}},
            {"ReplayModeUI", at::BOTTOM, {0.f, M}, {4.f * STEP, B}},
            {"ReplayModeUI/PreviousTickButton", at::LEFT, {0.f, 0.f}, {B, B}},
            {"ReplayModeUI/NextTickButton", at::LEFT, {STEP, 0.f}, {B, B}},
            {"ReplayModeUI/PlayButton", at::LEFT, {2.f * STEP, 0.f}, {B, B}},
            {"ReplayModeUI/ReplayInfoButton", at::LEFT, {3.f * STEP, 0.f}, {B, B}},
            {"MinimapButton", at::BOTTOM_RIGHT, {-M, M}, {64.f, 64.f}},
            // Beside the morale on the HUD's left column.
            {"HappinessInfoButton",
             at::TOP_LEFT,
             {M + 128.f, -M - 2.f * (look::BAR + look::GAP) - 2.f},
             {S, S}},
            {"ChooseSpawnLocation", at::BOTTOM, {0.f, M + B + 48.f}, {240.f, B}},

            // The panel: a header with the owner's name and the info buttons, then the unit's or the
            // city's page; the command buttons stand on top of it.
            {"SelectedUnitUI", at::BOTTOM_LEFT, {M, M}, {PANEL_W, PANEL_H}},
            {"SelectedUnitUI/SelectedUnitBanner", at::TOP, {0.f, 0.f}, {PANEL_W, 6.f}},
            {"SelectedUnitUI/PlayerNameText", at::TOP_LEFT, {12.f, -12.f}, {236.f, 30.f}},
            {"SelectedUnitUI/PlayerNameSelectedUnitUI", at::TOP_LEFT, {8.f, -6.f}, {244.f, S}},
            {"SelectedUnitUI/CityInfoButton", at::TOP_RIGHT, {-8.f, -4.f}, {S, S}},
            {"SelectedUnitUI/PirateBaseInfoButton", at::TOP_RIGHT, {-8.f - (S + 4.f), -4.f}, {S, S}},
            {"SelectedUnitUI/PirateBaseLootButton", at::TOP_RIGHT, {-8.f - 2.f * (S + 4.f), -4.f}, {S, S}},
            {"SelectedUnitUI/UnitButtonsGrid", at::TOP_RIGHT, {0.f, B + look::GAP}, {4.f * STEP, B}},
            {"SelectedUnitUI/UnitButtonsGrid/UpgradeButton", at::RIGHT, {0.f, 0.f}, {B, B}},
            {"SelectedUnitUI/UnitButtonsGrid/KillUnitButton", at::RIGHT, {-STEP, 0.f}, {B, B}},
            {"SelectedUnitUI/UnitButtonsGrid/DoNothingButton", at::RIGHT, {-2.f * STEP, 0.f}, {B, B}},
            {"SelectedUnitUI/UnitButtonsGrid/BuildCityButton", at::RIGHT, {-3.f * STEP, 0.f}, {B, B}},
            {"SelectedUnitUI/CancelActionButton",
             at::TOP_RIGHT,
             {-4.f * STEP - look::GAP, B + look::GAP},
             {B, B}},
            {"SelectedUnitUI/IfActionPlanned", at::TOP_LEFT, {0.f, 0.f}, {1.f, 1.f}},
            {"SelectedUnitUI/IfMeleeAttack", at::TOP_LEFT, {0.f, 0.f}, {1.f, 1.f}},
            {"SelectedUnitUI/IfRangedAttack", at::TOP_LEFT, {0.f, 0.f}, {1.f, 1.f}},
            {"SelectedUnitUI/PirateHead", at::TOP_LEFT, {0.f, 2.f * B + look::GAP + 120.f}, {120.f, 120.f}},
            {"SelectedUnitUI/PirateHead/PirateHeadButton", F, {0.f, 0.f}, {}},
            {"SelectedUnitUI/PirateHead/PiratePlayer1", F, {0.f, 0.f}, {}},
            {"SelectedUnitUI/PiratePlayer2", at::TOP_LEFT, {0.f, 0.f}, {1.f, 1.f}},
            {"SelectedUnitUI/GoldStat", at::BOTTOM_RIGHT, {-12.f, 60.f}, {90.f, 26.f}},
            {"SelectedUnitUI/LocalResStat", at::BOTTOM_RIGHT, {-110.f, 60.f}, {90.f, 26.f}},
            {"SelectedUnitUI/StrategicResStat", at::BOTTOM_RIGHT, {-208.f, 60.f}, {90.f, 26.f}},
            {"SelectedUnitUI/GoldStat/Rate", F, {0.f, 0.f}, {}},
            {"SelectedUnitUI/LocalResStat/Rate", F, {0.f, 0.f}, {}},
            {"SelectedUnitUI/StrategicResStat/Rate", F, {0.f, 0.f}, {}},
            {"SelectedUnitUI/GoldenMoralSmiley", at::TOP_RIGHT, {-8.f - 3.f * (S + 4.f), -4.f}, {S, S}},
            {"SelectedUnitUI/IfFightGoldenMoralSmiley",
             at::TOP_RIGHT,
             {-8.f - 3.f * (S + 4.f), -4.f},
             {S, S}},

            {"SelectedUnitUI/UnitSelectedUI", F, {0.f, 0.f}, {}},
            {"SelectedUnitUI/UnitSelectedUI/SelectedUnitIcon", at::TOP_LEFT, {12.f, -HEADER}, {72.f, 72.f}},
            {"SelectedUnitUI/UnitSelectedUI/SelectedUnitBadge",
             at::TOP_LEFT,
             {64.f, -HEADER - 48.f},
             {26.f, 26.f}},
            {"SelectedUnitUI/UnitSelectedUI/SpecialTag", at::TOP_LEFT, {12.f, -HEADER - 76.f}, {72.f, 18.f}},
            {"SelectedUnitUI/UnitSelectedUI/UnitName", at::TOP_LEFT, {96.f, -HEADER}, {220.f, 28.f}},
            {"SelectedUnitUI/UnitSelectedUI/UnitType", at::TOP_LEFT, {96.f, -HEADER - 30.f}, {220.f, 24.f}},
            {"SelectedUnitUI/UnitSelectedUI/UnitTier", at::TOP_RIGHT, {-12.f, -HEADER}, {90.f, 28.f}},
            {"SelectedUnitUI/UnitSelectedUI/UnitExplanationQuestionMark",
             at::TOP_RIGHT,
             {-12.f, -HEADER - 32.f},
             {S, S}},
            {"SelectedUnitUI/UnitSelectedUI/MovementStat", at::BOTTOM_LEFT, {12.f, 12.f}, {76.f, 36.f}},
            {"SelectedUnitUI/UnitSelectedUI/MeleeDamage", at::BOTTOM_LEFT, {92.f, 12.f}, {76.f, 36.f}},
            {"SelectedUnitUI/UnitSelectedUI/RangedDamage", at::BOTTOM_LEFT, {172.f, 12.f}, {76.f, 36.f}},
            {"SelectedUnitUI/UnitSelectedUI/AttackRange", at::BOTTOM_LEFT, {252.f, 12.f}, {76.f, 36.f}},
            {"SelectedUnitUI/UnitSelectedUI/Health", at::BOTTOM_LEFT, {332.f, 12.f}, {76.f, 36.f}},
            {"SelectedUnitUI/UnitSelectedUI/MovementStat/Text", F, {0.f, 0.f}, {}},
            {"SelectedUnitUI/UnitSelectedUI/MovementStat/MovementPriority",
             at::TOP_RIGHT,
             {0.f, 18.f},
             {36.f, 18.f}},
            {"SelectedUnitUI/UnitSelectedUI/MeleeDamage/Text", F, {0.f, 0.f}, {}},
            {"SelectedUnitUI/UnitSelectedUI/RangedDamage/Text", F, {0.f, 0.f}, {}},
            {"SelectedUnitUI/UnitSelectedUI/AttackRange/Text", F, {0.f, 0.f}, {}},
            {"SelectedUnitUI/UnitSelectedUI/Health/Text", F, {0.f, 0.f}, {}},
            {"SelectedUnitUI/UnitSelectedUI/Health/HealthBar", at::BOTTOM, {0.f, -6.f}, {76.f, 6.f}},
            {"SelectedUnitUI/UnitSelectedUI/TransportShipInventory",
             at::BOTTOM_LEFT,
             {96.f, 56.f},
             {4.f * 52.f, 48.f}},
            {"SelectedUnitUI/UnitSelectedUI/TransportShipInventory/Slot0",
             at::LEFT,
             {0.f, 0.f},
             {48.f, 48.f}},
            {"SelectedUnitUI/UnitSelectedUI/TransportShipInventory/Slot1",
             at::LEFT,
             {52.f, 0.f},
             {48.f, 48.f}},
            {"SelectedUnitUI/UnitSelectedUI/TransportShipInventory/Slot2",
             at::LEFT,
             {104.f, 0.f},
             {48.f, 48.f}},
            {"SelectedUnitUI/UnitSelectedUI/TransportShipInventory/Slot3",
             at::LEFT,
             {156.f, 0.f},
             {48.f, 48.f}},

            {"SelectedUnitUI/CitySelectedUI", F, {0.f, 0.f}, {}},
            {"SelectedUnitUI/CitySelectedUI/IfNotPirateCity", F, {0.f, 0.f}, {}},
            {"SelectedUnitUI/CitySelectedUI/IfPirateCity", F, {0.f, 0.f}, {}},
            {"SelectedUnitUI/CitySelectedUI/CityName", at::TOP_LEFT, {80.f, -HEADER}, {240.f, 28.f}},
            {"SelectedUnitUI/CitySelectedUI/IfNotPirateCity/CityShield",
             at::TOP_LEFT,
             {12.f, -HEADER},
             {60.f, 60.f}},
            {"SelectedUnitUI/CitySelectedUI/IfNotPirateCity/CityPlayerName",
             at::TOP_LEFT,
             {80.f, -HEADER - 30.f},
             {180.f, 24.f}},
            {"SelectedUnitUI/CitySelectedUI/IfNotPirateCity/CityClanTag",
             at::TOP_LEFT,
             {264.f, -HEADER - 30.f},
             {80.f, 24.f}},
            {"SelectedUnitUI/CitySelectedUI/IfNotPirateCity/CityVellmarkBackground",
             at::TOP_RIGHT,
             {-12.f, -HEADER},
             {40.f, 40.f}},
            {"SelectedUnitUI/CitySelectedUI/IfNotPirateCity/CityVellmarkIcon",
             at::TOP_RIGHT,
             {-16.f, -HEADER - 4.f},
             {32.f, 32.f}},
            {"SelectedUnitUI/CitySelectedUI/IfNotPirateCity/CityPower",
             at::BOTTOM_LEFT,
             {12.f, 24.f},
             {120.f, 28.f}},
            {"SelectedUnitUI/CitySelectedUI/IfNotPirateCity/CityDamage",
             at::BOTTOM_LEFT,
             {140.f, 24.f},
             {120.f, 28.f}},
            {"SelectedUnitUI/CitySelectedUI/IfNotPirateCity/CityHP",
             at::BOTTOM_LEFT,
             {268.f, 24.f},
             {140.f, 28.f}},
            {"SelectedUnitUI/CitySelectedUI/IfNotPirateCity/CityHPSlider",
             at::BOTTOM,
             {0.f, 10.f},
             {PANEL_W - 24.f, 8.f}},
            {"SelectedUnitUI/CitySelectedUI/IfPirateCity/PirateBaseDamage",
             at::BOTTOM_LEFT,
             {12.f, 24.f},
             {120.f, 28.f}},
            {"SelectedUnitUI/CitySelectedUI/IfPirateCity/PirateBaseHp",
             at::BOTTOM_LEFT,
             {140.f, 24.f},
             {120.f, 28.f}},
            {"SelectedUnitUI/CitySelectedUI/IfPirateCity/PirateBaseAttackRange",
             at::BOTTOM_LEFT,
             {268.f, 24.f},
             {140.f, 28.f}},
            {"SelectedUnitUI/CitySelectedUI/IfPirateCity/PirateBaseHealthBar",
             at::BOTTOM,
             {0.f, 10.f},
             {PANEL_W - 24.f, 8.f}},
            // A city's entry and claim buttons stand on the panel's left, clear of a unit's buttons.
            {"SelectedUnitUI/CitySelectedUI/EnterCityButton", at::TOP_LEFT, {0.f, B + look::GAP}, {B, B}},
            {"SelectedUnitUI/CitySelectedUI/ClaimFieldButton", at::TOP_LEFT, {STEP, B + look::GAP}, {B, B}},

            // The fight preview, right of the panel and over the replay controls.
            {"FightUI", at::BOTTOM_LEFT, {M + PANEL_W + 2.f * look::GAP, M + B + 48.f}, {460.f, 176.f}},
            {"FightUI/Player", at::LEFT, {0.f, 0.f}, {226.f, 176.f}},
            {"FightUI/Enemy", at::RIGHT, {0.f, 0.f}, {226.f, 176.f}},
        });
    // Both sides share one inner layout, whose offsets are relative to the side itself, so the
    // same numbers serve for left and right.
    for (const char* side : {"FightUI/Player", "FightUI/Enemy"})
        if (GameObject* s = canvas.find(side)) MapViewCanvasController::layOutFightPreviewSide(*s);
    // The panel's and the preview's sliders show values; a finger moves none of them.
    for (const char* bar : {"SelectedUnitUI/UnitSelectedUI/Health/HealthBar",
                            "SelectedUnitUI/CitySelectedUI/IfNotPirateCity/CityHPSlider",
                            "SelectedUnitUI/CitySelectedUI/IfPirateCity/PirateBaseHealthBar",
                            "FightUI/Player/HealthSlider", "FightUI/Player/LowAlphaHealthSlider",
                            "FightUI/Enemy/HealthSlider", "FightUI/Enemy/LowAlphaHealthSlider"})
        if (GameObject* o = canvas.find(bar))
            if (auto* slider = o->getComponent<engine::Slider>()) slider->interactable = false;
    UiBuild::finishLook(canvas);
}

}  // namespace

void MapViewCanvasController::layOutFightPreviewSide(GameObject& side) {
    namespace at = UiBuild::anchor;
    const engine::Vector2 F = UiBuild::FILL;
    GameObject* s = &side;
    // The numbers assume a side 226 wide, where the sliders of 210 leave 8 at each edge. Both
    // health sliders get the same rectangle, so one lies over the other. The badge starts at 50
    // and the icon ends at 68, so the badge overlaps the icon's upper right corner. The priority
    // at 72 and the tag at 96 stack above the icon without touching.
    UiBuild::backing(*s);
    UiBuild::placeAll(*s, {
                              {"UnitName", at::TOP_LEFT, {8.f, -6.f}, {150.f, 26.f}},
                              {"Tier", at::TOP_RIGHT, {-8.f, -6.f}, {60.f, 26.f}},
                              {"CurrentHealth", at::TOP_LEFT, {8.f, -34.f}, {100.f, 24.f}},
                              {"TotalDamage", at::TOP_RIGHT, {-8.f, -34.f}, {100.f, 24.f}},
                              {"HealthSlider", at::TOP, {0.f, -62.f}, {210.f, 12.f}},
                              {"HealthSlider/Fill", F, {0.f, 0.f}, {}},
                              {"LowAlphaHealthSlider", at::TOP, {0.f, -62.f}, {210.f, 12.f}},
                              {"Icon", at::BOTTOM_LEFT, {8.f, 8.f}, {60.f, 60.f}},
                              {"Badge", at::BOTTOM_LEFT, {50.f, 50.f}, {22.f, 22.f}},
                              {"MovementPriority", at::BOTTOM_LEFT, {8.f, 72.f}, {60.f, 22.f}},
                              {"SpecialTag", at::BOTTOM_LEFT, {8.f, 96.f}, {60.f, 14.f}},
                              {"BoniGrid", at::BOTTOM_RIGHT, {-8.f, 8.f}, {140.f, 96.f}},
                          });
}

void MapViewCanvasController::buildParts(MapViewCanvasController& self, GameObject& menus) {
    // The listeners below capture this raw pointer, so the controller must live as long as its
    // buttons can be pressed, including those placed under menus.
    MapViewCanvasController* c = &self;
    GameObject& canvas = self.gameObject();

    GameObject* admin = UiBuild::object(canvas, "AdminTool", false);
    c->ADMINADMINADMIN = UiBuild::object(*admin, "AdminInput")->addComponent<engine::InputField>();
    c->ADMINADMIN = UiBuild::object(*admin, "AdminUnitPicker");
    // One entry per unit type; an entry's index is its type value. The first is selected, as in a list
    // that always has a choice.
    SelectableElementFrame* unitTypes = SelectableElementFrame::build(*c->ADMINADMIN);
    // The loop counts up to and including PIRATEBASELAND, which it takes as the last type. A type
    // added after it would get no entry unless the bound is moved.
    for (int32_t t = 0; t <= static_cast<int32_t>(PlayerEntityType::PIRATEBASELAND); ++t) {
        auto* type = SelectableElement::build<IndexedSelectableElement>(
            *c->ADMINADMIN, enumName(static_cast<PlayerEntityType>(t)));
        type->setIndex(t);
        if (t == 0) unitTypes->selectThis(type);
    }
    SmartButton::build(*admin, "AdminSendMine")->bindEditorListener([c] { c->ADMINSENDUNIT(false); });
    SmartButton::build(*admin, "AdminSendEnemy")->bindEditorListener([c] { c->ADMINSENDUNIT(true); });

    // The labels stand in both modes.
    GameObject* timeline = UiBuild::object(canvas, "Timeline");
    c->currentRoundReplayMode = SmartText::build(*timeline, "CurrentRoundReplayMode", "");
    c->currentTickText = SmartText::build(*timeline, "CurrentTickText", "");

    // This has to come before the parts below: they use unitButtonsGrid and citySelectedUI, which
    // are not set in this method.
    GameObject* panel = UnitControlDisplay::buildPanel(self, canvas);
    SmartButton::build(*panel, "PlayerNameSelectedUnitUI")->bindEditorListener([c] {
        c->selectedUnitUIplayerNameClicked();
    });
    GameObject* speech = UiBuild::object(*panel, "PiratePlayer2");
    c->piratePlayer2 = speech->addComponent<engine::VideoPlayer>();
    c->piratePlayer2->clip = "PirateSpeech";
    // The label pointer is taken by reference, so one call creates the stat and also fills the
    // matching member. The stats start hidden until setHunterOrFisherStuff finds a collecting
    // unit.
    auto stat = [&](const char* name, SmartText*& rate) {
        GameObject* o = UiBuild::object(*panel, name, false);
        rate = SmartText::build(*o, "Rate", "");
        return o;
    };
    c->goldStat = stat("GoldStat", c->goldRate);
    c->localResStat = stat("LocalResStat", c->localResRate);
    c->strategicResStat = stat("StrategicResStat", c->strategicResRate);
    // The image sits on the smiley object itself and the effect is its child, so the sprite can be
    // swapped and the effect switched without touching the smiley's visibility. The second set
    // below serves the fight preview in the same way.
    c->goldenMoralSmiley = UiBuild::object(*panel, "GoldenMoralSmiley", false);
    c->goldenMoralSmileyEffect = UiBuild::object(*c->goldenMoralSmiley, "Effect", false);
    c->moralSmiley = c->goldenMoralSmiley->addComponent<engine::Image>();
    c->ifFightGoldenMoralSmiley = UiBuild::object(*panel, "IfFightGoldenMoralSmiley", false);
    c->ifFightGoldenMoralSmileyEffect = UiBuild::object(*c->ifFightGoldenMoralSmiley, "Effect", false);
    c->ifFightMoralSmiley = c->ifFightGoldenMoralSmiley->addComponent<engine::Image>();

    GameObject* grid = c->unitButtonsGrid;
    // Handlers are passed as member pointers, so each button needs just a name and a method. The
    // listener copies c and handler because it is called long after this lambda's own parameters
    // are gone.
    auto bound = [&](const char* name, void (MapViewCanvasController::*handler)()) {
        SmartButton* b = commandButton(*grid, name);
        b->bindEditorListener([c, handler] { (c->*handler)(); });
        return b;
    };
    c->upgradeButton = &bound("UpgradeButton", &MapViewCanvasController::upgradeUnit)->gameObject();
    c->killUnitButton =
        &bound("KillUnitButton", &MapViewCanvasController::deleteUnitButtonPressed)->gameObject();
    c->doNothingButton =
        &bound("DoNothingButton", &MapViewCanvasController::doNothingButtonPressed)->gameObject();
    // Kept as a SmartButton rather than an object, because start calls setHighlighted on it.
    c->buildCityButton = bound("BuildCityButton", &MapViewCanvasController::doUnitAbility);
    // A city's buttons stand on the city page, so that they never show for a unit.
    auto cityButton = [&](const char* name, void (MapViewCanvasController::*handler)()) {
        // The same builder as for the unit buttons, so these have a shine child as well, but they
        // hang on the city page and are shown and hidden with it.
        SmartButton* b = commandButton(*c->citySelectedUI, name);
        b->bindEditorListener([c, handler] { (c->*handler)(); });
        return &b->gameObject();
    };
    c->enterCityButton = cityButton("EnterCityButton", &MapViewCanvasController::enterCityButtonPressed);
    c->claimFieldButton = cityButton("ClaimFieldButton", &MapViewCanvasController::onClaimFieldPressed);

    c->playModeUI = UiBuild::object(canvas, "PlayModeUI");
    SmartButton::build(*c->playModeUI, "ReplayButton")->bindEditorListener([c] {
        c->modeChangeButtonClicked(true);
    });
    // Replay mode starts hidden and play mode shown. start then corrects this if the view does not
    // begin on the newest tick.
    c->replayModeUI = UiBuild::object(canvas, "ReplayModeUI", false);
    SmartButton::build(*c->replayModeUI, "PreviousTickButton")->bindEditorListener([c] {
        c->decreaseCurrentTick();
    });
    c->nextTickButton = SmartButton::build(*c->replayModeUI, "NextTickButton");
    c->nextTickButton->bindEditorListener([c] { c->increaseCurrentTick(); });
    SmartButton::build(*c->replayModeUI, "PlayButton")->bindEditorListener([c] {
        c->modeChangeButtonClicked(false);
    });

    c->minimapButton = SmartButton::build(canvas, "MinimapButton");
    // The menu is looked up at the click and not at build time, so it may be created after this
    // canvas.
    c->minimapButton->bindEditorListener([] {
        if (InGameInteraction::S && InGameInteraction::S->minimapMenu)
            InGameInteraction::S->minimapMenu->open(false);
    });
    // Orders are given only in play mode: the command buttons go with the replay.
    c->deactivateInReplayMode = {StackedActivate::build(c->minimapButton->gameObject()),
                                 StackedActivate::build(*grid)};

    c->chooseSpawnLocationParent = UiBuild::object(canvas, "ChooseSpawnLocation", false);

    // The pop-ups and the controls of the map that open them.
    c->keepOrDestroyElement = KeepOrDestroyElement::build(menus);
    // The dialog's two buttons are bound here rather than in its own build, because their actions
    // belong to this controller.
    SmartButton::build(c->keepOrDestroyElement->gameObject(), "KeepButton")->bindEditorListener([c] {
        c->closeConquerOrDestroyDialog();
    });
    SmartButton::build(c->keepOrDestroyElement->gameObject(), "DestroyButton")->bindEditorListener([c] {
        c->changeToDestroyCommandSettler();
    });
    c->pirateDiplomacyWindow = PirateWindow::build(menus);
    c->infoWindowScript = InfoTextWindow::build(menus);
    // Copies the window's pointer at this moment, so the window has to be built first. The info
    // buttons below differ: they read infoWindowScript through c when they are clicked.
    c->openUnitExplanation = [window = c->infoWindowScript](const std::string& unitType) {
        window->showUnitExplanation(unitType);
    };
    c->happinessInfo = HappinessInfo::build(menus);
    c->pirateBaseExplanationPopup = PirateBaseExplanationPopup::build(menus);
    SmartButton::build(*c->replayModeUI, "ReplayInfoButton")->bindEditorListener([c] {
        c->infoWindowScript->showReplayModeExplanation();
    });
    SmartButton::build(*panel, "CityInfoButton")->bindEditorListener([c] {
        c->infoWindowScript->showCityInfo();
    });
    SmartButton::build(*panel, "PirateBaseInfoButton")->bindEditorListener([c] {
        c->infoWindowScript->showPirateBaseInfo();
    });
    SmartButton::build(*panel, "PirateBaseLootButton")->bindEditorListener([c] {
        c->pirateBaseExplanationPopup->open(false);
    });
    SmartButton::build(canvas, "HappinessInfoButton")->bindEditorListener([c] {
        c->happinessInfo->open(false);
    });
    // Parts are found by path, so this must run after the last of them has been created. The panel
    // is hidden just afterwards.
    layOut(canvas);
    // Nothing is selected yet: no panel, and the fight preview shows only while its animator is open.
    c->selectedUnitUI->setActive(false);
    if (c->fightUIAnimator) AnimatorShown::build(*c->fightUIAnimator, {OPEN_INSTANTLY, OPEN_SLOWLY});
}
