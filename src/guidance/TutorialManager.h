#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "core/types/WorldEnums.h"
#include "core/ui/OverlayMenuServices.h"
#include "core/ui/TouchReader.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "guidance/AdvisorOutput.h"
#include "core/geometry/Int2D.h"
#include "guidance/IG.h"
#include "map/streaming/MapManager.h"
#include "map/views/CEO.h"
#include "map/views/MapView.h"

class CameraController;
class OverlayMenu;
class SmartButton;
class StackedActivate;

// The scripted tutorials of the in-game scene. Seven tutorials, defined in code, each a list of
// stages; one runs at a time. Each frame the component starts the first unfinished tutorial whose
// show condition holds, ends a stage once its finish condition holds (at least STAGE_MIN_DURATION
// after it began) and pauses a pausable tutorial whose condition stopped holding. While one runs the
// rest of the game asks the gates below. The stage each tutorial has reached is kept per world in the
// world remote settings, so the tables and stage indexes are static and the component (one per
// in-game scene, IG::S->tutorialManager) holds what lives as long as the scene. Main thread.
class TutorialManager final : public engine::Component, public MenuStackTutorial {
public:
    static constexpr int32_t TUTORIAL_COUNT = 7;  // tutorial ids 0 to 6
    // The stage index written when a tutorial is completed or skipped.
    static constexpr int32_t DONE_STAGE = 100'000;
    // The stage index of every tutorial of a world that still holds the older progress key.
    static constexpr int32_t MIGRATED_STAGE = 10'000;
    // The least time a stage stays up (ms).
    static constexpr int64_t STAGE_MIN_DURATION = 500;

    using Positioning = int32_t;  // AdvisorOutput's panel index, NONE for no panel
    static constexpr Positioning NONE = AdvisorOutput::NO_PANEL, LEFT_WOMAN = 0, RIGHT_WOMAN = 1,
                                 LEFT_MAN = 2, RIGHT_MAN = 3;

    struct TutorialConfig {
        struct TutorialStage {
            Positioning positioning = NONE;
            std::optional<std::string> lang_storage_tag;  // none: a silent stage
            std::function<bool()> finishTrigger;
            std::optional<CEO::ViewType> view;  // none: whatever view is active
            std::function<void()> onStart;
            std::function<void()> onFinish;
            bool allowCamMovement = true;  // applied only with a view

            TutorialStage(Positioning positioning, std::optional<std::string> tag,
                          std::function<bool()> finishTrigger, std::optional<CEO::ViewType> view,
                          std::function<void()> onStart, std::function<void()> onFinish,
                          bool allowCamMovement);
        };

        bool pausable = false;
        std::string lang_storage_prefix;
        std::function<bool()> showTrigger;
        std::vector<TutorialStage> stages;

        TutorialConfig(bool pausable, std::string prefix, std::function<bool()> showTrigger);
        TutorialConfig& addStage(TutorialStage stage);
    };

    using VoiceLine = AdvisorOutput::VoiceLine;

    // The seven tutorials by id, built at the first use.
    static std::vector<TutorialConfig>& tutorialConfigs();
    // Stage index by tutorial id, as loaded by init.
    static inline std::vector<int32_t> tutorialStages = std::vector<int32_t>(TUTORIAL_COUNT, 0);

    // Loads the stage index of every tutorial from the world remote setting "v1-tutorialStages" (0
    // for a tutorial it does not hold; entries that are not whole numbers count as 0). When the older
    // key "tutorialStages" exists, every tutorial is marked done and the stages are written back under
    // "v1-tutorialStages". The world remote settings must be loaded first.
    static void init();
    // Whether the tutorial's stage index is at or past its number of stages. False for an id outside
    // 0 to 6.
    static bool tutorialFinished(int32_t tutorialId);

    // The component of the loaded in-game scene, or null.
    static TutorialManager* live();
    // The gates as the rest of the game asks them: the live component's answer, everything allowed
    // (and no tutorial) without one.
    struct Live {
        static bool inAnyTutorial();
        static bool isOverlayMenuAllowed(const OverlayMenu& menu);
        static bool isSwitchToViewAllowed(CEO::ViewType view);
        static bool isBuildingAllowed(BuildingType type);
        static bool isResearchAllowed(int32_t researchId);
        static bool isUnitTrainAllowed(PlayerEntityType type);
        static void showTutorialBlockedFeatureWarning();
    };

    // ---- gates; every permission is granted while no tutorial runs
    bool inAnyTutorial() const { return activeTutorial != -1; }
    // The menu's exact class is the allowed one, or it is a home or settings menu (or a subclass).
    bool isOverlayMenuAllowed(const OverlayMenu& menu) const override;
    // The current or the next stage asks for that view.
    bool isSwitchToViewAllowed(CEO::ViewType view) const;
    bool isBuildingAllowed(BuildingType type) const;
    bool isResearchAllowed(int32_t researchId) const;
    bool isUnitTrainAllowed(PlayerEntityType type) const;
    // The warning toast "finish_tutorial_first".
    void showTutorialBlockedFeatureWarning() override;

    // ---- map searches of the stage scripts
    // The first entity of type T on the hexes of center's rings up to radius (center first, each ring
    // in the map's walking order; reverse: from the outermost hex in), taking only the first entity of
    // each hex, and that only when filter (if any) accepts it. Null without a map or when none fits.
    template <class T>
    static T* findEntity(Int2D center, int32_t radius, bool reverse, const std::function<bool(const T&)>& filter);
    // The first hex within a level-0 city's vision range of my capital (the capital itself left out)
    // with a local or a global resource; (0, 0) when there is none.
    static Int2D findResource();
    // The vision range of a level-0 city, the radius of both searches around the capital.
    static int32_t capitalSearchRadius();
    // The camera rig of that view, when the scene has it.
    static CameraController* cameraOf(CEO::ViewType view);

    // ---- what the stage scripts and the scene call
    void startTutorialStage();
    void cancelTutorial();
    void skipTutorial();
    // The current stage of the running tutorial, or null.
    const TutorialConfig::TutorialStage* getActiveTutorialStage() const;
    void slowWrite(std::string message, Positioning positioning);
    void onTouch(const TouchReader::MyTouch& touch);

    // ---- set when the scene is built
    SmartButton* skipButton = nullptr;
    AdvisorOutput advisor;  // panels, labels and voice lines
    std::vector<StackedActivate*> deactivateInFirstMultiplayerTutorial;

    // ---- state of this scene
    int32_t activeTutorial = -1;
    // What the running stage allows; valid while a tutorial runs.
    std::optional<std::type_index> currentlyAllowedOverlayMenu;
    int32_t currentlyAllowedBuildingType = -1;
    int32_t currentlyAllowedResearchId = -1;
    int32_t currentlyAllowedUnit = -1;
    // Raised by the order confirmation and the loot window; read by show triggers.
    bool conflictingMovePlanned = false;
    bool ruineLootWindowOpened = false;
    bool pirateLootWindowOpened = false;
    bool justTouched = false;  // a touch ended since the last frame step
    int64_t stageStartTimestamp = 0;
    // Used by the first tutorial's stage scripts.
    bool nextTurnInButtonClicked = false;
    SmartButton* cachedCityBannerButton = nullptr;

    // Builds the voice lines by key, fills the menu stack's tutorial slot and the director's view gate.
    void awake() override;
    void start() override;
    void update(float dt) override;
    void onDestroy() override;

    // The component on its own object under the canvas, with the four advisor panels (hidden) and
    // their labels, and the skip button (hidden).
    static TutorialManager* build(engine::GameObject& canvas);

private:
    TutorialConfig& activeConfig() const;
    int32_t& activeStageIndex() const;
    // Reports the failure of a stage action: "error in tutorial " + what + " " + id + " " + stage + ...
    void reportFailure(const char* what, int32_t id, int32_t stage, const std::exception& error) const;
    // False (and the failure reported) when the trigger threw.
    bool trigger(const std::function<bool()>& condition, const char* what, int32_t id, int32_t stage,
                 bool& failed) const;
    static void writeStages();

    engine::Event<const TouchReader::MyTouch&>::Subscription touchEnded;
};

template <class T>
T* TutorialManager::findEntity(Int2D center, int32_t radius, bool reverse,
                               const std::function<bool(const T&)>& filter) {
    if (!IG::S || !IG::S->mapView || !IG::S->mapManager) return nullptr;
    std::vector<Int2D> hexes = IG::S->mapView->getNeighbourRingsInMap(center, radius);
    if (reverse) std::reverse(hexes.begin(), hexes.end());
    for (Int2D hex : hexes) {
        const auto found = IG::S->mapManager->template getAllEntitiesAt<T>(hex);
        if (!found || found->empty()) continue;
        T* first = found->front();
        if (!filter || filter(*first)) return first;
    }
    return nullptr;
}
