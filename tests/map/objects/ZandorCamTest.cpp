/*
 * Presses keys on a free camera and checks the pose it ends in, once with movement tied to a rail
 * and once on the way back to a remembered pose. Presses within a test build on each other, since
 * they move the same camera.
 */
#include "map/objects/ZandorCam.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"

namespace {

// Holds key down for one frame of dt, then lets it go.
void hold(engine::Engine& eng, const char* key, float dt) {
    eng.input().key(key, true);
    eng.step(dt);
    eng.input().key(key, false);
    // A frame of zero length lets the release be noticed without adding any movement.
    eng.step(0.f);
}

}  // namespace

TEST(ZandorCam, RailModeKeepsTheTrackWhileTurning) {
    engine::Engine eng;
    engine::GameObject* camera = eng.createObject("camera");
    camera->addComponent<ZandorCam>();
    std::ostringstream log;
    std::streambuf* old = std::clog.rdbuf(log.rdbuf());

    hold(eng, "M", 0.f);   // the rail is +z
    hold(eng, "J", 0.9f);  // 90 degrees about up
    hold(eng, "W", 0.5f);  // 50 along the rail, not along the new forward
    const engine::Vector3 onRail = camera->transform().position();
    hold(eng, "N", 0.f);
    hold(eng, "W", 0.5f);  // 50 along the turned forward
    const engine::Vector3 free = camera->transform().position();
    // Restored before the first ASSERT, which may leave the test early and would otherwise keep
    // clog writing to a destroyed buffer.
    std::clog.rdbuf(old);

    EXPECT_NEAR(onRail.x, 0.f, 1e-3f);
    EXPECT_NEAR(onRail.z, 50.f, 1e-3f);
    // The sign is dropped, so either turning direction passes.
    EXPECT_NEAR(std::abs(free.x - onRail.x), 50.f, 1e-3f);
    EXPECT_NEAR(free.z, 50.f, 1e-3f);
    const std::string text = log.str();
    const auto on = text.find("SCHIENE AN"), off = text.find("SCHIENE AUS");
    ASSERT_NE(on, std::string::npos);
    ASSERT_NE(off, std::string::npos);
    EXPECT_LT(on, off);
}

TEST(ZandorCam, SpaceReturnsToThePoseRememberedWithB) {
    engine::Engine eng;
    engine::GameObject* camera = eng.createObject("camera");
    camera->addComponent<ZandorCam>();
    camera->transform().localPosition = {1.f, 2.f, 3.f};
    hold(eng, "B", 0.f);
    hold(eng, "E", 0.1f);
    hold(eng, "I", 0.2f);
    hold(eng, "Space", 0.f);
    EXPECT_EQ(camera->transform().position(), (engine::Vector3{1.f, 2.f, 3.f}));
    EXPECT_NEAR(engine::Quaternion::angle(camera->transform().rotation(), engine::Quaternion::identity), 0.f,
                1e-3f);
}
