/*
 * Runs the in-game tutorials as a stage machine over a fixed list of configs, with tutorialStages
 * holding the stage each one has reached. update starts the first unfinished tutorial whose show
 * trigger holds, then polls the running stage's finish trigger and advances or ends the tutorial.
 * startTutorialStage sets up view, permissions and advisor; cancelTutorial takes them back, and
 * skipTutorial also marks the tutorial done. Meanwhile the gate methods refuse what the stage
 * doesn't allow. init must load the stages before update looks for a tutorial, since update
 * indexes them by tutorial id.
 */
#include "guidance/TutorialManager.h"

#include <limits>
#include <stdexcept>
#include <typeinfo>

#include <nlohmann/json.hpp>

#include "account/G.h"
#include "core/app/ReportingSetup.h"
#include "core/app/ToastManager.h"
#include "core/geometry/Utils.h"
#include "core/lang/LanguageStorage.h"
#include "core/net/MyTaskManager.h"
#include "core/storage/SettingsManager.h"
#include "core/ui/OverlayMenu.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "core/ui/StackedActivate.h"
#include "core/ui/UiBuild.h"
#include "engine/Engine.h"
#include "engine/ui/RectTransform.h"
#include "engine/GameObject.h"
#include "guidance/FeatureTutorials.h"
#include "guidance/FirstMultiplayerTutorial.h"
#include "guidance/IG.h"
#include "map/views/Aufblende.h"
#include "map/views/CameraController.h"
#include "map/views/CityView.h"
#include "map/views/MapView.h"
#include "menus/city/CraftingMenu.h"
#include "menus/city/PremiumMenu.h"
#include "menus/city/PremiumMenuFlagPage.h"
#include "menus/home/HomeMenu.h"
#include "menus/home/SettingsMenu.h"
#include "world/loading/GameStateLoader.h"
#include "world/model/LocalMe.h"
#include "world/model/HexTile.h"
#include "world/model/PlayerManager.h"
#include "world/rules/ConfigManager.h"

namespace {

constexpr const char* STAGES_KEY = "v1-tutorialStages";
constexpr const char* OLD_STAGES_KEY = "tutorialStages";

// Set by the first manager that awakes and cleared when that one is destroyed; the static gates
// and the config triggers reach the manager through it.
TutorialManager* liveInstance = nullptr;

// Makes a stored value usable as a stage: anything but an integer and negative numbers become 0,
// and large ones are capped, so 3000000000 becomes 2147483647.
int32_t stageOf(const nlohmann::json& v) {
    if (!v.is_number_integer()) return 0;
    const int64_t stage = v.get<int64_t>();
    if (stage < 0) return 0;
    return stage > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                       : static_cast<int32_t>(stage);
}

// Accepts both booleans and numbers, as the finish mark is written as the number 1. A missing
// setting or a string counts as false.
bool truthy(const nlohmann::json& v) {
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number()) return v.get<double>() != 0.0;
    return false;
}

void logEvent(const char* name, std::vector<ReportingSetup::Parameter> parameters) {
    if (G::S && G::S->reportingSetup) G::S->reportingSetup->logEvent(name, parameters);
}

bool menuOpen(const OverlayMenu* menu) { return menu && menu->isOpen(); }

}  // namespace

TutorialManager::TutorialConfig::TutorialStage::TutorialStage(
    Positioning positioning, std::optional<std::string> tag, std::function<bool()> finishTrigger,
    std::optional<CEO::ViewType> view, std::function<void()> onStart, std::function<void()> onFinish,
    bool allowCamMovement)
    : positioning(positioning),
      lang_storage_tag(std::move(tag)),
      finishTrigger(std::move(finishTrigger)),
      view(view),
      onStart(std::move(onStart)),
      onFinish(std::move(onFinish)),
      allowCamMovement(allowCamMovement) {}

TutorialManager::TutorialConfig::TutorialConfig(bool pausable, std::string prefix,
                                                 std::function<bool()> showTrigger)
    : pausable(pausable), lang_storage_prefix(std::move(prefix)), showTrigger(std::move(showTrigger)) {}

TutorialManager::TutorialConfig& TutorialManager::TutorialConfig::addStage(TutorialStage stage) {
    stages.push_back(std::move(stage));
    return *this;
}

// The position in this list is the tutorial id and also the index of its saved stage, so
// reordering entries would attach saved progress to the wrong tutorial. The list is built on the
// first call and shared from then on.
std::vector<TutorialManager::TutorialConfig>& TutorialManager::tutorialConfigs() {
    static std::vector<TutorialConfig> configs = [] {
        // Makes a trigger from a bool member. It asks live() at each call instead of keeping a
        // manager, because the static configs outlive any one manager.
        const auto flag = [](bool TutorialManager::*field) {
            return [field] {
                const TutorialManager* t = live();
                return t && t->*field;
            };
        };
        std::vector<TutorialConfig> c;
        c.emplace_back(false, "tutorial-multiplayer_", [] { return true; });
        FirstMultiplayerTutorial::addStages(c.back());
        c.emplace_back(true, "tutorial-inventory_", [] { return IG::S && menuOpen(IG::S->craftingMenu); });
        c.emplace_back(false, "tutorial-ruinlootmenu_", flag(&TutorialManager::ruineLootWindowOpened));
        c.emplace_back(false, "tutorial-piratelootmenu_", flag(&TutorialManager::pirateLootWindowOpened));
        c.emplace_back(true, "tutorial-flagmenu_", [] {
            const PremiumMenu* premium = IG::S ? IG::S->premiumMenu : nullptr;
            return menuOpen(premium) && premium->premiumMenuFlagPage &&
                   premium->premiumMenuFlagPage->gameObject().activeInHierarchy();
        });
        c.emplace_back(false, "tutorial-firsttime-replaymode_", [] { return !MapView::isInLastRoundAndTick(); });
        c.emplace_back(false, "tutorial-unitstacks_", flag(&TutorialManager::conflictingMovePlanned));
        // Starts at 1, as tutorial 0 has received its stages above. The list needs an entry for
        // every id below TUTORIAL_COUNT, or this indexes past its end.
        for (int32_t id = 1; id < TUTORIAL_COUNT; ++id) FeatureTutorials::addStages(id, c[static_cast<size_t>(id)]);
        return c;
    }();
    return configs;
}

CameraController* TutorialManager::cameraOf(CEO::ViewType view) {
    if (!IG::S) return nullptr;
    if (view == CEO::ViewType::MAP) return IG::S->mapView ? IG::S->mapView->cameraController : nullptr;
    return IG::S->cityView ? IG::S->cityView->cameraController : nullptr;
}

int32_t TutorialManager::capitalSearchRadius() {
    return ConfigManager::getUnitConfig(PlayerEntityType::CITY, 0).visionrange;
}

// Returns the first hex around my capital that holds a local or global resource, in the order the
// rings are delivered, leaving out the capital itself. The result is {0, 0} without a player,
// without a map or when nothing is found.
Int2D TutorialManager::findResource() {
    const LocalMe* me = PlayerManager::findMyself();
    if (!me || !IG::S || !IG::S->mapView) return {0, 0};
    for (Int2D hex : IG::S->mapView->getNeighbourRingsInMap(me->capitalPosition, capitalSearchRadius())) {
        const HexTile tile = MapManager::getTileOrDefault(hex);
        if (tile.p == me->capitalPosition) continue;
        if (tile.lR || tile.gR) return hex;
    }
    return {0, 0};
}

void TutorialManager::init() {
    std::vector<int32_t> stages;
    const nlohmann::json stored = SettingsManager::readWorldRemoteSetting(STAGES_KEY);
    if (stored.is_array())
        for (const auto& v : stored) stages.push_back(stageOf(v));
    // Fills up a list that is missing or was saved with fewer tutorials: [3, 1] keeps both entries
    // and gets 0 for each later id. A longer list keeps its extra entries.
    if (stages.size() < static_cast<size_t>(TUTORIAL_COUNT)) stages.resize(TUTORIAL_COUNT, 0);

    if (!SettingsManager::readWorldRemoteSetting(OLD_STAGES_KEY).is_null()) {
        // A player of the older tutorials has seen them all.
        for (auto& s : stages) s = MIGRATED_STAGE;
        SettingsManager::writeWorldRemoteSetting(STAGES_KEY, stages);
    }
    tutorialStages = std::move(stages);
}

// The saved stage is the index of the stage to play, so with three stages 0 to 2 are open and 3 is
// finished. A tutorial without stages is finished from the start, and an unknown id never is.
bool TutorialManager::tutorialFinished(int32_t tutorialId) {
    if (tutorialId < 0 || tutorialId >= TUTORIAL_COUNT ||
        static_cast<size_t>(tutorialId) >= tutorialStages.size())
        return false;
    const auto& config = tutorialConfigs()[static_cast<size_t>(tutorialId)];
    return tutorialStages[static_cast<size_t>(tutorialId)] >= static_cast<int32_t>(config.stages.size());
}

void TutorialManager::writeStages() { SettingsManager::writeWorldRemoteSetting(STAGES_KEY, tutorialStages); }

// ---- the gates

TutorialManager* TutorialManager::live() { return liveInstance; }

// The static gates pass the question on to the live manager. Without one, no tutorial runs and
// everything is allowed.
bool TutorialManager::Live::inAnyTutorial() { return live() && live()->inAnyTutorial(); }
bool TutorialManager::Live::isOverlayMenuAllowed(const OverlayMenu& menu) {
    return !live() || live()->isOverlayMenuAllowed(menu);
}
bool TutorialManager::Live::isSwitchToViewAllowed(CEO::ViewType view) {
    return !live() || live()->isSwitchToViewAllowed(view);
}
bool TutorialManager::Live::isBuildingAllowed(BuildingType type) {
    return !live() || live()->isBuildingAllowed(type);
}
bool TutorialManager::Live::isResearchAllowed(int32_t researchId) {
    return !live() || live()->isResearchAllowed(researchId);
}
bool TutorialManager::Live::isUnitTrainAllowed(PlayerEntityType type) {
    return !live() || live()->isUnitTrainAllowed(type);
}
void TutorialManager::Live::showTutorialBlockedFeatureWarning() {
    if (live()) live()->showTutorialBlockedFeatureWarning();
}

bool TutorialManager::isOverlayMenuAllowed(const OverlayMenu& menu) const {
    if (!inAnyTutorial()) return true;
    // typeid gives the menu's actual class, so the permission fits that exact class and not one
    // derived from it, unlike the casts below.
    if (currentlyAllowedOverlayMenu && *currentlyAllowedOverlayMenu == std::type_index(typeid(menu)))
        return true;
    return dynamic_cast<const HomeMenu*>(&menu) || dynamic_cast<const SettingsMenu*>(&menu);
}

bool TutorialManager::isSwitchToViewAllowed(CEO::ViewType view) const {
    if (!inAnyTutorial()) return true;
    const auto& stages = activeConfig().stages;
    const int32_t index = activeStageIndex();
    // The next stage's view counts too, so the player may already go where the tutorial leads: if
    // stage 2 is on the map and stage 3 in the city, both views are open during stage 2. A stage
    // without a view opens none.
    for (int32_t i : {index, index + 1})
        if (i >= 0 && i < static_cast<int32_t>(stages.size()) && stages[static_cast<size_t>(i)].view == view)
            return true;
    return false;
}

// The allowed value is -1 when the stage permits no building, which matches no real type. Research
// and unit training work the same way.
bool TutorialManager::isBuildingAllowed(BuildingType type) const {
    return !inAnyTutorial() || static_cast<int32_t>(type) == currentlyAllowedBuildingType;
}

bool TutorialManager::isResearchAllowed(int32_t researchId) const {
    return !inAnyTutorial() || researchId == currentlyAllowedResearchId;
}

bool TutorialManager::isUnitTrainAllowed(PlayerEntityType type) const {
    return !inAnyTutorial() || static_cast<int32_t>(type) == currentlyAllowedUnit;
}

void TutorialManager::showTutorialBlockedFeatureWarning() {
    if (!G::S || !G::S->toastManager) return;
    const LanguageStorage* lang = G::S->languageStorage;
    G::S->toastManager->postWarningMessage(lang ? lang->getText("finish_tutorial_first")
                                                : "finish_tutorial_first");
}

// ---- the stage machine

TutorialManager::TutorialConfig& TutorialManager::activeConfig() const {
    // Needs a running tutorial: with activeTutorial at -1 the index is out of range and at()
    // throws.
    return tutorialConfigs().at(static_cast<size_t>(activeTutorial));
}

// Returns the saved entry itself, so there is no second stage counter that could drift from what
// gets stored.
int32_t& TutorialManager::activeStageIndex() const {
    return tutorialStages.at(static_cast<size_t>(activeTutorial));
}

const TutorialManager::TutorialConfig::TutorialStage* TutorialManager::getActiveTutorialStage() const {
    if (!inAnyTutorial()) return nullptr;
    const auto& stages = activeConfig().stages;
    const int32_t index = activeStageIndex();
    if (index < 0 || index >= static_cast<int32_t>(stages.size())) return nullptr;
    return &stages[static_cast<size_t>(index)];
}

void TutorialManager::reportFailure(const char* what, int32_t id, int32_t stage,
                                    const std::exception& error) const {
    MyTaskManager::reportException(std::runtime_error(std::string("error in tutorial ") + what + " " +
                                                      std::to_string(id) + " " + std::to_string(stage) +
                                                      " " + error.what()));
}

// Keeps an exception in a tutorial's condition from leaving update. The flag lets the caller tell
// "not yet" (false, not failed) from "broken" (false, failed); an empty condition is simply not
// yet.
bool TutorialManager::trigger(const std::function<bool()>& condition, const char* what, int32_t id,
                              int32_t stage, bool& failed) const {
    failed = false;
    if (!condition) return false;
    try {
        return condition();
    } catch (const std::exception& e) {
        reportFailure(what, id, stage, e);
    } catch (...) {
        reportFailure(what, id, stage, std::runtime_error("unknown exception"));
    }
    failed = true;
    return false;
}

void TutorialManager::update(float) {
    const auto& state = GameStateLoader::currState;
    // Tutorials wait until the player is alive on the map and the opening fade reports ready.
    if (!state || state->playerState != RemotePlayerState::SPAWNEDANDALIVE) return;
    if (!IG::S || !IG::S->aufblende || !IG::S->aufblende->isReady()) return;

    auto& configs = tutorialConfigs();
    if (!inAnyTutorial()) {
        // Lower ids come first, and the break below lets at most one tutorial start per update.
        for (int32_t id = 0; id < TUTORIAL_COUNT; ++id) {
            if (tutorialFinished(id)) continue;
            TutorialConfig& config = configs[static_cast<size_t>(id)];
            bool failed = false;
            const bool show = trigger(config.showTrigger, "trigger", id,
                                      tutorialStages[static_cast<size_t>(id)], failed);
            if (failed) {
                // Not running yet, so a skip would do nothing and the trigger would throw every frame.
                tutorialStages[static_cast<size_t>(id)] = DONE_STAGE;
                writeStages();
                continue;
            }
            if (!show) continue;
            activeTutorial = id;
            // Only the first tutorial switches these elements off; cancelTutorial switches them on
            // again for the same id, so the two places have to stay a pair.
            if (id == 0)
                for (StackedActivate* e : deactivateInFirstMultiplayerTutorial)
                    if (e) e->deactivate();
            // The skip button appears only if the global finish mark of this tutorial is set, so a
            // first run can't be skipped with it. The mark is written below when the last stage is
            // done.
            if (skipButton)
                skipButton->gameObject().setActive(
                    truthy(SettingsManager::readGlobalRemoteSetting("tutorial-finished_" + config.lang_storage_prefix)));
            startTutorialStage();
            break;
        }
        // Still none if no trigger held or if the first stage failed to start, which skips the
        // tutorial at once.
        if (!inAnyTutorial()) {
            justTouched = false;
            return;
        }
    }

    const TutorialConfig::TutorialStage* stage = getActiveTutorialStage();
    // The finish trigger isn't asked before the minimum time is over. As justTouched is cleared at
    // the end of each such update, a touch made too early doesn't finish the stage later.
    if (stage && Utils::Now() >= stageStartTimestamp + STAGE_MIN_DURATION) {
        // Copied, because ending the tutorial resets activeTutorial while the id is still needed
        // to save the result.
        const int32_t id = activeTutorial;
        const int32_t s = activeStageIndex();
        bool failed = false;
        const bool done = trigger(stage->finishTrigger, "trigger", id, s, failed);
        if (failed) {
            skipTutorial();
            justTouched = false;
            return;
        }
        if (done) {
            TutorialConfig& config = configs[static_cast<size_t>(id)];
            // For the inventory tutorial this gives "tutorialtutorial-inventory__progress".
            // Progress is stored under exactly this key, so tidying it would lose what was saved.
            const std::string progressKey = "tutorial" + config.lang_storage_prefix + "_progress";
            const nlohmann::json stored = SettingsManager::readGlobalRemoteSetting(progressKey);
            const int64_t progress = stored.is_number_integer() ? stored.get<int64_t>() : -1;
            // Stores only the highest stage reached, so replaying a tutorial doesn't lower it. A
            // missing value counts as -1, which lets stage 0 be written.
            if (progress < s) SettingsManager::writeGlobalRemoteSetting(progressKey, s);
            logEvent("tutorial_step-done", {{"tutorialId", int64_t{id}}, {"stage", int64_t{s}}});
            if (stage->onFinish) {
                try {
                    stage->onFinish();
                } catch (const std::exception& e) {
                    reportFailure("finish", id, s, e);
                    skipTutorial();
                    justTouched = false;
                    return;
                }
            }
            // Has to come before cancelTutorial: after the last of three stages the index goes
            // from 2 to 3, the tutorial counts as finished, and cancelTutorial doesn't run
            // onFinish a second time.
            tutorialStages[static_cast<size_t>(id)] += 1;
            if (tutorialFinished(id)) {
                SettingsManager::writeGlobalRemoteSetting("tutorial-finished_" + config.lang_storage_prefix, 1);
                logEvent("tutorial_finish", {{"tutorialId", int64_t{id}}});
                cancelTutorial();
                tutorialStages[static_cast<size_t>(id)] = DONE_STAGE;
            } else {
                startTutorialStage();
            }
            writeStages();
        }
    }

    if (inAnyTutorial()) {
        TutorialConfig& config = activeConfig();
        // A pausable tutorial stops as soon as its show trigger no longer holds, such as when the
        // crafting menu closes. Its stage index stays, so it starts again at the same stage later.
        // Others run on regardless of their trigger.
        if (config.pausable) {
            bool failed = false;
            const bool show = trigger(config.showTrigger, "trigger", activeTutorial, activeStageIndex(), failed);
            if (failed)
                skipTutorial();
            else if (!show)
                cancelTutorial();
        }
    }
    justTouched = false;
}

void TutorialManager::startTutorialStage() {
    // Withdraws what the previous stage allowed. This must happen before onStart, or permissions
    // set there would be wiped.
    currentlyAllowedUnit = -1;
    currentlyAllowedOverlayMenu.reset();
    currentlyAllowedResearchId = -1;
    currentlyAllowedBuildingType = -1;
    const TutorialConfig::TutorialStage* stage = getActiveTutorialStage();
    if (!stage) return;
    const int32_t id = activeTutorial;
    const int32_t s = activeStageIndex();

    CEO* ceo = IG::S ? IG::S->ceo : nullptr;
    if (stage->view && ceo && *stage->view != ceo->getActiveViewType()) {
        // The running stage is already set, so isSwitchToViewAllowed agrees to this view. For the
        // city view the first of my cities is taken; without one the view stays as it is.
        if (*stage->view == CEO::ViewType::CITY) {
            const LocalMe* me = PlayerManager::findMyself();
            if (me && me->realtimeCities.begin() != me->realtimeCities.end())
                ceo->switchToCityView(me->realtimeCities.begin()->second);
        } else {
            ceo->switchToMapView();
        }
    }
    if (stage->onStart) {
        try {
            stage->onStart();
        } catch (const std::exception& e) {
            reportFailure("start", id, s, e);
            skipTutorial();
            return;
        }
    }
    // A stage without a view leaves camera input as the stage before had it; cancelTutorial frees
    // it in the end.
    if (stage->view)
        if (CameraController* camera = cameraOf(*stage->view)) camera->directInputEnabled = stage->allowCamMovement;

    // Throws if no tutorial runs any more, so a stage's onStart must not end the tutorial itself.
    const TutorialConfig& config = activeConfig();
    std::optional<std::string> key;
    // The text key is the tutorial's prefix followed by the stage's tag; a stage without a tag
    // hands the advisor no key.
    if (stage->lang_storage_tag) key = config.lang_storage_prefix + *stage->lang_storage_tag;
    advisor.show(*this, stage->positioning, key);
    // Taken last, so the minimum duration counts from when the advisor is shown.
    stageStartTimestamp = Utils::Now();
}

// Ends the running tutorial without touching its saved stage; whether it is done or may resume is
// up to the caller. An open stage gets its onFinish so it can clean up, and an exception there is
// only reported, so the rest is still reset.
void TutorialManager::cancelTutorial() {
    const int32_t id = activeTutorial;
    if (inAnyTutorial() && !tutorialFinished(id)) {
        if (const TutorialConfig::TutorialStage* stage = getActiveTutorialStage(); stage && stage->onFinish) {
            try {
                stage->onFinish();
            } catch (const std::exception& e) {
                reportFailure("cancel", id, activeStageIndex(), e);
            }
        }
    }
    if (id == 0)
        for (StackedActivate* e : deactivateInFirstMultiplayerTutorial)
            if (e) e->activate();
    currentlyAllowedOverlayMenu.reset();
    // Reset only after onFinish and its error report, as both may still need the running tutorial.
    activeTutorial = -1;
    currentlyAllowedUnit = -1;
    currentlyAllowedResearchId = -1;
    currentlyAllowedBuildingType = -1;
    if (skipButton) skipButton->gameObject().setActive(false);
    advisor.hideAll();
    // Frees both cameras, since earlier stages may have locked the one of the other view.
    for (CEO::ViewType view : {CEO::ViewType::MAP, CEO::ViewType::CITY})
        if (CameraController* camera = cameraOf(view)) camera->directInputEnabled = true;
}

void TutorialManager::skipTutorial() {
    if (!inAnyTutorial()) return;
    const int32_t id = activeTutorial;
    // Comes before the done mark, so that the stage still counts as open and its onFinish runs.
    // The id was copied above because this call resets it.
    cancelTutorial();
    tutorialStages.at(static_cast<size_t>(id)) = DONE_STAGE;
    writeStages();
}

void TutorialManager::slowWrite(std::string message, Positioning positioning) {
    advisor.slowWrite(*this, std::move(message), positioning);
}

// Only notes the touch; it is there for triggers to read until the next full update clears it.
void TutorialManager::onTouch(const TouchReader::MyTouch&) { justTouched = true; }

// ---- life

void TutorialManager::awake() {
    advisor.indexVoiceLines();
    if (!liveInstance) liveInstance = this;
    OverlayMenuServices::setTutorial(this, lifeToken());
    // A static function that looks up the live manager, so the hook keeps working after this
    // manager is gone and then allows every view.
    CEO::hooks.isSwitchToViewAllowed = Live::isSwitchToViewAllowed;
}

void TutorialManager::start() {
    touchEnded = TouchReader::touchEndMaybeOverUI.subscribe([this](const TouchReader::MyTouch& t) { onTouch(t); });
}

void TutorialManager::onDestroy() {
    // The subscription's callback holds this manager, so it must not outlast it.
    touchEnded.reset();
    // A second manager never became the live one, so destroying it must leave the first in place.
    if (liveInstance == this) liveInstance = nullptr;
}

TutorialManager* TutorialManager::build(engine::GameObject& canvas) {
    namespace at = UiBuild::anchor;
    namespace look = UiBuild::look;
    engine::GameObject* root = canvas.engine().createObject("TutorialManager", &canvas);
    root->addComponent<engine::RectTransform>();
    UiBuild::fill(*root);
    // The advisor in the four corners of the lower screen half: women left and right, men left and right.
    AdvisorOutput advisor;
    advisor.buildPanels(*root, {{"LeftWoman", true}, {"RightWoman", false}, {"LeftMan", true}, {"RightMan", false}});
    SmartButton* skip = SmartButton::build(*root, "SkipTutorial");
    // Sits in the top right corner, lowered by a bar's height and a gap to leave the strip above
    // it free.
    UiBuild::place(skip->gameObject(), at::TOP_RIGHT, {-look::MARGIN, -look::MARGIN - look::BAR - look::GAP},
                   {160.f, 48.f});
    UiBuild::styleButton(skip, "SkipTutorial");
    skip->gameObject().setActive(false);

    auto* manager = root->addComponent<TutorialManager>();
    // The panels were built into a local advisor before the manager existed, so their parents and
    // texts are handed over here, and the voice lines are indexed again afterwards.
    manager->advisor.tutorialParents = advisor.tutorialParents;
    manager->advisor.tutorialTexts = advisor.tutorialTexts;
    manager->advisor.indexVoiceLines();
    manager->skipButton = skip;
    skip->bindEditorListener([manager] { manager->skipTutorial(); });
    return manager;
}
