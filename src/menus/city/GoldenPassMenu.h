#pragma once

#include "world/rules/ConfigManager.h"

// The season-pass screen. So far only what the action controllers call: the pass points of a
// finished action and the mark that tells whether a reward can be claimed; no screen yet.
class GoldenPassMenu {
public:
    using GoldenPassActionType = ConfigManager::GoldenPassLootConfig::GoldenPassActionType;

    // Adds the action's configured points to my pass points, then updates the claimable mark. An
    // action without configured points adds nothing.
    static void pointQuestDone(GoldenPassActionType actionType);
    // With reached = my pass points / points per level: the mark shows when more free rewards lie
    // below reached than at or below my last claimed free level, or when the paid pass is active and
    // my last claimed paid level is below reached - 1. Without points per level nothing is reached.
    static void updateLootAvailableIndicator();
    // Builds the screen once per scene; there is no screen yet.
    static void rebuild() {}

    // Whether the claimable mark shows.
    static inline bool lootAvailableIndicatorShown = false;
};
