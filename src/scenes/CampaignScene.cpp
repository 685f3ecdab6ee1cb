/*
 * Assembles the campaign's object tree in one pass and hands back the CS registry through which
 * the rest is reached. The registry and the view are created inactive, their pointers are filled
 * while the panels, menus and covers are built, and only then are they woken, the registry first.
 * Buttons and input call into the one CampaignView, while the view, the fight panel and the input
 * controller hold pointers to each other. Four canvases separate the level's panels, the
 * full-screen menus, the tutorial and the loading cover.
 */
#include "scenes/CampaignScene.h"

#include <algorithm>
#include <string>

#include "campaign/BeginFightWindow.h"
#include "campaign/CS.h"
#include "campaign/CampaignAufblende.h"
#include "campaign/CampaignFightUI.h"
#include "campaign/CampaignFinishedUI.h"
#include "campaign/CampaignMenu.h"
#include "campaign/CampaignTutorialManager.h"
#include "campaign/CampaignUnitPlaceUI.h"
#include "campaign/CampaignView.h"
#include "campaign/CampaignViewInputController.h"
#include "campaign/CoverFade.h"
#include "campaign/FlagPackCampaignOpeningWindow.h"
#include "core/ui/AnimatorShown.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/Animator.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Light.h"
#include "engine/Material.h"
#include "engine/MeshFilter.h"
#include "engine/MeshRenderer.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Layers.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "guidance/ButtonNavigator.h"
#include "interaction/MapViewCanvasController.h"
#include "map/objects/AssetPool.h"
#include "map/views/CameraController.h"

using engine::GameObject;

namespace {

// The layer of the ground a tap on the map hits.
constexpr int CLICK_PLANE_LAYER = 8;
// The campaign camera looks down at this pitch from this height.
// The ground collider covers the level's 2 x 2 chunks and a margin.
constexpr engine::Vector3 GROUND_CENTRE{240.f, 0.f, 208.f};
// Centred on GROUND_CENTRE, the box spans x from -80 to 560 (240 ± 320) and z from -72 to 488 (208
// ± 280). It is one unit thick, so its upper face lies at y = 0.5.
constexpr engine::Vector3 GROUND_SIZE{640.f, 1.f, 560.f};

// A null parent makes a root object, which is how the canvases are made. The RectTransform is
// added here, so callers add only what is special to the object.
GameObject* uiObject(engine::Engine& e, const std::string& name, GameObject* parent) {
    GameObject* o = e.createObject(name, parent);
    o->addComponent<engine::RectTransform>();
    return o;
}

// Registers each name as a trigger on a new animator. The names must match the ones that are later
// triggered, including their case: the panels use "show" and "unshow", the loading cover "Close".
engine::Animator* animatorWith(GameObject& o, std::initializer_list<const char*> triggers) {
    auto* animator = o.addComponent<engine::Animator>();
    for (const char* t : triggers) animator->addParameter(t, engine::Animator::ParameterType::TRIGGER);
    return animator;
}

}  // namespace

namespace CampaignScene {

// Call once per scene. The order matters: the registry exists first so that its fields can be
// filled along the way, each canvas is laid out after its children exist, and the activations come
// last.
CS* build(engine::Engine& e) {
    GameObject* registry = e.createObject("CS");
    // Held inactive while its fields are filled, so that CS and the tutorial manager wake at the
    // end with their pointers already set.
    registry->setActive(false);
    CS* cs = registry->addComponent<CS>();
    cs->tutorialManager = registry->addComponent<CampaignTutorialManager>();

    GameObject* pool = e.createObject("AssetPool");
    cs->assetPool = pool->addComponent<AssetPool>();

    GameObject* light = e.createObject("DirectionalLight");
    light->transform().setLocalEulerAngles({50.0f, -30.0f, 0.0f});
    light->addComponent<engine::Light>();

    // The camera rig stays active beside the view, so the level menu has a camera too.
    CameraController* camera = CameraController::buildRig(e, "CampaignCameraRig", nullptr);

    GameObject* viewObject = e.createObject("CampaignView");
    // Inactive for the same reason: the view gets its camera, parents, materials and panels before
    // it first wakes.
    viewObject->setActive(false);
    auto* view = viewObject->addComponent<CampaignView>();
    cs->campaignView = view;
    view->cameraController = camera;
    view->inputSuggestionParent = e.createObject("InputSuggestions", viewObject);
    view->mapAssetParent = e.createObject("MapAssets", viewObject);
    view->cityBorderParent = e.createObject("CityBorders", viewObject);
    view->playerEntityParent = e.createObject("PlayerEntities", viewObject);
    // The pool creates its objects under the view's own parents, so pooled decorations and
    // entities are hidden and shown together with the view.
    cs->assetPool->assetParent = view->mapAssetParent;
    cs->assetPool->entityParent = view->playerEntityParent;
    view->terrainMaterial = &e.materials().get("materials/campaign/terrain");
    view->waterMaterial = &e.materials().get("materials/campaign/water");
    view->noVisionFOWMaterial = &e.materials().get("materials/campaign/novision");
    view->mapAssetMaterial = &e.materials().get("materials/campaign/mapassets");
    // Each index gets a pair of holders, such as Terrain0 and Water0. The loop is bounded by
    // terrains alone but also writes waters[i], so waters must have at least as many slots.
    for (size_t i = 0; i < view->terrains.size(); ++i) {
        for (auto [holders, name, material] : {std::tuple{&view->terrains, "Terrain", view->terrainMaterial},
                                               std::tuple{&view->waters, "Water", view->waterMaterial}}) {
            GameObject* holder = e.createObject(std::string(name) + std::to_string(i), viewObject);
            holder->addComponent<engine::MeshFilter>();
            // The holders of one kind share a single material, so a change to it shows on all of
            // them. The mesh filters get no mesh here.
            holder->addComponent<engine::MeshRenderer>()->sharedMaterial = material;
            (*holders)[i] = holder;
        }
    }
    engine::Layers::define(CLICK_PLANE_LAYER, "ClickPlane");
    GameObject* ground = e.createObject("ClickPlane", viewObject);
    // The collider carries the layer on its own object, so a ray limited to that layer hits the
    // ground and not the terrain holders.
    ground->setLayer(CLICK_PLANE_LAYER);
    ground->transform().localPosition = GROUND_CENTRE;
    ground->addComponent<engine::BoxCollider>()->size = GROUND_SIZE;

    // The level's panels over the map.
    GameObject* canvas = uiObject(e, "CampaignCanvas", nullptr);
    canvas->addComponent<engine::Canvas>();
    GameObject* place = uiObject(e, "UnitPlacement", canvas);
    view->unitPlaceMode = CampaignUnitPlaceUI::build(*place);
    // The animator is attached after the panel is built, and must be set before anything shows or
    // hides the placement panel.
    view->unitPlaceMode->animator = animatorWith(*place, {"show", "unshow"});
    // Placed units go under the same parent as the pool's entities, so both disappear with the
    // view.
    view->unitPlaceMode->placedEntityParent = view->playerEntityParent;
    place->setActive(false);
    GameObject* fight = uiObject(e, "FightPanel", canvas);
    view->fightMode = CampaignFightUI::build(*fight);
    // As on the world's map: no unit panel before a selection, the preview only while it is open.
    for (const char* side : {"FightUI/Player", "FightUI/Enemy"})
        if (GameObject* s = fight->find(side)) MapViewCanvasController::layOutFightPreviewSide(*s);
    // Both the panel and the preview's animator are optional, hence the null checks.
    if (view->fightMode->selectedUnitUI) view->fightMode->selectedUnitUI->setActive(false);
    if (view->fightMode->fightUIAnimator)
        AnimatorShown::build(*view->fightMode->fightUIAnimator,
                             {UnitControlDisplay::OPEN_INSTANTLY, UnitControlDisplay::OPEN_SLOWLY});
    fight->setActive(false);
    // The map's touches, with the view while a level is shown.
    CampaignViewInputController* input = CampaignViewInputController::build(*viewObject, *view);
    // The link is needed in both directions: the input controller reaches the fight panel through
    // it, and the panel reaches the controller through the next line.
    input->myUnitControlDisplay = view->fightMode;
    view->fightMode->unitInputController = input;
    GameObject* banner = uiObject(e, "BeginFight", canvas);
    view->beginFightWindowAnimation = banner->addComponent<BeginFightWindow>();
    view->beginFightWindowAnimation->animator = animatorWith(*banner, {"show"});
    banner->setActive(false);
    GameObject* outcome = uiObject(e, "CampaignFinished", canvas);
    view->campaignFinishedUI = CampaignFinishedUI::build(*outcome);
    // Parented to the canvas and not to the placement or fight panel, so switching those panels on
    // and off leaves it in place.
    SmartButton* leave = SmartButton::build(*canvas, "LeaveCampaign");
    // The listener keeps a plain pointer to the view, as do the two mission info listeners below,
    // so the view has to outlive these buttons.
    leave->bindEditorListener([view] { view->leaveCampaignButtonPressed(); });
    view->infoWindowButton = SmartButton::build(*canvas, "MissionInfoButton");
    view->infoWindowButton->bindEditorListener([view] { view->showMissionInfo(); });
    GameObject* info = uiObject(e, "MissionInfo", canvas);
    view->infoWindow = animatorWith(*info, {"show", "unshow"});
    view->infoWindowTitle = SmartText::build(*info, "Title", "");
    view->infoWindowDescription = SmartText::build(*info, "Description", "");
    SmartButton::build(*info, "Close")->bindEditorListener([view] { view->unShowMissionInfo(); });
    {
        namespace at = UiBuild::anchor;
        namespace look = UiBuild::look;
        // Paths are relative to the canvas, so this must follow the creation of the panels it
        // names, and renaming one means changing its path here. Neighbours are offset by each
        // other's size: the info button starts at MARGIN + 64 + GAP, just right of the 64-wide
        // leave button. The fight preview is raised by the 64-high send button plus a gap, and its
        // two 226-wide sides leave 8 of its 460 units between them.
        UiBuild::placeAll(*canvas,
                          {
                              {"LeaveCampaign", at::TOP_LEFT, {look::MARGIN, -look::MARGIN}, {64.f, 64.f}},
                              {"MissionInfoButton",
                               at::TOP_LEFT,
                               {look::MARGIN + 64.f + look::GAP, -look::MARGIN},
                               {64.f, 64.f}},
                              {"MissionInfo", at::CENTER, {0.f, 0.f}, {520.f, 320.f}},
                              {"MissionInfo/Title", at::TOP, {0.f, -look::MARGIN}, {480.f, 40.f}},
                              {"MissionInfo/Description", at::CENTER, {0.f, 0.f}, {480.f, 180.f}},
                              {"MissionInfo/Close", at::BOTTOM, {0.f, look::MARGIN}, {160.f, 56.f}},
                              {"FightPanel", UiBuild::FILL, {0.f, 0.f}, {}},
                              {"FightPanel/SendRound", at::BOTTOM_RIGHT, {-look::MARGIN, look::MARGIN}, {220.f, 64.f}},
                              {"FightPanel/RoundCounter", at::TOP, {0.f, -look::MARGIN}, {320.f, 40.f}},
                              {"FightPanel/SelectedUnitUI",
                               at::BOTTOM_LEFT,
                               {look::MARGIN, look::MARGIN},
                               {420.f, 220.f}},
                              {"FightPanel/FightUI",
                               at::BOTTOM,
                               {0.f, look::MARGIN + 64.f + look::GAP},
                               {460.f, 176.f}},
                              {"FightPanel/FightUI/Player", at::LEFT, {0.f, 0.f}, {226.f, 176.f}},
                              {"FightPanel/FightUI/Enemy", at::RIGHT, {0.f, 0.f}, {226.f, 176.f}},
                              {"UnitPlacement", UiBuild::FILL, {0.f, 0.f}, {}},
                              {"UnitPlacement/PlacedUnits", at::LEFT, {look::MARGIN, 0.f}, {320.f, 360.f}},
                              {"UnitPlacement/PlacedUnitsText", at::TOP, {0.f, -look::MARGIN}, {320.f, 40.f}},
                              {"UnitPlacement/UnplaceAllUnits",
                               at::BOTTOM_RIGHT,
                               {-look::MARGIN - 220.f - look::GAP, look::MARGIN},
                               {220.f, 64.f}},
                              {"UnitPlacement/ConfirmUnitPlacement",
                               at::BOTTOM_RIGHT,
                               {-look::MARGIN, look::MARGIN},
                               {220.f, 64.f}},
                              {"BeginFight", at::CENTER, {0.f, 0.f}, {480.f, 120.f}},
                              {"CampaignFinished", UiBuild::FILL, {0.f, 0.f}, {}},
                          });
        UiBuild::finishLook(*canvas);
    }
    // The mission info window and its button start hidden, after the layout has been applied to
    // them.
    info->setActive(false);
    view->infoWindowButton->gameObject().setActive(false);

    // The level menu on the full-screen canvas; the cover over everything while a level loads.
    GameObject* fullscreen = uiObject(e, "CampaignFullScreenMenus", nullptr);
    // Higher orders are drawn on top: menus 1, tutorial 2, cover 3. The level's canvas keeps the
    // default order. A new canvas needs a value that fits this sequence.
    fullscreen->addComponent<engine::Canvas>()->sortingOrder = 1;
    cs->fullScreenMenuParent = fullscreen;
    cs->campaignMenu = CampaignMenu::build(*fullscreen);
    cs->flagPackOpeningWindow = FlagPackCampaignOpeningWindow::build(*fullscreen);
    {
        // The tutorial's five advisors and the button pointer, over the level menu, under the cover.
        GameObject* guide = uiObject(e, "CampaignTutorialCanvas", nullptr);
        guide->addComponent<engine::Canvas>()->sortingOrder = 2;
        GameObject* advisors = uiObject(e, "CampaignTutorial", guide);
        UiBuild::fill(*advisors);
        // The flag is true for the three left-hand panels and false for the two right-hand ones.
        cs->tutorialManager->advisor.buildPanels(*advisors, {{"LeftWoman", true},
                                                             {"RightWoman", false},
                                                             {"LeftMan", true},
                                                             {"RightMan", false},
                                                             {"LeftBarbarian", true}});
        cs->tutorialManager->advisor.indexVoiceLines();
        cs->buttonNavigator = ButtonNavigator::build(*guide);
    }
    GameObject* coverCanvas = uiObject(e, "CampaignCoverCanvas", nullptr);
    coverCanvas->addComponent<engine::Canvas>()->sortingOrder = 3;
    GameObject* cover = uiObject(e, "MapDownloadCover", coverCanvas);
    auto* coverImage = cover->addComponent<engine::Image>();
    coverImage->color = engine::Color::black;
    view->mapDownloadCover = animatorWith(*cover, {"Close"});
    auto* fade = cover->addComponent<CoverFade>();
    // The fade watches the same animator that the view holds as mapDownloadCover, so a "Close"
    // triggered through the view reaches the fade and its image.
    fade->animator = view->mapDownloadCover;
    fade->image = coverImage;
    UiBuild::placeAll(*coverCanvas, {{"MapDownloadCover", UiBuild::FILL, {0.f, 0.f}, {}}});
    // Starts hidden, so the cover has to be activated before its closing can be seen.
    cover->setActive(false);
    cs->campaignAufblende = CampaignAufblende::build(*coverCanvas);

    // The registry wakes before the view, so the view's first wake already finds a filled CS.
    registry->setActive(true);
    // The view is made (its fight manager and buffers) with the scene, and stays hidden until a level
    // starts.
    viewObject->setActive(true);
    viewObject->setActive(false);
    return cs;
}

}  // namespace CampaignScene
