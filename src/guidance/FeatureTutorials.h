#pragma once

#include "guidance/TutorialManager.h"

// The stage scripts of the six short tutorials that start when the player first meets a feature:
// the forge inventory (1), an explorer's loot (2), a pirate base's loot (3), the flag page (4), the
// replay of past ticks (5) and stacked units (6). Main thread.
namespace FeatureTutorials {

// Appends the stages of tutorial id (1 to 6) to its config.
void addStages(int32_t id, TutorialManager::TutorialConfig& config);

}  // namespace FeatureTutorials
