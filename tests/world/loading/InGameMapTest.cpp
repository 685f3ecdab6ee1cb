/*
 * Loads the world, lets the loading cover lift and reads the scene snapshot to prove that each
 * chunk of the active window has a terrain mesh. The player's capital must lie in one of those
 * chunks, which ties the camera's starting place to the capital.
 */
#include <gtest/gtest.h>

#include <string>

#include "LoaderFixture.h"
#include "engine/SceneSnapshot.h"
#include "map/views/Aufblende.h"
#include "map/streaming/MapManager.h"
#include "guidance/IG.h"
#include "world/loading/GameStateLoader.h"
#include "world/model/LocalMe.h"
#include "world/model/PlayerManager.h"

using InGameMapThreaded = LoaderFixture;

TEST_F(InGameMapThreaded, TheChunksAroundTheCapitalShowTheirMeshesAndTheCoverGoes) {
    ASSERT_EQ(load(), "InGameScene");
    ASSERT_TRUE(IG::S && IG::S->mapManager && IG::S->aufblende);
    // The director raises the cover at the scene's start; frames of engine time let it fade once
    // the chunks reported.
    eng->step(0.05f);
    ASSERT_TRUE(IG::S->aufblende->gameObject().activeSelf());
    EXPECT_TRUE(waitForTheCoverToLift());

    const MapManager& manager = *IG::S->mapManager;
    const Int2D capital = MapManager::oddrToChunkCoord(PlayerManager::getMyself().capitalPosition);
    const Int2D camera = manager.currentActiveblChunk;
    const std::string snapshot = engine::SceneSnapshot::capture(*eng);
    EXPECT_EQ(snapshot.find("Aufblende"), std::string::npos) << snapshot;
    bool capitalShown = false;
    for (const Int2D offset : MapManager::toActiveOffsets) {
        const Int2D c = camera + offset;
        // Near the world's edge the window reaches past the map. With the camera on chunk 0, an
        // offset of -1 gives -1, where no chunk can be expected.
        if (c.x < 0 || c.y < 0 || c.x >= GameStateLoader::currState->chunks_p_a ||
            c.y >= GameStateLoader::currState->chunks_p_a)
            continue;
        capitalShown = capitalShown || c == capital;
        // The chunk's line and its terrain line are matched as one string, so the mesh must belong
        // to this very chunk and come first under it.
        EXPECT_NE(snapshot.find("    Chunk " + c.toText() + "\n      Terrain | mesh "), std::string::npos)
            << c.toText() << "\n"
            << snapshot;
    }
    EXPECT_TRUE(capitalShown) << "camera chunk " << camera.toText() << " capital chunk " << capital.toText();
}
