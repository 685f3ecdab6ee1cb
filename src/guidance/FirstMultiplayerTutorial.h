#pragma once

#include "guidance/TutorialManager.h"
#include "world/model/Player.h"

class MilitaryPlayerEntity;

// The stage scripts of the first multiplayer tutorial (tutorial 0): the map, the own city, a first
// order of the spearman on the pirate beside it, the first round, research, a ruin expedition, then
// in the city a farm, a barracks and a settler, ending at the quests. Main thread.
namespace FirstMultiplayerTutorial {

// Appends the 36 stages to the tutorial's config.
void addStages(TutorialManager::TutorialConfig& config);

// The first of my units (record order) that is a SPEARMAN, or null.
const Player::RealtimeUnit* firstSpearman();
// The pirate's military entity on the spearman's hex or next to it, or null.
MilitaryPlayerEntity* pirateBeside(const Player::RealtimeUnit& spearman);
// Stage 10's start: a marker over the spearman until it is selected, then over the pirate.
void attackHint();
// Stage 10's finish: the spearman's order reaches the pirate (a ranged attack on its hex or a move
// through it), or there is nothing to order.
bool attackOrderGiven();

}  // namespace FirstMultiplayerTutorial
