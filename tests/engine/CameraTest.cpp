/*
 * Checks the camera's projection math against values worked out by hand, and the choice of the
 * main camera. Screen points are in pixels from the bottom left corner, with the depth along the
 * view direction as z. Projection tests build a small scene with a fixed screen, convert world
 * points to the screen and back, and turn screen points into rays. The main camera is looked up
 * through static functions that depend on the tag, on the enabled and active state, and on the
 * order in which cameras were enabled.
 */
#include <gtest/gtest.h>

#include "engine/Camera.h"
#include "engine/Engine.h"

using engine::Camera;
using engine::Engine;
using engine::Quaternion;
using engine::Vector2;
using engine::Vector3;

namespace {

// Applies to pixels and world units alike, and leaves room for rounded expectations such as
// 14.1421.
constexpr float EPS = 1e-3f;

// An 800 x 600 screen (aspect 4:3) and a camera at the origin looking along +z.
struct View {
    Engine eng;
    Camera* cam = nullptr;
    // With the default 90 degrees, measured vertically, half the view's height equals the depth,
    // which keeps the expected values simple.
    explicit View(bool ortho = false, float fov = 90.f) {
        eng.app().screenWidth = 800;
        eng.app().screenHeight = 600;
        auto* obj = eng.createObject("Camera");
        obj->setTag(Camera::MAIN_CAMERA_TAG);
        cam = obj->addComponent<Camera>();
        cam->orthographic = ortho;
        cam->fieldOfView = fov;
    }
};

}  // namespace

TEST(CameraProjection, WorldToScreenWithKnownValues) {
    struct Case {
        const char* name;
        bool ortho;
        Vector3 camPos, camEuler, world, wantScreen;
    };
    // At depth 5 the view is 5 high and 6.667 wide from its centre, so x = -5 lies 0.75 of the way
    // left: 400 - 300 = 100. The camera at (0, 10, -10) is sqrt(200) = 14.1421 from the origin.
    // Orthographic cases have a half height of 5 at every depth, so y = 2.5 lands at 450.
    const Case cases[] = {
        {"centre", false, {}, {}, {0, 0, 10}, {400, 300, 10}},
        {"top right corner of the view", false, {}, {}, {40.f / 3.f, 10, 10}, {800, 600, 10}},
        {"left of centre", false, {}, {}, {-5, 0, 5}, {100, 300, 5}},
        {"behind the camera has negative depth", false, {}, {}, {0, 0, -10}, {400, 300, -10}},
        {"looking down 45 degrees at the ground",
         false,
         {0, 10, -10},
         {45, 0, 0},
         {0, 0, 0},
         {400, 300, 14.1421f}},
        {"turned right 90 degrees", false, {}, {0, 90, 0}, {10, 0, 0}, {400, 300, 10}},
        {"orthographic top edge", true, {}, {}, {0, 5, 3}, {400, 600, 3}},
        {"orthographic bottom left, depth does not scale", true, {}, {}, {-20.f / 3.f, -5, 100}, {0, 0, 100}},
        {"orthographic moved camera", true, {10, 0, 0}, {}, {10, 2.5f, 1}, {400, 450, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        View v(c.ortho);
        v.cam->transform().setPosition(c.camPos);
        v.cam->transform().setEulerAngles(c.camEuler);
        const Vector3 got = v.cam->worldToScreenPoint(c.world);
        EXPECT_TRUE(Vector3::approxEqual(got, c.wantScreen, EPS)) << got.x << ", " << got.y << ", " << got.z;
        // And back again from the screen point with its depth.
        if (c.wantScreen.z > 0) {
            // Points behind the camera are left out of the way back.
            const Vector3 back = v.cam->screenToWorldPoint(got);
            EXPECT_TRUE(Vector3::approxEqual(back, c.world, EPS))
                << back.x << ", " << back.y << ", " << back.z;
        }
    }
}

TEST(CameraProjection, ScreenPointToRay) {
    struct Case {
        const char* name;
        bool ortho;
        float fov;
        Vector2 screen;
        Vector3 wantOrigin, wantDir;
    };
    // Rays start on the near plane, not at the camera. For the top right corner that gives x = 0.3
    // * 4/3 = 0.4 and y = 0.3.
    const float n = 0.3f;  // default near plane
    const Vector3 corner = Vector3(4.f / 3.f, 1, 1).normalized();
    // At 60 degrees half the height is tan(30) = 0.57735 per unit of depth. An orthographic ray
    // gets its origin from the screen point and keeps the camera's forward direction.
    const Case cases[] = {
        {"centre", false, 90, {400, 300}, {0, 0, n}, {0, 0, 1}},
        {"top right corner", false, 90, {800, 600}, {n * 4.f / 3.f, n, n}, corner},
        {"bottom centre at 60 degrees",
         false,
         60,
         {400, 0},
         {0, -n * 0.57735f, n},
         Vector3(0, -0.57735f, 1).normalized()},
        {"orthographic rays are parallel", true, 90, {800, 0}, {20.f / 3.f, -5, n}, {0, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        View v(c.ortho, c.fov);
        const auto ray = v.cam->screenPointToRay(c.screen);
        EXPECT_TRUE(Vector3::approxEqual(ray.origin, c.wantOrigin, EPS))
            << ray.origin.x << ", " << ray.origin.y << ", " << ray.origin.z;
        EXPECT_TRUE(Vector3::approxEqual(ray.direction, c.wantDir, EPS))
            << ray.direction.x << ", " << ray.direction.y << ", " << ray.direction.z;
    }
}

TEST(CameraProjection, AspectFollowsTheScreen) {
    struct Case {
        int w, h;
        float want;
    };
    const Case cases[] = {{800, 600, 4.f / 3.f}, {1080, 1920, 0.5625f}, {100, 0, 100.f}};
    for (const auto& c : cases) {
        View v;
        // The size changes after the camera was made, so the aspect has to come from the current
        // screen size.
        v.eng.app().screenWidth = c.w;
        v.eng.app().screenHeight = c.h;  // a zero height is read as one pixel
        EXPECT_FLOAT_EQ(v.cam->aspect(), c.want) << c.w << "x" << c.h;
    }
}

TEST(CameraMain, FirstEnabledCameraTaggedMain) {
    Engine eng;
    EXPECT_EQ(Camera::main(), nullptr);
    auto* untagged = eng.createObject("Untagged")->addComponent<Camera>();
    auto* inactiveObj = eng.createObject("Inactive");
    inactiveObj->setTag(Camera::MAIN_CAMERA_TAG);
    // Switched off before the camera is added, so this camera never becomes available although its
    // tag is right.
    inactiveObj->setActive(false);
    inactiveObj->addComponent<Camera>();
    EXPECT_EQ(Camera::main(), nullptr);

    auto* firstObj = eng.createObject("First");
    firstObj->setTag(Camera::MAIN_CAMERA_TAG);
    auto* first = firstObj->addComponent<Camera>();
    auto* secondObj = eng.createObject("Second");
    secondObj->setTag(Camera::MAIN_CAMERA_TAG);
    auto* second = secondObj->addComponent<Camera>();
    EXPECT_EQ(Camera::main(), first);
    // The list ignores tags but leaves out the camera on the inactive object.
    EXPECT_EQ(Camera::allCameras(), (std::vector<Camera*>{untagged, first, second}));

    first->setEnabled(false);
    EXPECT_EQ(Camera::main(), second);
    first->setEnabled(true);  // enabled again: now behind the second
    EXPECT_EQ(Camera::main(), second);
    eng.destroy(secondObj);
    eng.frame();
    EXPECT_EQ(Camera::main(), first);
    // The camera is still enabled; losing the tag is enough, as the tag is checked at the time of
    // the call.
    firstObj->setTag("Untagged");
    EXPECT_EQ(Camera::main(), nullptr);
}
