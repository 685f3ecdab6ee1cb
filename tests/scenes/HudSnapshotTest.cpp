/*
 * Fills the player's record with known values, runs the HUD for one frame of a second and looks
 * for each value in the text snapshot of the scene. The data has to be in place before the shared
 * canvas controller starts and the frame is stepped, as the snapshot holds only what the labels
 * show by then.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "InGameFixture.h"
#include "core/geometry/Utils.h"
#include "core/types/GlobalResource.h"
#include "core/types/LocalResource.h"
#include "engine/SceneSnapshot.h"
#include "interaction/SharedCanvasController.h"
#include "world/actions/WorldRulesContext.h"

namespace {

// What the default run's snapshot shows of the HUD: round, countdown, resources, rank place, points
// and morale.
TEST(HudSnapshot, ShowsRoundCountdownResourcesRankPointsAndMorale) {
    InGame g(RemotePlayerState::SPAWNEDANDALIVE, 3'600'000);
    WorldRulesContext::install();
    GameStateLoader::currState->current_GLOBAL_Round = 6;
    PlayerResources& mine = g.me->playerResources;
    mine.last_update_realtime = Utils::Now();
    mine.global_resource_storage = {1234, 120, 80, 10, 2, 0};
    // Zero rates keep the stored amounts fixed, so gold still reads 1234 after the one-second
    // frame.
    mine.global_resource_rates.assign(GLOBAL_RESOURCE_COUNT, 0.f);
    mine.global_resource_science_boni.assign(GLOBAL_RESOURCE_COUNT, 1.f);
    mine.global_resource_pass_boni.assign(GLOBAL_RESOURCE_COUNT, 1.f);
    mine.local_resource_science_boni.assign(LOCAL_RESOURCE_COUNT, 1.f);
    mine.local_resource_pass_boni.assign(LOCAL_RESOURCE_COUNT, 1.f);
    g.me->happiness = 80;
    g.me->rank_points = 350;
    IG::S->sharedCanvasController->start();
    g.eng.step(1.f);

    const std::string snapshot = engine::SceneSnapshot::capture(g.eng);
    for (const std::string& part : std::vector<std::string>{
             "RoundNumber | label \"6\"",
             "NextRoundIn | label \"" + Utils::formatTime(3'600'000 - 1'000 - 1'000) + "\"",
             "Gold | label \"1234\"", "Iron | label \"120\"", "Gems | label \"2\"", "RankPlace | label \"1\"",
             "Points | label \"350\"", "MoraleValue | label \"80\""})
        EXPECT_NE(snapshot.find(part), std::string::npos) << part << "\n" << snapshot;
    // Reached even when a part is not found, because EXPECT_NE records the failure and carries on.
    WorldRulesContext::uninstall();
}

}  // namespace
