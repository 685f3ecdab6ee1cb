/*
 * Sends an icon off with takeoff(), once straight to its target and once by way of a waypoint, and
 * steps the engine until the icon is gone. Arrival destroys the object, so both tests watch it
 * through a Handle.
 */
#include "map/objects/FlyingUI.h"

#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Handle.h"

using engine::Vector3;

TEST(FlyingUI, StraightFlightArrivesAfterAboutPointEightSeconds) {
    engine::Engine eng;
    engine::GameObject* icon = eng.createObject("icon");
    engine::Handle<engine::GameObject> alive(icon);
    auto* fly = icon->addComponent<FlyingUI>();
    fly->takeoff({10.f, 0.f, 0.f});
    float t = 0.f;
    const float dt = 1.f / 100.f;
    Vector3 last;
    // The 2 s limit ends the loop even if the icon never arrives.
    while (alive && t < 2.f) {
        // Read before the step, because after the arriving step there is no transform left to ask.
        last = icon->transform().position();
        eng.step(dt);
        t += dt;
    }
    // progress = 0.1 t + 1.32 t^2 reaches 1 at about 0.83 s.
    EXPECT_NEAR(t, 0.83f, 0.03f);
    EXPECT_GT(last.x, 9.f);
}

TEST(FlyingUI, PassesItsWaypointThenArrives) {
    engine::Engine eng;
    engine::GameObject* icon = eng.createObject("icon");
    engine::Handle<engine::GameObject> alive(icon);
    auto* fly = icon->addComponent<FlyingUI>();
    fly->takeoff({0.f, 5.f, 0.f}, {10.f, 0.f, 0.f});
    bool passed = false;
    for (int i = 0; i < 1000 && alive; ++i) {
        eng.step(1.f / 100.f);
        if (alive && Vector3::distance(icon->transform().position(), {0.f, 5.f, 0.f}) < 0.2f) passed = true;
    }
    EXPECT_TRUE(passed);
    EXPECT_FALSE(alive);
}
