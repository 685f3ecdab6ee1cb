/*
 * Drives the unit input controller with simulated touches and checks what ends up selected, shown,
 * planned or opened. Touches are given as screen positions, so the camera has to look at the hexes
 * in use, and the loops whose taps can move it put it back. Tests with a table of cases run them
 * on one fixture and call clearMap() between them. That empties the selection, the entities, the
 * ruins and the confirmed orders, but leaves the config tables, the open panels and the camera as
 * they are.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "core/storage/DiskUtils.h"
#include "interaction/MapInputFixture.h"
#include "map/replay/ActivityRound.h"
#include "map/replay/ChunkActivityLoader.h"
#include "map/streaming/MapManager.h"
#include "map/streaming/TerrainChunk.h"
#include "map/streaming/TerrainChunkCapsule.h"
#include "platform/TempFolder.h"
#include "world/model/Ruine.h"

namespace {

using Mode = UnitInputController::ControlMode;

class MapTouchSelectionTest : public MapInputFixture {
protected:
    // Gives -1 when nothing is selected, so a check can compare one number without a null test.
    int64_t selectedId() const {
        const PlayerEntity* e = input->getSelectedEntity();
        return e ? e->i : -1;
    }
    // The range of every unit of the type, and whether it shoots at range.
    static void setRange(PlayerEntityType type, bool ranged, int32_t range) {
        // The edit goes into the config series of the type and covers all its levels, so the level
        // of a placed unit does not matter. It outlasts clearMap(), which is why a test can set
        // the ranges once ahead of its cases.
        ConfigManager::editTables([&](ConfigManager::Tables& t) {
            auto& series = t.unitConfigs.at(static_cast<size_t>(type));
            series.israngeattack = ranged;
            for (auto& level : series.levels) level.attackrange = range;
        });
    }
    // The selection and the maps are emptied before owned, so that none of them still points at an
    // entity when owned lets go of it.
    void clearMap() {
        input->resetAllSelections();
        input->players.clear();
        input->ruins.clear();
        input->confirmed.clear();
        owned.clear();
    }
};

TEST_F(MapTouchSelectionTest, TapsWalkThroughTheStackShowingOneUnitModelAtATime) {
    const Int2D hex{12, 7};
    City& city = place<City>(hex, CAPITAL, MY_ID, PlayerEntityType::CITY);
    // Two claimed fields, which is where the two markers expected further down come from.
    city.cF = {{12, 7}, {13, 7}};
    MilitaryUnit& first = place<MilitaryUnit>(hex, 1001, MY_ID, PlayerEntityType::SPEARMAN);
    MilitaryUnit& second = place<MilitaryUnit>(hex, 1002, MY_ID, PlayerEntityType::SPEARMAN);
    engine::GameObject* cityModel = giveModel(city, "city");
    engine::GameObject* model1 = giveModel(first, "unit1");
    engine::GameObject* model2 = giveModel(second, "unit2");
    struct Step {
        int64_t selected;
        bool firstShown;
    };
    // The units come before the city although the city was placed first, and the fourth tap starts
    // the round again. The second unit's model shows only while 1002 is selected; with the city
    // selected, the first unit is the one on view.
    const Step steps[] = {{1001, true}, {1002, false}, {CAPITAL, true}, {1001, true}};
    for (size_t k = 0; k < std::size(steps); ++k) {
        SCOPED_TRACE(k);
        tap(hex);
        EXPECT_EQ(selectedId(), steps[k].selected);
        EXPECT_EQ(input->controlMode, Mode::ENTITY_SELECTED);
        EXPECT_EQ(model1->activeSelf(), steps[k].firstShown);
        // Together with the line above, this demands that exactly one of the two unit models is
        // active after each tap.
        EXPECT_EQ(model2->activeSelf(), !steps[k].firstShown);
        EXPECT_TRUE(cityModel->activeSelf());
    }
    // The city shows its claimed fields while it is selected, and the circle never sits under it.
    tap(hex);
    // The loop ended on 1001, so the tap above goes to 1002 and this one to the city.
    tap(hex);
    EXPECT_EQ(selectedId(), CAPITAL);
    EXPECT_EQ(input->claimedTileMarkers.size(), 2u);
    EXPECT_FALSE(input->unitCircleDecal->activeSelf());

    // Cleared: the default look, the first unit shown.
    tap({14, 8});
    EXPECT_EQ(input->controlMode, Mode::NO_ENTITY_SELECTED);
    EXPECT_TRUE(input->claimedTileMarkers.empty());
    EXPECT_TRUE(model1->activeSelf());
    EXPECT_FALSE(model2->activeSelf());

    // A city alone: selected, and no unit to show or hide.
    City& town = place<City>({11, 9}, 777, MY_ID, PlayerEntityType::CITY);
    engine::GameObject* townModel = giveModel(town, "town");
    tap({11, 9});
    // With a single entity in the stack, the second tap comes round to the same city.
    tap({11, 9});
    EXPECT_EQ(selectedId(), 777);
    tap({14, 8});
    EXPECT_TRUE(townModel->activeSelf());
    EXPECT_EQ(input->controlMode, Mode::NO_ENTITY_SELECTED);
}

TEST_F(MapTouchSelectionTest, TheEdgeCasesOfATap) {
    const Int2D here{12, 8}, there{13, 8};
    Ruine ruine;
    ruine.p = there;
    // The two hexes are direct neighbours, so a range of 2 reaches the enemy. The archer and
    // spearman cases then differ in whether the selected unit can shoot.
    setRange(PlayerEntityType::ARCHER, true, 2);
    setRange(PlayerEntityType::SPEARMAN, false, 0);
    struct Case {
        const char* name;
        std::function<void()> act;
        std::function<void()> check;
    };
    // Each entry splits into act and check, and the loop below runs both after a reset. An ASSERT
    // inside a check returns from that lambda alone, so the remaining cases still run.
    const Case cases[] = {
        {"a tap on an empty hex clears the selection",
         [&] {
             place<MilitaryUnit>(here, 1, MY_ID, PlayerEntityType::SPEARMAN);
             tap(here);
             tap(there);
         },
         [&] {
             EXPECT_EQ(selectedId(), -1);
             EXPECT_EQ(input->controlMode, Mode::NO_ENTITY_SELECTED);
         }},
        {"a tap on a ruin with a unit selected opens the ruin panel",
         [&] {
             place<MilitaryUnit>(here, 1, MY_ID, PlayerEntityType::SPEARMAN);
             // The map holds a plain pointer, so the ruin is declared outside the table and
             // outlives the case; clearMap() drops the pointer again.
             input->ruins[there] = {&ruine};
             tap(here);
             tap(there);
         },
         [&] {
             EXPECT_EQ(selectedId(), -1);
             EXPECT_TRUE(ig->ruinenMenu->isOpen());
             EXPECT_EQ(ig->ruinenMenu->selectedRuine->p, there);
             EXPECT_TRUE(camera->isInSmoothTransition);
             EXPECT_EQ(heard(&SoundStorage::ruineClicked), 1);
         }},
        {"my ranged unit selected: a tap on an enemy plans the attack, my unit stays selected",
         [&] {
             place<MilitaryUnit>(here, 1, MY_ID, PlayerEntityType::ARCHER);
             place<MilitaryUnit>(there, 2, ENEMY_ID, PlayerEntityType::SPEARMAN);
             tap(here);
             tap(there);
         },
         [&] {
             EXPECT_EQ(selectedId(), 1);
             // The size is asserted before the element is read, since indexing an empty list would
             // be undefined.
             ASSERT_EQ(input->confirmed.size(), 1u);
             EXPECT_EQ(input->confirmed[0].commandType, UnitCommand::CommandType::RANGEATTACK);
             EXPECT_EQ(input->confirmed[0].destination, there);
         }},
        {"my melee unit selected: a tap on an enemy selects the enemy",
         [&] {
             place<MilitaryUnit>(here, 1, MY_ID, PlayerEntityType::SPEARMAN);
             place<MilitaryUnit>(there, 2, ENEMY_ID, PlayerEntityType::SPEARMAN);
             tap(here);
             tap(there);
         },
         [&] {
             EXPECT_EQ(selectedId(), 2);
             EXPECT_TRUE(input->confirmed.empty());
             EXPECT_TRUE(input->enemyUnitCircleDecal->activeSelf());
             EXPECT_FALSE(input->unitCircleDecal->activeSelf());
         }},
        {"a tap on the hex of my unit on a ship selects the hex's stack anew, the ship first",
         [&] {
             TransportUnit& ship = place<TransportUnit>(here, 5, MY_ID, PlayerEntityType::SPEARMAN);
             auto cargo = std::make_shared<MilitaryUnit>();
             cargo->p = here;
             cargo->i = 6;
             cargo->o = MY_ID;
             cargo->b = true;
             ship.a.push_back(cargo);
             // The cargo is selected directly and not by a tap. The following tap must then give
             // the ship, 5, and not stay on the cargo, 6. The ship shares ownership of the cargo,
             // so the raw pointer stays valid after this lambda returns.
             input->selectEntities({cargo.get()}, 0);
             tap(here);
         },
         [&] { EXPECT_EQ(selectedId(), 5); }},
        {"outside play mode, a finger on my unit warns and plans nothing",
         [&] {
             place<MilitaryUnit>(here, 1, MY_ID, PlayerEntityType::SPEARMAN);
             tap(here);
             // The unit is selected while still in play mode; tick 0 then puts the map in the past
             // for the drag alone. Tick 4 brings play mode back, or the check and later cases
             // would run in a replay.
             MapView::currentTick = 0;
             drag({here, there});
             MapView::currentTick = 4;
         },
         [&] {
             EXPECT_EQ(warningText(), "onlyinplaymode");
             EXPECT_EQ(selectedId(), 1);
             EXPECT_TRUE(input->confirmed.empty());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearMap();
        // The check on the ruin sound counts plays, so sounds from earlier cases must not be in
        // the log.
        engine::AudioLog::clear();
        c.act();
        c.check();
        // The ruin case leaves the camera in a smooth transition. Jumping back at once gives the
        // next case's taps the same view to start from.
        camera->focusOn(Utils::coordToVec({12, 8}, 0.0f), CameraController::TransitionMode::INSTANT, 0.0f);
    }
}

// The ruin is never entered in input->ruins. It exists only in the activity of its chunk, so a tap
// that opens the panel proves that the selection looks there too.
TEST_F(MapTouchSelectionTest, ARuinInItsChunksActivityIsTappedThroughTheStackSelection) {
    const Int2D ruinHex{13, 8}, unitHex{12, 8};
    // The chunk's files would go here.
    const platform::testfiles::TempFolder home;
    eng->app().persistentDataPath = home.path().string();
    DiskUtils::init();
    // The world map's chunk of the ruin, its shown round loaded with the ruin standing at every tick;
    // the streaming itself stays off.
    MapManager* manager = MapManager::build(*eng);
    manager->setEnabled(false);
    ig->mapManager = manager;
    const Int2D chunk = MapManager::oddrToChunkCoord(ruinHex);
    manager->createChunk(chunk, true);
    TerrainChunkCapsule* capsule = manager->generatedChunk(chunk);
    ASSERT_TRUE(capsule && capsule->chunk);
    // With the manager disabled, the flags and the loader are set by hand before the round is
    // added.
    capsule->containsAnyOwnTiles = true;
    capsule->fullyInitialized = true;
    capsule->chunk->activityLoader = std::make_unique<ChunkActivityLoader>(
        capsule->chunk, chunk, ChunkActivityLoader::loadedWorldFolder(), ChunkActivityLoader::loadedRounds(),
        ChunkActivityLoader::registryOutside(capsule));
    // Three lists running in step, with one entry per tick of the current round.
    nlohmann::json wedge = {{"entityticks", nlohmann::json::array()},
                            {"actionticks", nlohmann::json::array()},
                            {"claimedbyticks", nlohmann::json::array()}};
    for (int32_t t = 0; t < MapView::getTickCountOfCurrentRound(); ++t) {
        // The extra outer braces make each tick a list, here with the ruin as its one entity. The
        // ticks without actions or claims still need their empty lists to keep the three in step.
        wedge["entityticks"].push_back({{{"$type", "R"}, {"i", 4242}, {"p", ruinHex.toText()}}});
        wedge["actionticks"].push_back(nlohmann::json::array());
        wedge["claimedbyticks"].push_back(nlohmann::json::array());
    }
    // Filed under the round on view, because a tap looks at what is shown at that moment.
    capsule->chunk->activityLoader->addActivityToRAM(
        MapView::currentRoundIndex,
        std::make_unique<ActivityRound>(
            ActivityRound::ActivityRoundWedge::fromJson(wedge, {}).toActivityRound(chunk)));

    struct Case {
        const char* name;
        bool unitSelected;
    };
    for (const Case c : {Case{"nothing selected", false}, Case{"a unit of mine selected", true}}) {
        SCOPED_TRACE(c.name);
        clearMap();
        // clearMap() does not close the panel. Left open from the first run, it would satisfy the
        // check of the second.
        ig->ruinenMenu->close();
        if (c.unitSelected) {
            place<MilitaryUnit>(unitHex, 1, MY_ID, PlayerEntityType::SPEARMAN);
            tap(unitHex);
            ASSERT_EQ(selectedId(), 1);
        }
        tap(ruinHex);
        // Holds in both runs: with a unit selected beforehand, the tap on the ruin takes that
        // selection away.
        EXPECT_EQ(selectedId(), -1);
        ASSERT_TRUE(ig->ruinenMenu->isOpen());
        EXPECT_EQ(ig->ruinenMenu->selectedRuine->i, 4242);
        camera->focusOn(Utils::coordToVec({12, 8}, 0.0f), CameraController::TransitionMode::INSTANT, 0.0f);
    }
}

TEST_F(MapTouchSelectionTest, DragsPlanPathsASecondFingerEndsThemAndSpreadingZoomsIn) {
    const Int2D here{12, 8};
    place<MilitaryUnit>(here, 1, MY_ID, PlayerEntityType::SPEARMAN);
    tap(here);
    const engine::Vector3 rigBefore = camera->transform().localPosition;
    // The drag starts on the unit's own hex, which is not part of the order: three hexes touched
    // give the two steps {13, 8} and {14, 8}.
    drag({here, {13, 8}, {14, 8}});
    ASSERT_EQ(input->confirmed.size(), 1u);
    EXPECT_EQ(input->confirmed[0].commandType, UnitCommand::CommandType::MOVE);
    EXPECT_EQ(input->confirmed[0].moveTo, (std::vector<Int2D>{{13, 8}, {14, 8}}));
    EXPECT_EQ(input->controlMode, Mode::ENTITY_SELECTED);
    EXPECT_EQ(camera->transform().localPosition, rigBefore);  // planning does not pan

    // A second finger while planning.
    eng->input().touchDown(0, screenOf(here));
    eng->step(DT);
    EXPECT_EQ(input->controlMode, Mode::PLANNING_MOVE);
    // The first finger is still down and planning. The second one drops the planned path without
    // confirming it, and the unit stays selected.
    eng->input().touchDown(1, {100.0f, 100.0f});
    eng->step(DT);
    EXPECT_EQ(input->controlMode, Mode::ENTITY_SELECTED);
    EXPECT_TRUE(input->plannedPath.empty());

    // Both fingers move apart.
    eng->input().touchMove(0, {700.0f, 540.0f});
    eng->input().touchMove(1, {1220.0f, 540.0f});
    eng->step(DT);
    // The gap grows from 1220 - 700 = 520 to 1420 - 500 = 920 while the midpoint stays at x = 960,
    // so the gesture is a pure spread with no pan in it.
    eng->input().touchMove(0, {500.0f, 540.0f});
    eng->input().touchMove(1, {1420.0f, 540.0f});
    eng->step(DT);
    eng->step(DT);
    EXPECT_GT(camera->actCamOffset, 0.0f);
    eng->input().touchUp(0, {500.0f, 540.0f});
    eng->input().touchUp(1, {1420.0f, 540.0f});
    eng->step(DT);
    // Still the one order from the first drag; neither the broken-off plan nor the spreading added
    // another.
    EXPECT_TRUE(input->confirmed.size() == 1u);
}

TEST_F(MapTouchSelectionTest, ARangedUnitsOutlineFollowsItsRangeTheMapAndTheTerrain) {
    struct Case {
        const char* name;
        Int2D at;
        int32_t range;
        bool onShip;
        size_t pieces;
    };
    // The counts match one piece per hex side on the rim of the area. At range 2, six corner hexes
    // with 3 outer sides and six others with 2 give 18 + 12 = 30; at range 1, six hexes with 3
    // give 18. Around {3, 20} the columns below 3 are off the map, which leaves 17 of those sides
    // and adds 9 along the margin, 26 in all. On a ship no outline is drawn, though the circle
    // still shows.
    const Case cases[] = {
        {"range 2", {20, 20}, 2, false, 30},
        {"range 1", {20, 20}, 1, false, 18},
        {"range 2 at the map's margin", {3, 20}, 2, false, 26},
        {"range 2 on a ship", {20, 20}, 2, true, 0},
    };
    // Two hexes from {20, 20}, so it lies on the rim at range 2 and outside the area at range 1.
    // Pieces on it are expected under the decal name instead of the plain one.
    const Int2D mountain{22, 20};
    setTile(mountain, HexTerrain::MOUNTAIN, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearMap();
        setRange(PlayerEntityType::ARCHER, true, c.range);
        MilitaryUnit& archer = place<MilitaryUnit>(c.at, 1, MY_ID, PlayerEntityType::ARCHER);
        archer.b = c.onShip;
        input->selectEntities({&archer}, -1);
        EXPECT_TRUE(input->unitCircleDecal->activeSelf());
        EXPECT_EQ(input->unitCircleDecal->transform().localPosition, Utils::coordToVec(c.at, 0.4f));
        ASSERT_EQ(input->activeAttackRangeVisuals.size(), c.pieces);
        for (const auto& piece : input->activeAttackRangeVisuals) {
            // A piece is matched to its hex through its position, so it must lie within the hex it
            // borders, also at the margin.
            const Int2D hex = Utils::vecToCoord(piece->transform().localPosition);
            EXPECT_TRUE(input->isInMap(hex)) << hex.toText();
            EXPECT_EQ(piece->name(), hex == mountain ? "AttackRangeBorderDecal" : "AttackRangeBorder");
        }
    }
    // A new selection takes the old outline away.
    clearMap();
    EXPECT_TRUE(input->activeAttackRangeVisuals.empty());
}

}  // namespace
