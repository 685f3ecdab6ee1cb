#pragma once

#include <memory>

#include "map/replay/DiplomacySnapshot.h"
#include "menus/social/InGameSocial.h"

class BarracksBuilding;
class ButtonNavigator;
class QuestController;
class QuestMenu;
class TutorialManager;

// The registry of "InGameScene": S is the live instance while the in-game scene is loaded, null
// elsewhere, so shared code tests S to know whether that scene is loaded. In-game classes reach their
// peers only through S. The scene builder sets the references; one whose component is not built yet
// stays null. Each layer owns its part, a base of this one holding only its own and lower classes:
// the player-action controllers (InGameControllers, world), the map's views and streaming
// (InGameMap), the map's input and windows (InGameInteraction), the city menus (InGameCityMenus), the
// social and home menus (InGameSocial). Code of those layers reaches the registry through its own
// part's S, which is this registry while the scene lives; the guidance holds the rest.
class IG : public InGameSocial {
public:
    static inline IG* S = nullptr;

    TutorialManager* tutorialManager = nullptr;
    QuestController* questController = nullptr;
    BarracksBuilding* barracksBuilding = nullptr;
    QuestMenu* questMenu = nullptr;
    ButtonNavigator* buttonNavigator = nullptr;

    void awake() override;
    void onDestroy() override;

private:
    // Keeps the chunk worker's diplomacy snapshot current while the scene lives.
    std::unique_ptr<DiplomacySnapshot::Follower> diplomacyFollower;
};
