/*
 * Drives the city view of the in-game scene with taps, clicks, key presses and stepped frames, and
 * checks what it then shows. Two fixtures extend InGame: Town holds a partly built city whose
 * settings go to a folder on disk, and Economy holds a city on the test world's rules for the food
 * readout. Both store the city in the player's record and then switch to its view, so a test edits
 * the stored record and waits for an update event or a readout. World state and config tables are
 * global, so fixtures must live one after another, never side by side.
 */
#include "map/views/CityView.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <string>

#include "InGameFixture.h"
#include "core/geometry/Utils.h"
#include "core/storage/DiskUtils.h"
#include "core/storage/SettingsManager.h"
#include "core/ui/BackKey.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "core/ui/TouchReader.h"
#include "engine/Camera.h"
#include "engine/MeshRenderer.h"
#include "engine/physics/Layers.h"
#include "engine/physics/RaycastHit.h"
#include "engine/ui/Button.h"
#include "engine/ui/LayoutCheck.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Slider.h"
#include "map/views/BuildingModelController.h"
#include "map/views/CEO.h"
#include "map/views/InnerCityMenu.h"
#include "menus/city/FakeWallMenu.h"
#include "menus/city/FarmBuilding.h"
#include "menus/city/StorageMenu.h"
#include "menus/city/TownHallScript.h"
#include "world/actions/BuildingController.h"
#include "world/actions/WorldRulesContext.h"
#include "world/model/RealtimeCity.h"
#include "world/rules/ConfigManager.h"
#include "world/rules/RulesTestSupport.h"

namespace {

namespace fs = std::filesystem;

// Key of the single city in the player's record; TOWN + 1 serves as the id of a city that is not
// on screen.
constexpr int64_t TOWN = 11;

// The in-game scene with my town of a FARM at level 3 and a LUMBERJACK at level 0 (its upgrade
// running, the FARM's queued behind it), on a desert hex, with the settings of that world in folder.
struct Town : InGame {
    // The base has already built the scene with world id 3 when this body runs. The id is replaced
    // here, and the same number goes to the disk and settings setup, all before the view opens,
    // because the markers it shows depend on that world's settings.
    explicit Town(const fs::path& folder, int32_t world = 3)
        : InGame(RemotePlayerState::SPAWNEDANDALIVE, 3'600'000) {
        eng.app().persistentDataPath = folder.string();
        GameStateLoader::currState->id = world;
        DiskUtils::init();
        DiskUtils::initWorld(world, ME);
        SettingsManager::initWorldSettings(world, ME);
        RealtimeCity town;
        town.i = TOWN;
        town.p = {50, 50};
        town.name = "Aquincum";
        // A building's slot is its BuildingType value. Slots left empty, such as STONEMASON's,
        // count as not built, and their model shows no part at all.
        town.buildings.resize(11);
        town.buildings[0] = RealtimeCity::Building{BuildingType::FARM, 3, std::nullopt};
        town.buildings[1] = RealtimeCity::Building{BuildingType::LUMBERJACK, 0, std::nullopt};
        // Just the first entry is under construction: the LUMBERJACK gets the builder, while the
        // FARM waiting behind it shows none.
        town.buildingInUpgrade = {{BuildingType::LUMBERJACK, 1, eng.nowMs() + 60'000},
                                  {BuildingType::FARM, 4, eng.nowMs() + 120'000}};
        // The record keeps its own copy. Tests that change a building must go through tryGet,
        // since changing this local after the insert would not reach the view.
        me->realtimeCities.insert_or_assign(TOWN, town);
        IG::S->ceo->switchToCityView(town);
        eng.step(0.02f);
    }
    // Relies on the controllers being ordered by BuildingType value, like the city's building
    // slots; at() throws for a type beyond the list.
    BuildingModelController& model(BuildingType type) const {
        return *IG::S->cityView->buildingLevelController.at(static_cast<size_t>(type));
    }
    // Sums up a model as text: one digit per entry of partsPerLevel, 1 if active, then the builder
    // and the marker if active. A level-3 building has parts 0 to 3 on and gives "1111"; level 1
    // gives "1100".
    static std::string shown(const BuildingModelController& m) {
        std::string out;
        for (const auto* part : m.partsPerLevel) out += part->activeSelf() ? '1' : '0';
        return out + (m.bauarbeiter->activeSelf() ? " builder" : "") +
               (m.clickIndicator->activeSelf() ? " marker" : "");
    }
    // Hands the end of a touch straight to the TouchReader listeners, with no engine input and no
    // earlier press. The position is in screen coordinates and z is ignored.
    void tapAt(engine::Vector3 at) {
        TouchReader::touchEnd.invoke(TouchReader::MyTouch(engine::TouchPhase::ENDED, 0, at.x, at.y, 0, 0),
                                     true);
    }
    // Projects the model's position to the screen and proves with a raycast on the ClickPlane
    // layer that this point hits the model itself before sending the tap. A failed ASSERT leaves
    // only this helper, so the calling test goes on without a tap.
    void tap(BuildingType type) {
        const engine::Camera* cam = engine::Camera::main();
        ASSERT_TRUE(cam);
        const engine::Vector3 at = cam->worldToScreenPoint(model(type).transform().position());
        // The tap lands on the model.
        engine::RaycastHit hit;
        ASSERT_TRUE(TouchReader::raycast({at.x, at.y}, hit, engine::Layers::getMask({"ClickPlane"})));
        ASSERT_EQ(hit.gameObject(), &model(type).gameObject());
        tapAt(at);
    }
};

// The in-game scene on the rules of the test world, with my town of 2 villagers (the next costs 500
// food) whose level-3 FARM makes 660 food an hour, 40 in store, shown in the city view.
struct Economy : InGame {
    // Taken by the member initializer, which runs before the constructor body loads the fixture
    // config, so it holds the tables as they were before this test.
    std::shared_ptr<const ConfigManager::Tables> saved = ConfigManager::snapshot();
    RealtimeCity* town = nullptr;

    Economy() : InGame(RemotePlayerState::SPAWNEDANDALIVE, 3'600'000) {
        rulestest::loadFixtureConfig();
        WorldRulesContext::install();
        PlayerResources& mine = me->playerResources;
        mine.last_update_realtime = Utils::Now();
        // The lists get one entry per resource. Stores and rates of the player start at zero, so
        // the food on show comes from the city alone.
        mine.global_resource_storage.assign(GLOBAL_RESOURCE_COUNT, 0.f);
        mine.global_resource_rates.assign(GLOBAL_RESOURCE_COUNT, 0.f);
        mine.global_resource_science_boni.assign(GLOBAL_RESOURCE_COUNT, 1.f);
        mine.global_resource_pass_boni.assign(GLOBAL_RESOURCE_COUNT, 1.f);
        mine.local_resource_science_boni.assign(LOCAL_RESOURCE_COUNT, 1.f);
        mine.local_resource_pass_boni.assign(LOCAL_RESOURCE_COUNT, 1.f);
        RealtimeCity city;
        city.i = TOWN;
        city.p = {50, 50};
        city.name = "Aquincum";
        city.pp = 2;
        city.buildings.resize(11);
        city.buildings[0] = RealtimeCity::Building{BuildingType::FARM, 3, std::nullopt};
        for (BuildingType t : {BuildingType::LUMBERJACK, BuildingType::STONEMASON, BuildingType::STORAGE})
            city.buildings[static_cast<size_t>(t)] = RealtimeCity::Building{t, 1, std::nullopt};
        // The first field is the time the stores were last brought up to date; production is
        // counted from there. Food is the third local resource, hence the 40 in the last place.
        city.cityResources = {Utils::Now(),
                              std::vector<float>(GLOBAL_RESOURCE_COUNT, 1.f),
                              std::vector<float>(GLOBAL_RESOURCE_COUNT, 0.f),
                              {0.f, 0.f, 40.f},
                              {1.f, 1.f, 1.f},
                              {0.f, 0.f, 0.f}};
        me->realtimeCities.insert_or_assign(TOWN, city);
        // Points at the stored city, not at the local above, so changes made through town are what
        // the next readout sees.
        town = me->realtimeCities.tryGet(TOWN);
        IG::S->ceo->switchToCityView(*town);
    }
    // Runs before the base destructor, while the scene still stands. Without the restore, later
    // tests in this process would run on the fixture's rules.
    ~Economy() {
        WorldRulesContext::uninstall();
        ConfigManager::editTables([&](ConfigManager::Tables& t) { t = *saved; });
    }
    // Food in store now, so that none grows before the next readout.
    void storeFood(float food) const { town->setLocalResourceStorages({0.f, 0.f, food}, Utils::Now()); }
    // The label as last refreshed, in the form stored/needed, such as "40/500". It can lag behind
    // the stored food by up to a second of frame time.
    static std::string food() { return IG::S->cityView->foodForNextVillagerText->label()->text; }
};

// A temporary directory that lasts for one test. The process id keeps test programs running in
// parallel apart, and removal at the end gives the next test in this process an empty one. Declare
// it before the fixture, so that it is destroyed after it.
struct Folder {
    fs::path path = fs::temp_directory_path() / ("city-view-" + std::to_string(::getpid()));
    Folder() { fs::create_directories(path); }
    ~Folder() {
        // With an error code remove_all reports failure instead of throwing, and an exception
        // leaving a destructor would end the program.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

TEST(CityView, ShowsEachBuildingByItsLevelAndTheRunningUpgrade) {
    Folder folder;
    Town t(folder.path);
    EXPECT_EQ(IG::S->ceo->getActiveViewType(), CEO::ViewType::CITY);
    EXPECT_EQ(Town::shown(t.model(BuildingType::FARM)), "1111 marker");
    EXPECT_EQ(Town::shown(t.model(BuildingType::LUMBERJACK)), "1000 builder");
    EXPECT_EQ(Town::shown(t.model(BuildingType::STONEMASON)), "0000");
    EXPECT_EQ(IG::S->cityView->cityNameAtTheTop->label()->text, "Aquincum");
    // The default tile of the hex is a desert: the sand ground; inland.
    EXPECT_EQ(IG::S->cityView->groundMeshRenderer.at(0)->sharedMaterial, IG::S->cityView->groundMeshSandMat);
    EXPECT_TRUE(IG::S->cityView->onlyNonCoast->activeSelf());
    EXPECT_FALSE(IG::S->cityView->onlyCoast->activeSelf());
    // Any other humidity gives the grass ground.
    HexTile grass = HexTile::getDefault({50, 50});
    grass.t = HexTerrain::LAND;
    grass.h = HexHumidity::GRAS;
    GameStateLoader::currState->tileStore.tiles.insert_or_assign({50, 50}, grass);
    // Selecting the same city again makes the view read the tile anew; storing the tile is not
    // relied on to change the ground.
    IG::S->cityView->setSelectedCity(TOWN);
    EXPECT_EQ(IG::S->cityView->groundMeshRenderer.at(0)->sharedMaterial, IG::S->cityView->groundMeshGrasMat);
}

TEST(CityView, ATapOnABuiltBuildingOpensItsMenuOnceForGood) {
    Folder folder;
    {
        // The inner scope ends this Town before the next is built. Its destructor resets the
        // global world state, which would pull the world from under a second fixture already
        // alive; just the folder carries over.
        Town t(folder.path);
        t.tap(BuildingType::LUMBERJACK);  // level 0: nothing opens
        EXPECT_FALSE(OverlayMenu::anyOpen(false));
        t.tap(BuildingType::FARM);
        EXPECT_TRUE(t.model(BuildingType::FARM).menu->isOpen());
        EXPECT_EQ(SettingsManager::readWorldDiskSetting("everClickedBuilding-FARM"), true);
        EXPECT_EQ(Town::shown(t.model(BuildingType::FARM)), "1111");
    }
    // After a restart the marker stays away.
    Town again(folder.path);
    EXPECT_EQ(Town::shown(again.model(BuildingType::FARM)), "1111");
    IG::S->ceo->switchToMapView();
    EXPECT_EQ(IG::S->ceo->getActiveViewType(), CEO::ViewType::MAP);
}

// The same folder serves worlds 3, 4 and 3 again: the tap in world 3 must not hide the marker in
// world 4, and the visit to world 4 must not bring it back in world 3.
TEST(CityView, MarkersAreRememberedPerWorld) {
    Folder folder;
    {
        Town t(folder.path, 3);
        t.tap(BuildingType::FARM);
        EXPECT_EQ(Town::shown(t.model(BuildingType::FARM)), "1111");
    }
    {
        Town other(folder.path, 4);
        EXPECT_EQ(Town::shown(other.model(BuildingType::FARM)), "1111 marker");
    }
    Town again(folder.path, 3);
    EXPECT_EQ(Town::shown(again.model(BuildingType::FARM)), "1111");
}

TEST(CityView, OnlyTheShownCitysUpgradesAndTapsOnABuildingChangeIt) {
    Folder folder;
    Town t(folder.path);
    // Lowering the level from 3 to 1 draws nothing by itself. The event for another city leaves
    // "1111", and the one for TOWN redraws the model as "1100".
    t.me->realtimeCities.tryGet(TOWN)->buildings[0]->level = 1;
    BuildingController::buildingUpdate.invoke(TOWN + 1);
    EXPECT_EQ(Town::shown(t.model(BuildingType::FARM)), "1111 marker");
    BuildingController::buildingUpdate.invoke(TOWN);
    EXPECT_EQ(Town::shown(t.model(BuildingType::FARM)), "1100 marker");
    // The screen's corner shows no building.
    t.tapAt({1, 1, 0});
    EXPECT_FALSE(OverlayMenu::anyOpen(false));
}

TEST(CityView, TheReadoutShowsTheFoodForTheNextVillagerOncePerSecondOfFrameTime) {
    Economy e;
    e.eng.step(0.25f);
    // The first frame shows it.
    EXPECT_EQ(Economy::food(), "40/500");
    // 40 of 500 is 0.08; the tolerance leaves room for the food made during the frame.
    EXPECT_NEAR(IG::S->cityView->foodSlider->value(), 0.08f, 1e-3f);
    EXPECT_EQ(IG::S->cityView->currentCityPopulationText->label()->text, "2");
    // Then every frame that completes a second: at 1, 2 and 3 s.
    std::vector<int> refreshed;
    // Four frames of 0.25 s make exactly one second, so refreshes fall on frames 4, 8 and 12. Each
    // frame stores a different amount, 120 at frame 2 up to 220 at frame 12, so a refresh always
    // changes the text and can be detected.
    for (int frame = 2; frame <= 12; ++frame) {
        e.storeFood(100.f + 10.f * static_cast<float>(frame));
        const std::string before = Economy::food();
        e.eng.step(0.25f);
        if (Economy::food() != before) refreshed.push_back(frame);
    }
    EXPECT_EQ(refreshed, (std::vector<int>{4, 8, 12}));
    EXPECT_EQ(Economy::food(), "220/500");
    // The food of the last hour counts.
    e.town->setLocalResourceStorages({0.f, 0.f, 40.f}, Utils::Now() - 3'600'000);
    // The stores are now dated one hour back, so 40 plus 660 made in that hour gives 700. A full
    // second of frame time is needed to trigger the readout.
    e.eng.step(1.0f);
    EXPECT_EQ(Economy::food(), "700/500");
}

TEST(CityView, APopulationThatCostsNothingMoreShowsAFullSlider) {
    Economy e;
    ConfigManager::editTables([](ConfigManager::Tables& t) { t.populationIncreaseThresholds.assign(8, 0); });
    // With nothing stored and nothing needed, a plain division would be 0 / 0, which is NaN in
    // floating point; the slider must read 1 instead.
    e.town->buildings[0]->level = 0;  // no food comes in: 0 of 0
    e.storeFood(0.f);
    e.eng.step(0.25f);
    EXPECT_EQ(Economy::food(), "0/0");
    EXPECT_EQ(IG::S->cityView->foodSlider->value(), 1.0f);
}

}  // namespace

TEST(CityView, TheTownHallButtonAndEachBuildingOpenTheirScreens) {
    Folder folder;
    Town t(folder.path);
    // The rules of the test world, for the screens' numbers.
    struct Rules {
        // Saved before the constructor body replaces the tables. As rules is declared after t, it
        // is destroyed first and puts the tables back while the scene still exists.
        std::shared_ptr<const ConfigManager::Tables> saved = ConfigManager::snapshot();
        Rules() {
            rulestest::loadFixtureConfig();
            WorldRulesContext::install();
        }
        ~Rules() {
            WorldRulesContext::uninstall();
            ConfigManager::editTables([&](ConfigManager::Tables& tables) { tables = *saved; });
        }
    } rules;
    ASSERT_TRUE(IG::S->townHallScript);
    IG::S->cityView->openTownHallButton->button()->click();
    t.eng.step(0.02f);
    EXPECT_TRUE(IG::S->townHallScript->isOpen());
    // The town hall covers the city; closed, the city takes taps again.
    IG::S->townHallScript->close();
    t.eng.step(0.02f);
    // A production building opens its production screen, showing the town's level.
    t.tap(BuildingType::FARM);
    t.eng.step(0.02f);
    // The model knows its screen only as an OverlayMenu, so the cast also proves that the FARM was
    // wired to the production screen.
    auto* farm = dynamic_cast<FarmBuilding*>(t.model(BuildingType::FARM).menu);
    ASSERT_TRUE(farm);
    EXPECT_TRUE(farm->isOpen());
    EXPECT_EQ(farm->buildingLevel->label()->text, "Lvl. 3");
    // Just the class of the screen is checked for these two; the town has neither building and no
    // tap is sent.
    EXPECT_TRUE(dynamic_cast<FakeWallMenu*>(t.model(BuildingType::WALL).menu));
    EXPECT_TRUE(dynamic_cast<StorageMenu*>(t.model(BuildingType::STORAGE).menu));
}

namespace {

// The back key (Escape) over a building screen of the city view: the screen closes through its
// close button, the city stays shown and the map stays away; a second press finds nothing to close.
TEST(CityView, TheBackKeyClosesABuildingScreenAndStaysInTheCity) {
    Folder folder;
    Town t(folder.path);
    // Key down and key up each get a frame of their own, so the second call is seen as a new press
    // and not as a key still held.
    const auto press = [&t] {
        t.eng.input().key(BackKey::KEY, true);
        t.eng.step(0.02f);
        t.eng.input().key(BackKey::KEY, false);
        t.eng.step(0.02f);
    };
    t.tap(BuildingType::FARM);
    t.eng.step(0.02f);
    OverlayMenu* farm = t.model(BuildingType::FARM).menu;
    ASSERT_TRUE(farm->isOpen());
    int closeTaps = 0;
    auto* close = BackKey::closeButtonIn(farm->gameObject());
    ASSERT_TRUE(close);
    // An added listener counts clicks, which tells closing through the button apart from a direct
    // close of the screen.
    close->getComponent<SmartButton>()->addOnClickListener([&closeTaps] { ++closeTaps; });

    press();
    EXPECT_FALSE(farm->isOpen());
    EXPECT_EQ(closeTaps, 1);
    EXPECT_TRUE(IG::S->cityView->gameObject().activeInHierarchy());
    EXPECT_FALSE(IG::S->mapView->gameObject().activeInHierarchy());
    press();
    EXPECT_TRUE(IG::S->cityView->gameObject().activeInHierarchy());
    EXPECT_TRUE(OverlayMenu::openMenus().empty());
}

// The leave button of the city canvas takes the player back to the map; at each checked size it is on
// screen, big enough and clear of the city's other controls.
TEST(CityView, TheLeaveButtonReturnsToTheMap) {
    Folder folder;
    Town t(folder.path);
    SmartButton* leave = IG::S->cityView->leaveCityButton;
    ASSERT_TRUE(leave);
    ASSERT_TRUE(leave->gameObject().activeInHierarchy());
    for (auto [w, h] : {std::pair{1280, 720}, std::pair{1600, 900}, std::pair{2400, 1080}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        std::vector<engine::LayoutCheck::Finding> mine;
        // A finding about two elements may name the button on either side, so both paths are
        // searched; findings between other elements are ignored here.
        for (auto& f : engine::LayoutCheck::run(t.eng, w, h))
            if (f.path.find("LeaveCity") != std::string::npos ||
                f.otherPath.find("LeaveCity") != std::string::npos)
                mine.push_back(f);
        EXPECT_TRUE(mine.empty()) << engine::LayoutCheck::describe(mine);
    }
    leave->button()->click();
    t.eng.step(0.02f);
    EXPECT_EQ(IG::S->ceo->getActiveViewType(), CEO::ViewType::MAP);
    EXPECT_FALSE(IG::S->cityView->gameObject().activeInHierarchy());
    EXPECT_TRUE(IG::S->mapView->gameObject().activeInHierarchy());
}

}  // namespace
