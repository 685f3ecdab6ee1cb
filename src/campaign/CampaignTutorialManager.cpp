/*
 * Runs the scripted tutorial of campaign level 0 as a stage machine. update starts the tutorial
 * whose level is in play, polls the active stage's finish trigger, records progress and moves to
 * the next stage; a stage's start action sets the allowed command type, hints and camera. Triggers
 * and actions look the scene up anew when called and throw when a needed part is absent, which
 * ends the tutorial until the component is enabled again. Separately, isCampaignCommandAllowed
 * filters the player's orders by the type the stage set, and ensureCampaignCommandCorrect replaces
 * level 0's orders with a fixed script.
 */
#include "campaign/CampaignTutorialManager.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "account/G.h"
#include "campaign/CS.h"
#include "campaign/CampaignFightManager.h"
#include "campaign/CampaignFightUI.h"
#include "campaign/CampaignFinishedUI.h"
#include "campaign/CampaignView.h"
#include "core/app/ReportingSetup.h"
#include "core/app/ToastManager.h"
#include "core/geometry/Utils.h"
#include "core/lang/LanguageStorage.h"
#include "core/net/MyTaskManager.h"
#include "core/storage/SettingsManager.h"
#include "engine/GameObject.h"
#include "guidance/ButtonNavigator.h"
#include "map/views/CameraController.h"
#include "world/model/MilitaryPlayerEntity.h"
#include "world/model/MilitaryUnit.h"

namespace {

using Stage = CampaignTutorialManager::TutorialConfig::TutorialStage;
using Positioning = CampaignTutorialManager::Positioning;
using CommandType = UnitCommand::CommandType;

// The level in play and its parts; each throws when the scene lacks it, so that a stage action or
// trigger without its scene fails (and is reported) instead of passing.
CampaignView& view() {
    if (!CS::S || !CS::S->campaignView) throw std::runtime_error("no campaign view");
    return *CS::S->campaignView;
}

CampaignFightManager& fights() {
    CampaignView& v = view();
    if (!v.fightManager) throw std::runtime_error("no campaign fight manager");
    return *v.fightManager;
}

Player::RealtimeUnit& unit(int64_t id) {
    Player::RealtimeUnit* u = fights().realtimeUnits.tryGet(id);
    if (!u) throw std::runtime_error("no unit " + std::to_string(id) + " in the level");
    return *u;
}

// The default type is enough for reading a position; the hint functions name the subclass they
// have to pass on.
template <class T = PlayerEntity>
T& entity(int64_t id) {
    T* e = fights().getById<T>(id);
    if (!e) throw std::runtime_error("no entity " + std::to_string(id) + " in the level");
    return *e;
}

// Unlike the accessors above, this gives null instead of throwing: camera moves are optional, so
// callers skip them and the stage goes on.
CameraController* camera() {
    return CS::S && CS::S->campaignView ? CS::S->campaignView->cameraController : nullptr;
}

void logEvent(const char* name, std::vector<ReportingSetup::Parameter> parameters) {
    if (G::S && G::S->reportingSetup) G::S->reportingSetup->logEvent(name, parameters);
}

// ---- the pieces of level 0's stages

std::function<bool()> touched() {
    // Only reads the flag. update clears it at the end of its pass, so one touch cannot finish two
    // stages in a row.
    return [] { return CS::S && CS::S->tutorialManager && CS::S->tutorialManager->justTouched; };
}

// The unit's order is a MOVE whose path passes the entity's hex.
std::function<bool()> movesOnto(int64_t unitId, int64_t entityId) {
    // Ids are captured, not references, because the closure lives in the static stage table and
    // must find the current level's units at each call.
    return [unitId, entityId] {
        const Player::RealtimeUnit& u = unit(unitId);
        const Int2D target = entity(entityId).p;
        // A missing order or path means "not yet", while a missing unit or entity throws from the
        // lookups above and blocks the tutorial.
        if (!u.command || u.command->commandType != CommandType::MOVE || !u.command->moveTo) return false;
        // Any hex of the path counts, not just the last, so an order that runs on beyond the
        // target also finishes the stage.
        for (Int2D h : *u.command->moveTo)
            if (h == target) return true;
        return false;
    };
}

std::function<bool()> shoots(int64_t unitId) {
    return [unitId] {
        const Player::RealtimeUnit& u = unit(unitId);
        return u.command && u.command->commandType == CommandType::RANGEATTACK;
    };
}

std::function<bool()> roundsAbove(int32_t n) {
    // Strictly above: roundsAbove(1) first holds when the count reaches 2, that is, once the first
    // round has been sent and counted.
    return [n] { return fights().getRoundCount() > n; };
}

std::function<bool()> noReplay() {
    return [] { return !fights().tickMovieDirigent.isRunning(); };
}

// Called from a stage's start action. The restriction lasts until startTutorialStage resets it for
// the next stage.
void allow(CommandType type) {
    if (CS::S && CS::S->tutorialManager) CS::S->tutorialManager->currentlyAllowedCommandType = type;
}

void focus(int32_t x, int32_t y) {
    if (CameraController* c = camera())
        c->focusOn(Utils::coordToVec({x, y}), CameraController::TransitionMode::SMOOTH, 0.5f);
}

// With no order both movesOnto and shoots are false, so the stage waits for a new order instead of
// accepting one left from an earlier round.
void clearOrder(int64_t unitId) { unit(unitId).command = nullptr; }

void pathHint(int64_t unitId, int64_t targetId) {
    const Int2D target = entity(targetId).p;
    view().suggestSelectionAndPath(entity<MilitaryUnit>(unitId), target, true, false);
}

void rangedHint(int64_t unitId) {
    // The target is fixed to entity 3, the same one the melee stages 13 and 14 send units 6 and 5
    // to.
    view().suggestSelectionAndRangedAttack(entity<MilitaryUnit>(unitId), entity<MilitaryPlayerEntity>(3), true);
}

void pointAtSend() {
    if (!CS::S || !CS::S->buttonNavigator) throw std::runtime_error("no button navigator");
    CampaignView& v = view();
    if (!v.fightMode) throw std::runtime_error("no fight panel");
    CS::S->buttonNavigator->startNavigation({v.fightMode->sendRoundButton}, false, 0);
}

// A stage of the melee order: only MOVE, the path hint, the camera on the hex.
std::function<void()> meleeOrder(int64_t unitId, int64_t targetId, Int2D at, bool clear) {
    // Captures by copy, since the returned closure outlives this call and runs only when its stage
    // starts.
    return [=] {
        allow(CommandType::MOVE);
        // Clearing comes before the hint and is optional: stages 4 and 5 keep an existing order,
        // stages 13 and 14 drop the one from the round before.
        if (clear) clearOrder(unitId);
        pathHint(unitId, targetId);
        focus(at.x, at.y);
    };
}

std::function<void()> rangedOrder(int64_t unitId, Int2D at) {
    return [=] {
        allow(CommandType::RANGEATTACK);
        clearOrder(unitId);
        rangedHint(unitId);
        focus(at.x, at.y);
    };
}

// The script of level 0, by unit: type, and per round count (1, 2, any later) the start and the
// path of a MOVE or the target of a RANGEATTACK.
struct ScriptedOrder {
    int64_t unit;
    CommandType type;
    struct Leg {
        // The hex where the unit is expected to stand when the round begins; it becomes the
        // order's startpoint.
        Int2D from;
        std::vector<Int2D> path;  // MOVE; for RANGEATTACK its one hex is the target
    };
    Leg legs[3];
};

// A path may reach further than one round's movement. Unit 8 is sent from (11,9) over four hexes
// to (10,13), but its second leg starts at (10,11), two hexes on, and its third at (10,12). Unit
// 11 is the only shooter that changes target, from (12,12) to (10,13). When editing a leg, keep
// the next leg's start in step with where the unit will be.
const std::vector<ScriptedOrder>& script() {
    static const std::vector<ScriptedOrder> orders = {
        {5, CommandType::MOVE, {{{13, 10}, {{12, 11}, {12, 12}}}, {{12, 12}, {{11, 13}, {10, 13}}}, {{11, 13}, {{10, 13}}}}},
        {6, CommandType::MOVE, {{{12, 10}, {{11, 11}, {11, 12}}}, {{11, 12}, {{10, 13}}}, {{11, 12}, {{10, 13}}}}},
        {8,
         CommandType::MOVE,
         {{{11, 9}, {{11, 10}, {10, 11}, {10, 12}, {10, 13}}}, {{10, 11}, {{10, 12}, {10, 13}}}, {{10, 12}, {{10, 13}}}}},
        {10, CommandType::RANGEATTACK, {{{10, 15}, {{10, 13}}}, {{10, 15}, {{10, 13}}}, {{10, 15}, {{10, 13}}}}},
        {11, CommandType::RANGEATTACK, {{{12, 14}, {{12, 12}}}, {{12, 14}, {{10, 13}}}, {{12, 14}, {{10, 13}}}}},
    };
    return orders;
}

}  // namespace

CampaignTutorialManager::TutorialConfig::TutorialStage::TutorialStage(
    Positioning positioning, std::optional<std::string> tag, std::function<bool()> finishTrigger,
    std::function<void()> onStart, std::function<void()> onFinish, bool allowCamMovement)
    : positioning(positioning),
      lang_storage_tag(std::move(tag)),
      finishTrigger(std::move(finishTrigger)),
      onStart(std::move(onStart)),
      onFinish(std::move(onFinish)),
      allowCamMovement(allowCamMovement) {}

// Returns the config itself so that stages can be chained; the order of the calls is the order of
// play.
CampaignTutorialManager::TutorialConfig& CampaignTutorialManager::TutorialConfig::addStage(TutorialStage stage) {
    stages.push_back(std::move(stage));
    return *this;
}

std::vector<CampaignTutorialManager::TutorialConfig>& CampaignTutorialManager::tutorialConfigs() {
    // Built once and kept for the whole run. getActiveTutorialStage hands out pointers into these
    // vectors, so adding or removing entries while a tutorial runs would leave them dangling. A
    // config's index also forms its progress key and logged tutorialId, so reordering configs
    // would mix up stored progress.
    static std::vector<TutorialConfig> configs = [] {
        using P = Positioning;
        const auto text = [](const char* tag) { return std::optional<std::string>(tag); };
        const std::optional<std::string> silent;
        const auto inFight = [] { return view().isInFightMode(); };
        // A missing outcome screen counts as not shown yet, but a missing campaign view throws.
        const auto outcomeShown = [] {
            CampaignView& v = view();
            return v.campaignFinishedUI && v.campaignFinishedUI->gameObject().activeSelf();
        };
        TutorialConfig level0(0);
        // The trailing numbers are the stage indexes saved as progress, so inserting a stage
        // shifts the meaning of saved values. The order stages (4, 5, 10, 11, 13, 14) lock the
        // camera on the hex in question. Stages 6 and 15 wait for the round count to rise, and 7
        // and 16 then wait for the replay to end before the next text or outcome.
        level0.addStage({P::NONE, silent, inFight, nullptr, nullptr, true})                              // 0
            .addStage({P::LEFT_MAN, text("welcome"), touched(), nullptr, nullptr, true})                  // 1
            .addStage({P::LEFT_BARBARIAN, text("argh"), touched(), nullptr, nullptr, true})               // 2
            .addStage({P::LEFT_MAN, text("unitmeleeattack"), touched(), nullptr, nullptr, true})          // 3
            .addStage({P::NONE, silent, movesOnto(6, 0), meleeOrder(6, 0, {11, 11}, false), nullptr, false})   // 4
            .addStage({P::NONE, silent, movesOnto(5, 12), meleeOrder(5, 12, {12, 11}, false), nullptr, false})  // 5
            .addStage({P::LEFT_MAN, text("startround"), roundsAbove(1), pointAtSend, nullptr, true})      // 6
            .addStage({P::NONE, silent, noReplay(), nullptr, nullptr, true})                              // 7
            .addStage({P::LEFT_MAN, text("cityconquer"), touched(), nullptr, nullptr, true})              // 8
            .addStage({P::LEFT_MAN, text("unitrangedattack"), touched(), nullptr, nullptr, true})         // 9
            .addStage({P::NONE, silent, shoots(10), rangedOrder(10, {11, 14}), nullptr, false})           // 10
            .addStage({P::NONE, silent, shoots(11), rangedOrder(11, {11, 13}), nullptr, false})           // 11
            .addStage({P::LEFT_MAN, text("unitmeleeattackcity"), touched(), nullptr, nullptr, true})      // 12
            .addStage({P::NONE, silent, movesOnto(6, 3), meleeOrder(6, 3, {11, 12}, true), nullptr, false})    // 13
            .addStage({P::NONE, silent, movesOnto(5, 3), meleeOrder(5, 3, {11, 13}, true), nullptr, false})    // 14
            .addStage({P::NONE, silent, roundsAbove(2), pointAtSend, nullptr, true})                      // 15
            .addStage({P::NONE, silent, noReplay(), nullptr, nullptr, true})                              // 16
            .addStage({P::NONE, silent, outcomeShown, pointAtSend, nullptr, true})                        // 17
            .addStage({P::LEFT_MAN, text("nowmultiplayer"), touched(), nullptr, nullptr, true});          // 18
        std::vector<TutorialConfig> c;
        // Moved in with push_back because an initializer list would copy the config with its
        // closures.
        c.push_back(std::move(level0));
        return c;
    }();
    return configs;
}

// Tutorial 0 gives "campaign_tutorial0_progress". Changing the format would orphan the progress
// already stored.
std::string CampaignTutorialManager::progressKey(int32_t tutorialIndex) {
    return "campaign_tutorial" + std::to_string(tutorialIndex) + "_progress";
}

// ---- the gates

void CampaignTutorialManager::showTutorialBlockedFeatureWarning() const {
    if (G::S && G::S->toastManager && G::S->languageStorage)
        G::S->toastManager->postWarningMessage(G::S->languageStorage->getText("finish_tutorial_first"));
}

bool CampaignTutorialManager::isCampaignCommandAllowed(const UnitCommand& command) const {
    // Everything passes outside a tutorial, even if a type is still set from a cancelled one, and
    // in stages that set no type.
    if (!inAnyTutorial() || !currentlyAllowedCommandType || command.commandType == *currentlyAllowedCommandType)
        return true;
    // The warning names the type the stage asks for, not the one that was refused. Without
    // language storage the raw key is shown.
    const std::string key =
        std::string("campaign-use-") + commandTypeName(*currentlyAllowedCommandType) + "-command-warning";
    if (G::S && G::S->toastManager)
        G::S->toastManager->postWarningMessage(G::S->languageStorage ? G::S->languageStorage->getText(key) : key);
    return false;
}

void CampaignTutorialManager::ensureCampaignCommandCorrect() {
    try {
        if (view().currentLevelId != 0) return;
        const int32_t n = fights().getRoundCount();
        // Round 1 uses leg 0 and round 2 leg 1; any other count, such as 3 or 7, uses leg 2.
        const size_t leg = n == 1 ? 0 : n == 2 ? 1 : 2;
        // A missing unit throws and ends the loop: without unit 8, units 5 and 6 already have
        // their scripted orders, while 10 and 11 keep what they had.
        for (const ScriptedOrder& order : script()) {
            Player::RealtimeUnit& u = unit(order.unit);
            // A fresh command is built rather than the old one edited, so other holders of the old
            // shared pointer see no change.
            auto command = std::make_shared<UnitCommand>();
            command->uniqueid = order.unit;
            command->commandType = order.type;
            command->startpoint = order.legs[leg].from;
            // A move carries its full path, while a ranged attack carries one target, stored in
            // the script as a path of one hex.
            if (order.type == CommandType::MOVE)
                command->moveTo = order.legs[leg].path;
            else
                command->destination = order.legs[leg].path.front();
            u.command = std::move(command);
        }
    } catch (const std::exception& e) {
        MyTaskManager::reportException(e);
    }
}

// ---- the stage machine

const CampaignTutorialManager::TutorialConfig::TutorialStage* CampaignTutorialManager::getActiveTutorialStage()
    const {
    if (!inAnyTutorial() || activeTutorial >= static_cast<int32_t>(tutorialConfigs().size())) return nullptr;
    const auto& stages = tutorialConfigs()[static_cast<size_t>(activeTutorial)].stages;
    // The index is out of range both before a start (-1) and just after the last stage; null then
    // means there is nothing to poll or finish.
    if (activeTutorialStage < 0 || activeTutorialStage >= static_cast<int32_t>(stages.size())) return nullptr;
    return &stages[static_cast<size_t>(activeTutorialStage)];
}

// Call it before block or cancelTutorial resets the indexes, since activeTutorial is read here. A
// lost unit 6 in stage 4 reports "error in tutorial trigger 0 4 no unit 6 in the level".
void CampaignTutorialManager::reportFailure(const char* what, int32_t stage, const std::exception& error) const {
    MyTaskManager::reportException(std::runtime_error(std::string("error in tutorial ") + what + " " +
                                                      std::to_string(activeTutorial) + " " + std::to_string(stage) +
                                                      " " + error.what()));
}

void CampaignTutorialManager::block() {
    cancelTutorial();
    // Must follow cancelTutorial, which sets the stage to -1. With -1 left in place, the next
    // update would start the same failing tutorial again.
    activeTutorialStage = BLOCKED_STAGE;
}

void CampaignTutorialManager::update(float) {
    // A finished tutorial holds DONE and a failed one BLOCKED_STAGE, so neither restarts here
    // while its level stays open.
    if (activeTutorial == IDLE && activeTutorialStage != BLOCKED_STAGE) {
        const int32_t level = CS::S && CS::S->campaignView ? CS::S->campaignView->currentLevelId : -1;
        const auto& configs = tutorialConfigs();
        for (size_t i = 0; i < configs.size(); ++i) {
            if (configs[i].campaignLevelId != level) continue;
            activeTutorial = static_cast<int32_t>(i);
            // The start is always stage 0; stored progress is only a record and is not used to
            // resume.
            activeTutorialStage = 0;
            startTutorialStage();
            break;
        }
    }
    const Stage* stage = getActiveTutorialStage();
    // During a stage's minimum time touches are thrown away, so a tap meant for the previous text
    // cannot skip the new one.
    if (!stage || Utils::Now() < stageStartTimestamp + STAGE_MIN_DURATION) {
        justTouched = false;
        return;
    }
    const int32_t index = activeTutorial;
    const int32_t s = activeTutorialStage;
    bool done = false;
    try {
        done = stage->finishTrigger && stage->finishTrigger();
    } catch (const std::exception& e) {
        // A trigger that cannot be read would fail every frame: handled like a failing stage action.
        reportFailure("trigger", s, e);
        block();
        justTouched = false;
        return;
    }
    if (done) {
        const std::string key = progressKey(index);
        const nlohmann::json stored = SettingsManager::readGlobalRemoteSetting(key);
        // A missing or non-integer value reads as -1, so finishing stage 0 is already written.
        const int64_t progress = stored.is_number_integer() ? stored.get<int64_t>() : -1;
        // Progress only grows: with 7 stored, replaying stage 3 leaves the 7.
        if (progress < s) SettingsManager::writeGlobalRemoteSetting(key, s);
        logEvent("campaign_tutorial_step-done", {{"tutorialId", int64_t{index}}, {"stage", int64_t{s}}});
        if (stage->onFinish) {
            try {
                stage->onFinish();
            } catch (const std::exception& e) {
                reportFailure("finish", s, e);
                block();
                justTouched = false;
                return;
            }
        }
        // Advanced before the end check, so after the last stage no stage is active and
        // cancelTutorial below does not run its onFinish a second time.
        activeTutorialStage = s + 1;
        if (activeTutorialStage < static_cast<int32_t>(tutorialConfigs()[static_cast<size_t>(index)].stages.size())) {
            startTutorialStage();
        } else {
            logEvent("campaign_tutorial_finish", {{"tutorialId", int64_t{index}}});
            cancelTutorial();
            // Set after cancelTutorial, which writes IDLE; in the other order the tutorial would
            // begin again on the next update.
            activeTutorial = DONE;
        }
    }
    justTouched = false;
}

void CampaignTutorialManager::startTutorialStage() {
    // Reset before onStart, because onStart may set the type for this stage; afterwards it would
    // wipe that out.
    currentlyAllowedCommandType.reset();
    const Stage* stage = getActiveTutorialStage();
    if (!stage) return;
    if (stage->onStart) {
        try {
            stage->onStart();
        } catch (const std::exception& e) {
            reportFailure("start", activeTutorialStage, e);
            block();
            return;
        }
    }
    if (CameraController* c = camera()) c->directInputEnabled = stage->allowCamMovement;
    std::optional<std::string> key;
    // Stage 1 of level 0 gives "tutorial-campaign0_welcome". A silent stage passes no key, but the
    // advisor is still called with its positioning.
    if (stage->lang_storage_tag)
        key = "tutorial-campaign" +
              std::to_string(tutorialConfigs()[static_cast<size_t>(activeTutorial)].campaignLevelId) + "_" +
              *stage->lang_storage_tag;
    advisor.show(*this, static_cast<int32_t>(stage->positioning), key);
    // Taken last, so the minimum time counts from when the advisor was told to show the stage.
    stageStartTimestamp = Utils::Now();
}

// Ends whatever stage is active and returns to the state from which update can start a tutorial.
// The active stage's onFinish runs first, while the indexes still point to it, and its failure is
// reported without stopping the reset.
void CampaignTutorialManager::cancelTutorial() {
    if (const Stage* stage = getActiveTutorialStage(); stage && stage->onFinish) {
        try {
            stage->onFinish();
        } catch (const std::exception& e) {
            reportFailure("cancel", activeTutorialStage, e);
        }
    }
    activeTutorial = IDLE;
    activeTutorialStage = -1;
    advisor.hideAll();
    // The interrupted stage may have locked the camera, so control is handed back here.
    if (CameraController* c = camera()) c->directInputEnabled = true;
}

void CampaignTutorialManager::slowWrite(std::string message, Positioning positioning) {
    advisor.slowWrite(*this, std::move(message), static_cast<int32_t>(positioning));
}

// Only records the touch; the stage's trigger judges it in the next update.
void CampaignTutorialManager::onTouch(const TouchReader::MyTouch&) { justTouched = true; }

// ---- life

void CampaignTutorialManager::awake() { advisor.indexVoiceLines(); }

// Also clears DONE and BLOCKED_STAGE, so enabling the component again lets the level's tutorial
// run from its first stage.
void CampaignTutorialManager::onEnable() { cancelTutorial(); }

void CampaignTutorialManager::start() {
    touchEnded = TouchReader::touchEndMaybeOverUI.subscribe([this](const TouchReader::MyTouch& t) { onTouch(t); });
}

// The subscribed callback captures this, so it has to be dropped before the object goes away.
void CampaignTutorialManager::onDestroy() { touchEnded.reset(); }
