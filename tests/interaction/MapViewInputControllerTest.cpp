#include "interaction/MapViewInputController.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "world/loading/GameStateLoader.h"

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
    for (const Case c : {Case{{3, 3}, true}, Case{{16, 16}, true}, Case{{17, 10}, false},
                         Case{{10, 2}, false}, Case{{-1, 5}, false}}) {
        SCOPED_TRACE(c.hex.toText());
        EXPECT_EQ(input->isInMap(c.hex), c.inMap);
    }
    const auto area = input->getMapArea();
    ASSERT_TRUE(area);
    EXPECT_EQ(area->min, Int2D(3, 3));
    EXPECT_EQ(area->max, Int2D(16, 16));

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
    EXPECT_FALSE(input->getMapArea());
    EXPECT_FALSE(input->isInMap({3, 3}));
    GameStateLoader::currState.reset();
}

}  // namespace
