#include "scenes/InGameScene.h"

#include <algorithm>
#include <string>

#include "account/MyTcpClient.h"
#include "account/SystemNotificationManager.h"
#include "account/G.h"
#include "core/app/UiStorage.h"
#include "core/ui/BackKey.h"
#include "core/ui/OverlayMenu.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/Animator.h"
#include "engine/AudioSource.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Light.h"
#include "engine/Material.h"
#include "engine/MeshRenderer.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Layers.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Slider.h"
#include "interaction/CivSelectMenu.h"
#include "interaction/EventBar.h"
#include "interaction/LootMenu.h"
#include "interaction/MapViewCanvasController.h"
#include "interaction/MapViewInputController.h"
#include "interaction/MinimapMenu.h"
#include "interaction/RuinenMenu.h"
#include "interaction/SharedCanvasController.h"
#include "interaction/TurnInfoWindow.h"
#include "interaction/UnitUpgradePopup.h"
#include "map/objects/AssetPool.h"
#include "map/replay/GPUBufferManager.h"
#include "map/views/Aufblende.h"
#include "map/streaming/MapManager.h"
#include "map/views/BuildingModelController.h"
#include "map/views/CEO.h"
#include "map/views/CameraController.h"
#include "map/views/CityView.h"
#include "guidance/ButtonNavigator.h"
#include "guidance/IG.h"
#include "guidance/TutorialManager.h"
#include "guidance/QuestController.h"
#include "guidance/QuestMenu.h"
#include "map/views/InnerCityMenu.h"
#include "map/views/MapView.h"
#include "menus/city/BuildingScreens.h"
#include "menus/city/CityNameChangeMenu.h"
#include "menus/city/CraftingMenu.h"
#include "menus/city/CrownCraftingMenu.h"
#include "menus/city/FlagPackOpeningWindow.h"
#include "menus/city/GoldenPassMenu.h"
#include "menus/city/InvChest.h"
#include "menus/city/PremiumMenu.h"
#include "menus/city/ResearchFinishedPopUp.h"
#include "menus/city/ResearchMenu.h"
#include "menus/city/ShopMenu.h"
#include "menus/city/TownHallScript.h"
#include "menus/city/UnitTrainBuildingScript.h"
#include "menus/home/CasualWorldInfo.h"
#include "menus/home/CreditsMenu.h"
#include "menus/home/HomeMenu.h"
#include "menus/home/SettingsMenu.h"
#include "menus/social/ChatHudButton.h"
#include "menus/social/ChatMenu.h"
#include "menus/social/EventMessage.h"
#include "menus/social/InviteFriendsMenu.h"
#include "menus/social/ProfileMenu.h"
#include "menus/social/RankingMenu.h"
#include "menus/social/RateUsMenu.h"
#include "menus/social/VellmarkMenu.h"
#include "menus/social/VellmarksMenu.h"
#include "menus/social/WinningVellmarkInfoPopup.h"
#include "world/actions/BuildingController.h"
#include "world/actions/CraftingController.h"
#include "world/actions/FlagController.h"
#include "world/actions/GoldenPassController.h"
#include "world/actions/ResearchController.h"
#include "world/actions/TuppesController.h"
#include "world/actions/UnitTrainController.h"
#include "world/rules/ConfigManager.h"

using engine::GameObject;

namespace {

// The map camera looks down at this pitch from this height.

GameObject* uiObject(engine::Engine& e, const char* name, GameObject* parent) {
    GameObject* o = e.createObject(name, parent);
    o->addComponent<engine::RectTransform>();
    return o;
}

// An in-game menu on its own object, closed.
template <class Menu>
Menu* menu(engine::Engine& e, const char* name, GameObject* parent) {
    GameObject* o = uiObject(e, name, parent);
    auto* m = o->addComponent<Menu>();
    o->setActive(false);
    return m;
}

// The cover's closing animation: once "Close" is triggered, the cover's image fades out over
// COVER_FADE_SECONDS.
constexpr float COVER_FADE_SECONDS = 0.5f;
class CoverFade final : public engine::Component {
public:
    void update(float dt) override {
        if (!animator || !image || !animator->getTrigger("Close")) return;
        image->color.a = std::max(0.0f, image->color.a - dt / COVER_FADE_SECONDS);
    }

    engine::Animator* animator = nullptr;
    engine::Image* image = nullptr;
};

// The layer of the building models that a tap in the city view hits.
constexpr int CLICK_PLANE_LAYER = 8;
// Each building model shows this many parts, one more per level.
constexpr int MODEL_PARTS = 4;
// The city lies apart from the map; its models stand in a row, this far apart.
constexpr engine::Vector3 CITY_ORIGIN{0.0f, -2000.0f, 0.0f};
constexpr float MODEL_SPACING = 40.0f;
// The height of one storey of a building model: a stand-in box of 6 units, raised by half.
constexpr float PART_HEIGHT = 9.0f;

// The city view, hidden: ground, coast and inland variants, its lights, its camera rig, canvas and
// one model per building type, each with its screen under the full-screen menus.
CityView* buildCityView(engine::Engine& e, GameObject* fullscreen) {
    engine::Layers::define(CLICK_PLANE_LAYER, "ClickPlane");
    GameObject* root = e.createObject("CityView");
    root->setActive(false);
    root->transform().localPosition = CITY_ORIGIN;
    auto* city = root->addComponent<CityView>();

    city->groundMeshGrasMat = &e.materials().get("CityGroundGras");
    city->groundMeshSandMat = &e.materials().get("CityGroundSand");
    city->groundMeshRenderer = {e.createObject("Ground", root)->addComponent<engine::MeshRenderer>()};
    city->onlyCoast = e.createObject("OnlyCoast", root);
    city->onlyNonCoast = e.createObject("OnlyNonCoast", root);
    GameObject* lamp = e.createObject("CityLight", root);
    auto* light = lamp->addComponent<engine::Light>();
    light->type = engine::Light::Type::POINT;
    city->cityLights = {light};

    GameObject* rig = e.createObject("CityCameraRig", root);
    rig->transform().localPosition = {0.0f, 120.0f, -60.0f};
    city->cameraController = rig->addComponent<CameraController>();
    city->cameraController->minX = -MODEL_SPACING;
    city->cameraController->maxX = MODEL_SPACING * 11.0f;
    city->cameraController->minZ = -200.0f;
    city->cameraController->maxZ = 200.0f;
    GameObject* cam = e.createObject("cam", rig);
    cam->setTag(engine::Camera::MAIN_CAMERA_TAG);
    cam->transform().setLocalEulerAngles({60.0f, 0.0f, 0.0f});
    cam->addComponent<engine::Camera>();
    city->cameraController->cam = &cam->transform();

    city->canvas = uiObject(e, "CityCanvas", root);
    city->canvas->addComponent<engine::Canvas>();
    city->cityNameAtTheTop = SmartText::build(*city->canvas, "CityName", "");
    city->foodForNextVillagerText = SmartText::build(*city->canvas, "FoodForNextVillager", "");
    city->currentCityPopulationText = SmartText::build(*city->canvas, "Population", "");
    city->foodSlider = uiObject(e, "FoodSlider", city->canvas)->addComponent<engine::Slider>();
    city->openTownHallButton = SmartButton::build(*city->canvas, "OpenTownHall");
    city->openTownHallButton->bindEditorListener([] {
        if (IG::S && IG::S->townHallScript) IG::S->townHallScript->open(false);
    });
    city->leaveCityButton = SmartButton::build(*city->canvas, "LeaveCity");
    city->leaveCityButton->bindEditorListener([city] { city->switchBackToMapview(); });
    // Beside the city's name: rename it, and turn its resources into crowns.
    SmartButton* rename = SmartButton::build(*city->canvas, "RenameCity");
    rename->bindEditorListener([] {
        if (IG::S && IG::S->cityNameChangeMenu) IG::S->cityNameChangeMenu->open(true);
    });
    SmartButton* crowns = SmartButton::build(*city->canvas, "CraftCrowns");
    crowns->bindEditorListener([] {
        if (IG::S && IG::S->crownCraftingMenu) IG::S->crownCraftingMenu->open(true);
    });
    {
        // The city's name and growth at the top middle, under the HUD's bar and between its columns;
        // the town hall at the bottom middle, clear of the building models' row, the way back to the map
        // beside it.
        namespace at = UiBuild::anchor;
        namespace look = UiBuild::look;
        const float top = -look::MARGIN - look::BAR - 2.f * look::GAP;
        UiBuild::placeAll(*city->canvas,
                          {
                              {"CityName", at::TOP, {0.f, top}, {360.f, 40.f}},
                              {"RenameCity",
                               at::TOP,
                               {180.f + look::GAP + 22.f, top},
                               {look::SMALL_BUTTON, look::SMALL_BUTTON}},
                              {"CraftCrowns",
                               at::TOP,
                               {180.f + 2.f * look::GAP + 66.f, top},
                               {look::SMALL_BUTTON, look::SMALL_BUTTON}},
                              {"Population", at::TOP, {0.f, top - 44.f}, {320.f, 28.f}},
                              {"FoodForNextVillager", at::TOP, {0.f, top - 74.f}, {320.f, 24.f}},
                              {"FoodSlider", at::TOP, {0.f, top - 102.f}, {320.f, 10.f}},
                              {"OpenTownHall", at::BOTTOM, {146.f, look::MARGIN}, {220.f, 64.f}},
                              {"LeaveCity", at::BOTTOM, {-142.f - look::GAP, look::MARGIN}, {64.f, 64.f}},
                          });
        UiBuild::finishLook(*city->canvas);
        city->foodSlider->interactable = false;  // it shows the growth, a finger does not move it
        if (auto* l = city->cityNameAtTheTop->label()) {
            l->fontSize = look::BIG_FONT;
            l->alignment = engine::RichText::Alignment::CENTER;
        }
        for (SmartText* t : {city->currentCityPopulationText, city->foodForNextVillagerText})
            if (auto* l = t->label()) l->alignment = engine::RichText::Alignment::CENTER;
    }

    for (int32_t t = 0; t <= static_cast<int32_t>(BuildingType::WALL); ++t) {
        const auto type = static_cast<BuildingType>(t);
        const std::string name = enumName(type);
        InnerCityMenu* menu = BuildingScreens::build(*fullscreen, type);
        GameObject* model = e.createObject("Building-" + name, root);
        model->transform().localPosition = {MODEL_SPACING * static_cast<float>(t), 0.0f, 0.0f};
        model->setLayer(CLICK_PLANE_LAYER);
        model->addComponent<engine::BoxCollider>()->size = {20.0f, 10.0f, 20.0f};
        auto* controller = model->addComponent<BuildingModelController>();
        controller->menu = menu;
        // Each level adds a storey to the model.
        engine::Material& look = e.materials().get("materials/city/" + name);
        for (int k = 0; k < MODEL_PARTS; ++k) {
            GameObject* part = e.createObject("Part" + std::to_string(k), model);
            part->transform().localPosition = {0.0f, PART_HEIGHT * static_cast<float>(k), 0.0f};
            part->transform().localScale = {3.0f, 1.5f, 3.0f};
            part->addComponent<engine::MeshRenderer>()->sharedMaterial = &look;
            controller->partsPerLevel.push_back(part);
        }
        controller->bauarbeiter = e.createObject("Bauarbeiter", model);
        controller->bauarbeiter->addComponent<engine::AudioSource>();
        controller->clickIndicator = e.createObject("ClickIndicator", model);
        city->buildingLevelController.push_back(controller);
    }
    return city;
}

// The ids of the loaded world's configuration that the interface assets are indexed by.
UiStorage::WorldIds worldIdsOf(const ConfigManager::Tables& t) {
    UiStorage::WorldIds ids;
    const auto count = [](const auto& list) { return static_cast<int32_t>(list.size()); };
    ids.researches = count(t.researchConfigs);
    for (const auto& series : t.itemSeries) ids.itemLevels.push_back(count(series.level));
    ids.civilisations = count(t.civs);
    ids.flagTypes = count(t.playerFlagSeries);
    for (const auto& series : t.playerFlagSeries)
        ids.flagTiers = std::max(ids.flagTiers, count(series.levels));
    if (t.flagPacks) {
        ids.flagPacks = count(*t.flagPacks);
        for (const auto& pack : *t.flagPacks)
            ids.flagTiers = std::max(ids.flagTiers, count(pack.levelprobability));
    }
    return ids;
}

}  // namespace

namespace InGameScene {

IG* build(engine::Engine& e) {
    // The world's configuration is loaded: the interface assets get an entry for each of its ids
    // before any menu reads them.
    if (G::S && G::S->uiStorage) G::S->uiStorage->coverWorldIds(worldIdsOf(ConfigManager::tables()));
    // The registry first, so that everything after it finds IG::S when it wakes.
    GameObject* registry = e.createObject("IG");
    registry->setActive(false);
    IG* ig = registry->addComponent<IG>();
    // The HUD, on its own canvas, wakes with the registry.
    GameObject* hudCanvas = uiObject(e, "HUDCanvas", nullptr);
    hudCanvas->addComponent<engine::Canvas>();
    ig->sharedCanvasController = SharedCanvasController::build(*hudCanvas);
    ig->eventBar = EventBar::build(*hudCanvas);
    ResearchController::build(*registry, *ig);
    BuildingController::build(*registry, *ig);
    UnitTrainController::build(*registry, *ig);
    GoldenPassController::build(*registry, *ig);
    CraftingController::build(*registry, *ig);
    FlagController::build(*registry, *ig);
    TuppesController::build(*registry, *ig);
    registry->setActive(true);

    // The shader buffers and the pool of entity objects and decorations (with the parents of what it
    // makes) before the chunks that write into the one and take from the other.
    ig->gpuBufferManager = e.createObject("GPUBufferManager")->addComponent<GPUBufferManager>();
    GameObject* pool = e.createObject("AssetPool");
    ig->assetPool = pool->addComponent<AssetPool>();
    ig->assetPool->entityParent = e.createObject("Entities", pool);
    ig->assetPool->assetParent = e.createObject("MapAssets", pool);
    ig->mapManager = MapManager::build(e);

    GameObject* light = e.createObject("DirectionalLight");
    light->transform().setLocalEulerAngles({50.0f, -30.0f, 0.0f});
    auto* sun = light->addComponent<engine::Light>();

    // The map view and its camera rig; the view wakes once its rig and input are set. The rig's
    // camera is the main camera while the map is shown; the rig goes with the view, so that the city
    // view's camera takes over when the map is left.
    GameObject* view = e.createObject("MapView");
    view->setActive(false);
    CameraController* camera = CameraController::buildRig(e, "MapCameraRig", view);

    ig->mapViewInputController = MapViewInputController::build(nullptr);
    ig->mapView = view->addComponent<MapView>();
    ig->mapViewInputController->entityContext = ig->mapView;
    ig->ruinenMenu = RuinenMenu::build(*view);
    ig->mapView->cameraController = camera;
    ig->mapView->inputController = ig->mapViewInputController;
    ig->mapView->inputSuggestionParent = e.createObject("InputSuggestions", view);

    // The map canvas with the selected-unit panel, the replay controls and its pop-ups (on the menu
    // canvas); the spawn-choice panel is shown by the director.
    GameObject* canvas = uiObject(e, "MapCanvas", nullptr);
    canvas->addComponent<engine::Canvas>();
    // The menus that cover the whole map (the director hides the map while one is shown) lie over
    // the HUD; the menu canvas's pop-ups lie over them, since those menus open them too.
    GameObject* menus = uiObject(e, "MenuCanvas", nullptr);
    menus->addComponent<engine::Canvas>()->sortingOrder = 2;
    GameObject* fullscreen = uiObject(e, OverlayMenu::FULLSCREEN_CANVAS_NAME, nullptr);
    fullscreen->addComponent<engine::Canvas>()->sortingOrder = 1;
    ig->mapViewCanvasController = MapViewCanvasController::build(*canvas, *menus);
    ig->mapViewInputController->myUnitControlDisplay = ig->mapViewCanvasController;
    ig->mapViewCanvasController->unitInputController = ig->mapViewInputController;
    ig->pirateMenu = ig->mapViewCanvasController->pirateDiplomacyWindow;
    ig->unitUpgradePopup = UnitUpgradePopup::build(*menus);
    SharedCanvasController* hud = ig->sharedCanvasController;
    if (GameObject* spawnPanel = ig->mapViewCanvasController->chooseSpawnLocationParent) {
        hud->chooseSpawnLocationConfirmButton = SmartButton::build(*spawnPanel, "ConfirmSpawn");
        hud->chooseSpawnLocationConfirmButton->bindEditorListener([hud] { hud->onSpawnSelectClicked(); });
    }

    // The cover, up until the director lifts it at scene start.
    GameObject* coverCanvas = uiObject(e, "CoverCanvas", nullptr);
    coverCanvas->addComponent<engine::Canvas>();
    GameObject* cover = uiObject(e, "Aufblende", coverCanvas);
    cover->setActive(false);
    ig->aufblende = cover->addComponent<Aufblende>();
    ig->aufblende->image = cover->addComponent<engine::Image>();
    ig->aufblende->image->color = engine::Color::black;
    ig->aufblende->animator = cover->addComponent<engine::Animator>();
    ig->aufblende->animator->addParameter("Close", engine::Animator::ParameterType::TRIGGER);
    auto* fade = cover->addComponent<CoverFade>();
    fade->animator = ig->aufblende->animator;
    fade->image = ig->aufblende->image;

    ig->civSelectMenu = CivSelectMenu::build(*menus);
    ig->civSelectMenu->setUp();
    ig->minimapMenu = MinimapMenu::build(*menus);
    menu<TurnInfoWindow>(e, "TurnInfoWindow", menus);
    ig->vellmarksMenu = VellmarksMenu::build(*fullscreen);
    hud->vellmarksMenu = ig->vellmarksMenu;
    hud->vellmarkMenu = VellmarkMenu::build(*fullscreen);
    ig->researchMenu = ResearchMenu::build(*fullscreen);
    if (ig->eventBar) {
        ResearchFinishedPopUp* popUp = ResearchFinishedPopUp::build(*menus);
        ig->eventBar->showResearchFinishedPopUp = [popUp](int32_t id) {
            popUp->researchID = id;
            popUp->open(false);
        };
    }
    ig->premiumMenu = PremiumMenu::build(*fullscreen);
    if (hud->premiumMenuButton)
        hud->premiumMenuButton->bindEditorListener([ig] {
            if (ig->premiumMenu) ig->premiumMenu->open(false);
        });
    ig->chatMenu = ChatMenu::build(*fullscreen);
    ChatHudButton::build(*canvas, *ig->chatMenu);
    ig->eventMessage = EventMessage::build(*canvas);
    {
        namespace at = UiBuild::anchor;
        namespace look = UiBuild::look;
        // The chat beside the minimap in the bottom right corner; news at the top, under the HUD's bar.
        UiBuild::placeAll(
            *canvas,
            {
                {"ChatButton",
                 at::BOTTOM_RIGHT,
                 {-look::MARGIN - 64.f - look::GAP, look::MARGIN},
                 {64.f, 64.f}},
                {"ChatButton/UnreadIndicator", at::TOP_RIGHT, {0.f, 0.f}, {16.f, 16.f}},
                {"EventMessage", at::TOP, {0.f, -look::MARGIN - look::BAR - 2.f * look::GAP}, {480.f, 40.f}},
                {"EventMessage/Text", UiBuild::FILL, {0.f, 0.f}, {}},
            });
        UiBuild::finishLook(*canvas);
        if (GameObject* dot = canvas->find("ChatButton/UnreadIndicator"))
            if (auto* i = dot->getComponent<engine::Image>()) i->color = {0.95f, 0.2f, 0.15f, 1.f};
        if (auto* t = ig->eventMessage->gameObject().find("Text"))
            if (auto* l = t->getComponent<engine::RichText>())
                l->alignment = engine::RichText::Alignment::CENTER;
    }
    ig->shopMenu = ShopMenu::build(*menus);
    ig->goldenPassMenu = GoldenPassMenu::build(*fullscreen, canvas);
    ig->flagPackOpeningWindow = FlagPackOpeningWindow::build(*menus);
    ig->profileMenu = ProfileMenu::build(*fullscreen);
    ig->winningVellmarkInfoPopup = WinningVellmarkInfoPopup::build(*menus);
    ig->rankingMenu = RankingMenu::build(*fullscreen);
    if (hud->profileButton)
        hud->profileButton->bindEditorListener([] {
            if (IG::S && IG::S->profileMenu) IG::S->profileMenu->openMyself();
        });
    if (hud->rankingButton)
        hud->rankingButton->bindEditorListener([] {
            if (IG::S && IG::S->rankingMenu) IG::S->rankingMenu->open(false);
        });
    ig->craftingMenu = CraftingMenu::build(*fullscreen);
    ig->myTcpClient = e.createObject("MyTcpClient")->addComponent<MyTcpClient>();

    ig->townHallScript = TownHallScript::build(*fullscreen);
    ig->cityView = buildCityView(e, fullscreen);
    for (BuildingModelController* model : ig->cityView->buildingLevelController)
        if (auto* barracks = dynamic_cast<BarracksBuilding*>(model->menu)) ig->barracksBuilding = barracks;
    // The quests: the controller refreshes the HUD's quest queue, the HUD's quest button opens the screen.
    QuestController::build(*registry, *ig);
    ig->questMenu = QuestMenu::build(*fullscreen);
    hud->questMenu = ig->questMenu;
    ig->cityNameChangeMenu = CityNameChangeMenu::build(*menus);
    ig->crownCraftingMenu = CrownCraftingMenu::build(*fullscreen);
    ig->lootMenu = LootMenu::build(*menus);
    ig->homeMenu = HomeMenu::build(*fullscreen);
    ig->settingsMenu = SettingsMenu::build(*fullscreen);
    ig->creditsMenu = CreditsMenu::build(*fullscreen);
    ig->friendInviteMenu = InviteFriendsMenu::build(*menus);
    ig->rateUsMenu = RateUsMenu::build(*menus);
    ig->casualWorldInfoMenu = CasualWorldInfo::build(*menus);
    if (hud->allMenuButtons) {
        SmartButton* home = SmartButton::build(*hud->allMenuButtons, "HomeButton");
        SharedCanvasController::placeInMenuRow(*home);
        home->bindEditorListener([menu = ig->homeMenu] { menu->open(false); });
    }
    // Schedules the world's notifications when the app goes to the background, and for the home menu.
    ig->systemNotificationManager = SystemNotificationManager::build(*registry);

    {
        // The tutorials' advisor, their skip button and the button pointer, over every menu.
        GameObject* guide = uiObject(e, "TutorialCanvas", nullptr);
        guide->addComponent<engine::Canvas>()->sortingOrder = 3;
        ig->tutorialManager = TutorialManager::build(*guide);
        // The first tutorial hides these and shows them again stage by stage.
        for (StackedActivate* e : {hud->researchButtonStackedActivate, hud->questButtonStackedActivate})
            if (e) ig->tutorialManager->deactivateInFirstMultiplayerTutorial.push_back(e);
        ig->buttonNavigator = ButtonNavigator::build(*guide);
    }

    // Escape, the phone's back key, closes the top menu or pop-up.
    e.createObject("BackKey")->addComponent<BackKey>();

    GameObject* director = e.createObject("CEO");
    ig->ceo = director->addComponent<CEO>();
    ig->ceo->menuView = e.createObject("MenuView");
    ig->ceo->menuView->setActive(false);
    ig->ceo->directionalLights = {sun};
    ig->ceo->mapViewCanvas = canvas;
    view->setActive(true);
    return ig;
}

}  // namespace InGameScene
