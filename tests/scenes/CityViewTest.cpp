#include "map/views/CityView.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <string>

#include "InGameFixture.h"
#include "core/storage/DiskUtils.h"
#include "core/storage/SettingsManager.h"
#include "core/ui/SmartText.h"
#include "core/ui/TouchReader.h"
#include "engine/Camera.h"
#include "engine/MeshRenderer.h"
#include "engine/physics/Layers.h"
#include "engine/physics/RaycastHit.h"
#include "engine/ui/RichText.h"
#include "map/views/BuildingModelController.h"
#include "map/views/InnerCityMenu.h"
#include "world/model/RealtimeCity.h"

namespace {

namespace fs = std::filesystem;

constexpr int64_t TOWN = 11;

// The in-game scene with my town of a FARM at level 3 and a LUMBERJACK at level 0 (its upgrade
// running, the FARM's queued behind it), on a desert hex, with world settings in folder.
struct Town : InGame {
    explicit Town(const fs::path& folder) : InGame(RemotePlayerState::SPAWNEDANDALIVE, 3'600'000) {
        eng.app().persistentDataPath = folder.string();
        DiskUtils::init();
        DiskUtils::initWorld(3, ME);
        SettingsManager::initWorldSettings(3, ME);
        RealtimeCity town;
        town.i = TOWN;
        town.p = {50, 50};
        town.name = "Aquincum";
        town.buildings.resize(11);
        town.buildings[0] = RealtimeCity::Building{BuildingType::FARM, 3, std::nullopt};
        town.buildings[1] = RealtimeCity::Building{BuildingType::LUMBERJACK, 0, std::nullopt};
        town.buildingInUpgrade = {{BuildingType::LUMBERJACK, 1, eng.nowMs() + 60'000},
                                  {BuildingType::FARM, 4, eng.nowMs() + 120'000}};
        me->realtimeCities.insert_or_assign(TOWN, town);
        IG::S->ceo->switchToCityView(town);
        eng.step(0.02f);
    }
    BuildingModelController& model(BuildingType type) const {
        return *IG::S->cityView->buildingLevelController.at(static_cast<size_t>(type));
    }
    static std::string shown(const BuildingModelController& m) {
        std::string out;
        for (const auto* part : m.partsPerLevel) out += part->activeSelf() ? '1' : '0';
        return out + (m.bauarbeiter->activeSelf() ? " builder" : "") +
               (m.clickIndicator->activeSelf() ? " marker" : "");
    }
    void tap(BuildingType type) {
        const engine::Camera* cam = engine::Camera::main();
        ASSERT_TRUE(cam);
        const engine::Vector3 at = cam->worldToScreenPoint(model(type).transform().position());
        // The tap lands on the model.
        engine::RaycastHit hit;
        ASSERT_TRUE(TouchReader::raycast({at.x, at.y}, hit, engine::Layers::getMask({"ClickPlane"})));
        ASSERT_EQ(hit.gameObject(), &model(type).gameObject());
        TouchReader::touchEnd.invoke(TouchReader::MyTouch(engine::TouchPhase::ENDED, 0, at.x, at.y, 0, 0),
                                     true);
    }
};

struct Folder {
    fs::path path = fs::temp_directory_path() / ("city-view-" + std::to_string(::getpid()));
    Folder() { fs::create_directories(path); }
    ~Folder() {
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
    IG::S->cityView->setSelectedCity(TOWN);
    EXPECT_EQ(IG::S->cityView->groundMeshRenderer.at(0)->sharedMaterial, IG::S->cityView->groundMeshGrasMat);
}

TEST(CityView, ATapOnABuiltBuildingOpensItsMenuOnceForGood) {
    Folder folder;
    {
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

}  // namespace
