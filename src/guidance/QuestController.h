#pragma once

class PlayerEntity;

// The quests of the world being played. So far the least the map input needs: the notice that the
// player selected an entity on the map.
class QuestController {
public:
    // entity may be null.
    void onEntitySelected(PlayerEntity* /*entity*/) {}
};
