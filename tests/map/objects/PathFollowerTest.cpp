/*
 * Lets a walker follow three points for two simulated minutes and records, frame by frame, the
 * point it heads for and whether its animator walks. The order of points, the number of stops and
 * the longest stand are checked afterwards.
 */
#include "map/objects/PathFollower.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/Animator.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"

TEST(PathFollower, WalksTheLoopAndStandsStillBetween) {
    engine::Engine eng;
    engine::GameObject* walker = eng.createObject("walker");
    auto* animator = walker->addComponent<engine::Animator>();
    animator->addParameter("isWalking", engine::Animator::ParameterType::BOOL, 0.f);
    auto* path = walker->addComponent<PathFollower>();
    for (engine::Vector3 p :
         {engine::Vector3{0.f, 0.f, 5.f}, engine::Vector3{5.f, 0.f, 5.f}, engine::Vector3{2.5f, 0.f, 0.f}}) {
        engine::GameObject* point = eng.createObject("point");
        point->transform().localPosition = p;
        path->pathPoints.push_back(point);
    }
    std::vector<int32_t> visited{path->currentIndex};
    int32_t stops = 0;
    bool walking = false;
    float walked = 0.f, longestStand = 0.f, stand = 0.f;
    for (int i = 0; i < 60 * 120; ++i) {
        eng.step(1.f / 60.f);
        if (path->currentIndex != visited.back()) visited.push_back(path->currentIndex);
        const bool now = animator->getBool("isWalking");
        // A stop is counted on the change from walking to standing, not for each standing frame.
        if (walking && !now) ++stops;
        if (now) {
            walked += 1.f / 60.f;
            stand = 0.f;
        } else {
            stand += 1.f / 60.f;
            // Standing before the first walk is no stop and does not count.
            if (walked > 0.f) longestStand = std::max(longestStand, stand);
        }
        walking = now;
    }
    ASSERT_GE(visited.size(), 4u);
    EXPECT_EQ(std::vector<int32_t>(visited.begin(), visited.begin() + 4), (std::vector<int32_t>{0, 1, 2, 0}));
    // In 120 s of which at least 5 stand: a stop every 10 to 15 s of walking, each 2 to 8 s.
    EXPECT_GE(stops, 5);
    // The shortest cycle is 10 + 2 = 12 s, giving 10 stops in 120 s, and the longest 15 + 8 = 23
    // s, giving 5.
    EXPECT_LE(stops, 11);
    EXPECT_LE(longestStand, 8.f + 0.02f);
}
