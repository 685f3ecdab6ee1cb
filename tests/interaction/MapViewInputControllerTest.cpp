/*
 * Checks how the map input controller treats the map's bounds, the choice of a spawn hex, and taps
 * on cities, ruins and pinged hexes. The bounds tests build a bare engine with a hand-made game
 * state, while the others use the full map fixture. What a tap does depends on the player state,
 * the shown tick and the static hooks, so each of these is set before the tap. The game state and
 * the hooks are shared between tests, and those that replace them clean up at the end.
 */
#include "interaction/MapViewInputController.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "interaction/MapInputFixture.h"
#include "map/views/Aufblende.h"
#include "world/loading/GameStateLoader.h"
#include "world/model/Ruine.h"

namespace {

TEST(MapViewInputController, TheMapIsTheWorldLessABorderOfThreeAndItsTilesComeFromTheStore) {
    engine::Engine eng;
    auto* input = eng.createObject("MapViewInput")->addComponent<MapViewInputController>();
    GameStateLoader::currState = std::make_shared<GameStateLoader::State>();
    GameStateLoader::currState->tiles_p_a = 20;
    struct Case {
        Int2D hex;
        bool inMap;
    };
    // With 20 tiles a side and a border of 3, the inside runs from 3 to 20 - 1 - 3 = 16. The rows
    // take both corners, one column too far, one row too early and a negative column.
    for (const Case c : {Case{{3, 3}, true}, Case{{16, 16}, true}, Case{{17, 10}, false},
                         Case{{10, 2}, false}, Case{{-1, 5}, false}}) {
        SCOPED_TRACE(c.hex.toText());
        EXPECT_EQ(input->isInMap(c.hex), c.inMap);
    }
    const auto area = input->getMapArea();
    ASSERT_TRUE(area);
    EXPECT_EQ(area->min, Int2D(3, 3));
    EXPECT_EQ(area->max, Int2D(16, 16));

    // Made to differ from the default tile of its hex, so the first comparison can only hold if
    // the stored tile is returned.
    HexTile land = HexTile::getDefault({5, 6});
    land.t = HexTerrain::LAND;
    land.f = true;
    land.fR = 0;
    land.fT = 0;
    GameStateLoader::currState->tileStore.tiles.insert_or_assign({5, 6}, land);
    EXPECT_EQ(input->getTileOrDefault({5, 6}), land);
    EXPECT_EQ(input->getTileOrDefault({6, 6}), HexTile::getDefault({6, 6}));

    // A map too small for anything inside its border.
    GameStateLoader::currState->tiles_p_a = 6;
    // The inside would run from 3 to 6 - 1 - 3 = 2, so there is no area at all and even {3, 3} is
    // outside.
    EXPECT_FALSE(input->getMapArea());
    EXPECT_FALSE(input->isInMap({3, 3}));
    // The state is global; dropping it keeps this map size from reaching the next test.
    GameStateLoader::currState.reset();
}

}  // namespace

namespace {

TEST(MapViewInputController, AFortyHexMapLeavesThreeHexesOnEachSide) {
    engine::Engine eng;
    auto* input = eng.createObject("MapViewInput")->addComponent<MapViewInputController>();
    GameStateLoader::currState = std::make_shared<GameStateLoader::State>();
    GameStateLoader::currState->tiles_p_a = 40;
    // The two values on either side of each edge: the inside runs from 3 to 40 - 1 - 3 = 36. Each
    // is tried as column and as row, with 20 as a harmless partner.
    for (int32_t v : {2, 3, 36, 37}) {
        SCOPED_TRACE(v);
        const bool inside = v == 3 || v == 36;
        EXPECT_EQ(input->isInMap({v, 20}), inside);
        EXPECT_EQ(input->isInMap({20, v}), inside);
    }
    GameStateLoader::currState.reset();
}

class SpawnChoiceTest : public MapInputFixture {
protected:
    void beforeWake() override {
        // Set ahead of the wake-up, so the controllers already find a player who is choosing a
        // spawn point when they start.
        GameStateLoader::currState->playerState = RemotePlayerState::SELECTINGSPAWNPOINT;
    }
};

TEST_F(SpawnChoiceTest, OnlyASeenFreeLandHexBecomesTheSpawnAndEveryTapIsConsumed) {
    using Mode = UnitInputController::ControlMode;
    const Int2D start = me().capitalPosition;
    Ruine ruine;
    struct Case {
        const char* name;
        Int2D hex;
        HexTerrain terrain;
        int32_t seenSince;
        bool unit, ruin;
    };
    // Each row breaks one condition and meets the others; seenSince is -1 for a hex never seen and
    // 0 for a seen one.
    const Case cases[] = {
        {"water", {11, 8}, HexTerrain::WATER, 0, false, false},
        {"a mountain", {13, 8}, HexTerrain::MOUNTAIN, 0, false, false},
        {"never seen", {11, 9}, HexTerrain::LAND, -1, false, false},
        {"my unit on it", {12, 9}, HexTerrain::LAND, 0, true, false},
        {"a ruin on it", {13, 9}, HexTerrain::LAND, 0, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same warning is expected in each case, so one left on screen would hide a missing
        // new one.
        g->toastManager->messageWarning->setActive(false);
        setTile(c.hex, c.terrain, c.seenSince);
        if (c.unit) place<MilitaryUnit>(c.hex, 1, MY_ID, PlayerEntityType::SPEARMAN);
        if (c.ruin) {
            ruine.p = c.hex;
            input->ruins[c.hex] = {&ruine};
        }
        tap(c.hex);
        EXPECT_EQ(warningText(), "cantspawnherewarning");
        EXPECT_EQ(me().capitalPosition, start);
        // The tap is used up by the spawn choice: the unit on the hex is not selected, and the
        // ruin does not open its panel.
        EXPECT_EQ(input->controlMode, Mode::NO_ENTITY_SELECTED);
        EXPECT_FALSE(ig->ruinenMenu->isOpen());
    }
    g->toastManager->messageWarning->setActive(false);
    engine::AudioLog::clear();
    // Seen, land and empty, so all conditions hold and the capital moves here together with the
    // settler model.
    setTile({13, 7}, HexTerrain::LAND, 0);
    tap({13, 7});
    EXPECT_EQ(warningText(), "");
    EXPECT_EQ(me().capitalPosition, Int2D(13, 7));
    EXPECT_TRUE(input->spawnSelectSettler->activeSelf());
    EXPECT_EQ(input->spawnSelectSettler->transform().localPosition, Utils::coordToVec({13, 7}, 0.0f));
    EXPECT_EQ(heard(&SoundStorage::selectTickButton), 1);
}

TEST_F(SpawnChoiceTest, TheCoverFadingPicksTheFirstFreeLandHexOfTheRingsOnce) {
    const Int2D centre{20, 20};
    me().capitalPosition = centre;  // water, like every hex not set
    // The centre is water and so no candidate itself. The search follows the order of this ring:
    // ring[0] is taken by the enemy placed below, which leaves ring[1] as the first free hex.
    const std::vector<Int2D> ring = Utils::ring_oddr(centre, 1);
    for (Int2D h : ring) setTile(h, HexTerrain::LAND, 0);
    place<MilitaryUnit>(ring[0], 1, ENEMY_ID, PlayerEntityType::SPEARMAN);
    Aufblende::onFadeAwayStart->invoke();
    EXPECT_EQ(me().capitalPosition, ring[1]);
    EXPECT_EQ(input->spawnSelectSettler->transform().localPosition, Utils::coordToVec(ring[1], 0.0f));
    // The search ran once.
    me().capitalPosition = centre;
    // The capital is back on water, from where a second search would move it to ring[1] again.
    Aufblende::onFadeAwayStart->invoke();
    EXPECT_EQ(me().capitalPosition, centre);
}

using MapViewInputWorldTest = MapInputFixture;

TEST_F(MapViewInputWorldTest, OnlyMyOwnCitiesAreEntered) {
    MilitaryUnit& unit = place<MilitaryUnit>({12, 8}, 1, MY_ID, PlayerEntityType::SPEARMAN);
    input->selectEntities({&unit}, -1);
    // A bare city that differs from the one further down only in its id; that alone decides
    // whether it is entered.
    City stranger;
    stranger.i = 4242;
    const size_t reportsBefore = reports().size();
    input->citySelected(stranger);
    EXPECT_EQ(input->getSelectedEntity(), &unit);
    // Refusing the city leaves the selection alone but files a report. Counts are compared because
    // the fixture may have reports of its own.
    EXPECT_GT(reports().size(), reportsBefore);

    City mine;
    mine.i = CAPITAL;
    // The camera gets some speed first, so that zero afterwards shows that entering the city stops
    // it.
    camera->setSpeed(1.0f, 1.0f);
    input->citySelected(mine);
    EXPECT_EQ(input->getSelectedEntity(), nullptr);
    EXPECT_EQ(camera->actSpeed, engine::Vector2::zero);
}

TEST_F(MapViewInputWorldTest, ARuinOpensOnlyInPlayModeForASpawnedPlayerOutsideTheTutorials) {
    Ruine ruine;
    ruine.p = {13, 8};
    input->ruins[ruine.p] = {&ruine};
    const auto hooksBefore = MapViewInputController::hooks;
    struct Case {
        const char* name;
        RemotePlayerState state;
        bool playMode, inTutorial;
        bool opens;
        const char* warning;
    };
    // Each later row changes one condition of the first. The replay is the only refusal that comes
    // with a warning; the other two stay silent.
    const Case cases[] = {
        {"play mode", RemotePlayerState::SPAWNEDANDALIVE, true, false, true, ""},
        {"a replay", RemotePlayerState::SPAWNEDANDALIVE, false, false, false, "onlyinplaymode"},
        {"defeated", RemotePlayerState::DEFEAT, true, false, false, ""},
        // No explorer is unlocked in the fixture's record.
        {"in a tutorial", RemotePlayerState::SPAWNEDANDALIVE, true, true, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An open panel from the first case would otherwise count as opened in the next ones.
        ig->ruinenMenu->close();
        g->toastManager->messageWarning->setActive(false);
        GameStateLoader::currState->playerState = c.state;
        MapView::currentTick = c.playMode ? 4 : 0;
        const bool tutorial = c.inTutorial;
        // The flag is captured by value, because the hook stays in the static table after this
        // pass of the loop ends.
        MapViewInputController::hooks.inAnyTutorial = [tutorial] { return tutorial; };
        tap(ruine.p);
        EXPECT_EQ(ig->ruinenMenu->isOpen(), c.opens);
        EXPECT_EQ(warningText(), c.warning);
        // Opening a ruin moves the camera, so the view is put back at once for the next tap.
        camera->focusOn(Utils::coordToVec({12, 8}, 0.0f), CameraController::TransitionMode::INSTANT, 0.0f);
    }
    MapViewInputController::hooks = hooksBefore;
}

TEST_F(MapViewInputWorldTest, APendingChatPingTakesTheTappedHex) {
    place<MilitaryUnit>({12, 8}, 1, MY_ID, PlayerEntityType::SPEARMAN);
    const auto hooksBefore = MapViewInputController::hooks;
    std::vector<Int2D> pinged;
    // While a ping is pending, the tap goes to the ping and no further.
    MapViewInputController::hooks.isPingingTile = [] { return true; };
    MapViewInputController::hooks.sendTilePing = [&](Int2D hex) { pinged.push_back(hex); };
    tap({12, 8});
    // Put back before the checks, since sendTilePing refers to the local list.
    MapViewInputController::hooks = hooksBefore;
    EXPECT_EQ(pinged, std::vector<Int2D>{Int2D(12, 8)});
    // The player's own unit stands on the tapped hex and would be selected by a tap that was not
    // used up.
    EXPECT_EQ(input->getSelectedEntity(), nullptr);
}

}  // namespace
