#pragma once

#include <memory>

#include "map/replay/DiplomacySnapshot.h"
#include "world/actions/InGameControllers.h"

class Aufblende;
class AssetPool;
class BarracksBuilding;
class ButtonNavigator;
class CasualWorldInfo;
class CEO;
class ChatMenu;
class CityNameChangeMenu;
class CityView;
class CivSelectMenu;
class CraftingMenu;
class CreditsMenu;
class CrownCraftingMenu;
class EventBar;
class EventMessage;
class FlagPackOpeningWindow;
class GoldenPassMenu;
class GPUBufferManager;
class HomeMenu;
class InviteFriendsMenu;
class LootMenu;
class MapManager;
class MapView;
class MapViewCanvasController;
class MapViewInputController;
class MinimapMenu;
class MyTcpClient;
class PirateWindow;
class PremiumMenu;
class ProfileMenu;
class QuestController;
class QuestMenu;
class RankingMenu;
class RateUsMenu;
class ResearchMenu;
class RuinenMenu;
class SettingsMenu;
class SharedCanvasController;
class ShopMenu;
class SystemNotificationManager;
class TownHallScript;
class TutorialManager;
class UnitUpgradePopup;
class VellmarksMenu;
class WinningVellmarkInfoPopup;

// The registry of "InGameScene": S is the live instance while the in-game scene is loaded, null
// elsewhere, so shared code tests S to know whether that scene is loaded. In-game classes reach their
// peers only through S. The scene builder sets the references; one whose component is not built yet
// stays null. The player-action controllers (research, building, unit training, season pass,
// crafting, flags, explorers) are the world's part, in the base.
class IG : public InGameControllers {
public:
    static inline IG* S = nullptr;

    CEO* ceo = nullptr;
    MapView* mapView = nullptr;
    CityView* cityView = nullptr;
    ShopMenu* shopMenu = nullptr;
    AssetPool* assetPool = nullptr;
    MyTcpClient* myTcpClient = nullptr;
    ChatMenu* chatMenu = nullptr;
    SharedCanvasController* sharedCanvasController = nullptr;
    TutorialManager* tutorialManager = nullptr;
    MapManager* mapManager = nullptr;
    GPUBufferManager* gpuBufferManager = nullptr;
    SystemNotificationManager* systemNotificationManager = nullptr;
    Aufblende* aufblende = nullptr;
    MapViewInputController* mapViewInputController = nullptr;
    MapViewCanvasController* mapViewCanvasController = nullptr;
    EventBar* eventBar = nullptr;
    GoldenPassMenu* goldenPassMenu = nullptr;
    TownHallScript* townHallScript = nullptr;
    BarracksBuilding* barracksBuilding = nullptr;
    ResearchMenu* researchMenu = nullptr;
    QuestMenu* questMenu = nullptr;
    RuinenMenu* ruinenMenu = nullptr;
    CraftingMenu* craftingMenu = nullptr;
    PremiumMenu* premiumMenu = nullptr;
    ProfileMenu* profileMenu = nullptr;
    PirateWindow* pirateMenu = nullptr;
    MinimapMenu* minimapMenu = nullptr;
    LootMenu* lootMenu = nullptr;
    VellmarksMenu* vellmarksMenu = nullptr;
    WinningVellmarkInfoPopup* winningVellmarkInfoPopup = nullptr;
    CasualWorldInfo* casualWorldInfoMenu = nullptr;
    UnitUpgradePopup* unitUpgradePopup = nullptr;
    // researchController, buildingController, unitTrainController, goldenPassController,
    // craftingController, flagController, tuppesController: in the base.
    QuestController* questController = nullptr;
    CivSelectMenu* civSelectMenu = nullptr;
    ButtonNavigator* buttonNavigator = nullptr;
    InviteFriendsMenu* friendInviteMenu = nullptr;
    RateUsMenu* rateUsMenu = nullptr;
    FlagPackOpeningWindow* flagPackOpeningWindow = nullptr;
    EventMessage* eventMessage = nullptr;
    CityNameChangeMenu* cityNameChangeMenu = nullptr;
    CrownCraftingMenu* crownCraftingMenu = nullptr;
    HomeMenu* homeMenu = nullptr;
    SettingsMenu* settingsMenu = nullptr;
    CreditsMenu* creditsMenu = nullptr;
    RankingMenu* rankingMenu = nullptr;

    void awake() override;
    void onDestroy() override;

private:
    // Keeps the chunk worker's diplomacy snapshot current while the scene lives.
    std::unique_ptr<DiplomacySnapshot::Follower> diplomacyFollower;
};
