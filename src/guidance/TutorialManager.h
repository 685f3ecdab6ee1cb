#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "core/types/WorldEnums.h"

// The tutorials of the world being played. So far the least the world-state loader needs: the stage
// each tutorial has reached in this world, kept in the world remote settings, and whether a tutorial
// is finished, and the gates a running tutorial puts on building, research and training. The
// tutorials themselves fill in their stage counts and their gates. Main thread.
class TutorialManager {
public:
    static constexpr int32_t TUTORIAL_COUNT = 7;  // tutorial ids 0 to 6
    // The stage index of a tutorial that is done (finished or skipped).
    static constexpr int32_t DONE_STAGE = 10'000;

    // Loads the stage index of every tutorial from the world remote setting "v1-tutorialStages" (0 for
    // a tutorial it does not hold; entries that are not whole numbers count as 0). When the older key
    // "tutorialStages" exists, every tutorial is marked done and the stages are written back under
    // "v1-tutorialStages". The world remote settings must be loaded first.
    static void init();
    // Whether the tutorial's stage index is at or past its number of stages. False for an id outside
    // 0 to 6.
    static bool tutorialFinished(int32_t tutorialId);
    // What the running tutorial lets the player do. Until the tutorials set their own (tests do),
    // none runs and everything is allowed; a gate without a set allows everything of its kind.
    struct Gates {
        bool running = false;
        std::optional<std::set<BuildingType>> buildings;
        std::optional<std::set<int32_t>> researches;
        std::optional<std::set<PlayerEntityType>> units;
    };
    static Gates gates;

    // Whether a tutorial is running now.
    static bool inAnyTutorial() { return gates.running; }
    static bool isBuildingAllowed(BuildingType type);
    static bool isResearchAllowed(int32_t researchId);
    static bool isUnitTrainAllowed(PlayerEntityType type);
    // The warning toast "finish_tutorial_first".
    static void showTutorialBlockedFeatureWarning();

    // Set once a move was planned onto a hex shared with my own or an ally's unit of the same kind; a
    // tutorial trigger reads it.
    static inline bool conflictingMovePlanned = false;
    // Set once the loot window showed an explorer's chests, or a looted pirate base's; tutorial
    // triggers read them.
    static inline bool ruineLootWindowOpened = false;
    static inline bool pirateLootWindowOpened = false;

    // Stage index by tutorial id, as loaded by init.
    static inline std::vector<int32_t> tutorialStages = std::vector<int32_t>(TUTORIAL_COUNT, 0);
    // Number of stages of each tutorial. Until the tutorials set their own, a tutorial counts as
    // finished only once it is marked done.
    static inline std::array<int32_t, TUTORIAL_COUNT> stageCounts = {
        DONE_STAGE, DONE_STAGE, DONE_STAGE, DONE_STAGE, DONE_STAGE, DONE_STAGE, DONE_STAGE};
};
