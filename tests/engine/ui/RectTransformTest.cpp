/*
 * Checks that anchors, pivot, size and offset become the right corners, screen rectangles and hit
 * tests on overlay, world and camera canvases. No test here runs a frame: results are asked for
 * right after a field is set and must already reflect it. On an overlay canvas world units and
 * pixels coincide, so the same numbers serve for both. The last test looks through a camera, where
 * the projection makes them differ.
 */
#include <gtest/gtest.h>

#include "UiTestScene.h"
#include "engine/Camera.h"

using engine::Camera;
using engine::Canvas;
using engine::Engine;
using engine::Rect;
using engine::RectTransform;
using engine::Vector2;
using engine::Vector3;
using enginetest::canvasObject;
using enginetest::Layout;
using enginetest::uiObject;

namespace {

constexpr float EPS = 1e-3f;

struct Screen {
    Engine eng;
    Screen() {
        eng.app().screenWidth = 800;
        eng.app().screenHeight = 600;
    }
};

::testing::AssertionResult cornersAre(const RectTransform& rt, Vector3 bl, Vector3 tr) {
    // The corners come as bottom left, top left, top right, bottom right. Two of them are derived
    // from the given pair, so this suits rectangles with sides along x and y, not turned ones.
    const auto c = rt.getWorldCorners();
    const Vector3 want[4] = {bl, {bl.x, tr.y, bl.z}, tr, {tr.x, bl.y, tr.z}};
    // Stops at the first corner that is off and names it, so that EXPECT_TRUE prints more than a
    // plain false.
    for (int i = 0; i < 4; ++i)
        if (!Vector3::approxEqual(c[static_cast<size_t>(i)], want[i], EPS))
            return ::testing::AssertionFailure()
                   << "corner " << i << " is " << c[static_cast<size_t>(i)].x << ", "
                   << c[static_cast<size_t>(i)].y << ", " << c[static_cast<size_t>(i)].z;
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(UiRectTransform, OverlayLayoutWithKnownCorners) {
    struct Case {
        const char* name;
        Layout layout;
        Vector3 wantBL, wantTR;
    };
    // The size is the span between the anchors plus sizeDelta, and the pivot lies at the anchor
    // plus the offset. In the first case the pivot is at (400 + 10, 300 + 20), and half of 100 x
    // 50 less gives (360, 295). The stretched one is 800 - 20 = 780 wide and centred, so it runs
    // from 10 to 790.
    const Case cases[] = {
        {"centred with an offset",
         {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 50}, {10, 20}},
         {360, 295},
         {460, 345}},
        {"stretched with a margin", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {-20, -20}, {0, 0}}, {10, 10}, {790, 590}},
        {"bottom left corner", {{0, 0}, {0, 0}, {0, 0}, {200, 100}, {5, 5}}, {5, 5}, {205, 105}},
        {"top right corner", {{1, 1}, {1, 1}, {1, 1}, {100, 40}, {-10, -10}}, {690, 550}, {790, 590}},
        {"top bar", {{0, 1}, {1, 1}, {0.5f, 1}, {0, 100}, {0, 0}}, {0, 500}, {800, 600}},
        {"left half, pivot off centre", {{0, 0}, {0.5f, 1}, {0, 0.5f}, {0, 0}, {0, 0}}, {0, 0}, {400, 600}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Screen s;
        Canvas* canvas = canvasObject(s.eng, "Canvas");
        // The canvas has to fill the screen itself, or the corners expected of its child would
        // start from a wrong parent.
        EXPECT_TRUE(cornersAre(*canvas->rectTransform(), {0, 0}, {800, 600}));
        RectTransform* rt = uiObject(s.eng, "el", &canvas->gameObject(), c.layout);
        EXPECT_TRUE(cornersAre(*rt, c.wantBL, c.wantTR));
        const Rect sr = rt->screenRect();
        EXPECT_NEAR(sr.xMin(), c.wantBL.x, EPS);
        EXPECT_NEAR(sr.yMin(), c.wantBL.y, EPS);
        EXPECT_NEAR(sr.xMax(), c.wantTR.x, EPS);
        EXPECT_NEAR(sr.yMax(), c.wantTR.y, EPS);
    }
}

TEST(UiRectTransform, NestingScaleRotationAndScaleFactor) {
    Screen s;
    Canvas* canvas = canvasObject(s.eng, "Canvas");
    RectTransform* bar =
        uiObject(s.eng, "bar", &canvas->gameObject(), {{0, 1}, {1, 1}, {0.5f, 1}, {0, 100}, {0, 0}});
    RectTransform* icon =
        uiObject(s.eng, "icon", &bar->gameObject(), {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {50, 50}});
    // The bar covers y 500..600, so the icon's centre is at (400, 550). The bar's pivot is at
    // (400, 600), hence the local y of -50 below.
    EXPECT_TRUE(cornersAre(*icon, {375, 525}, {425, 575}));
    // The layout wrote the icon's local position into its Transform.
    EXPECT_TRUE(Vector3::approxEqual(icon->transform().localPosition, {0, -50, 0}, EPS));

    // A parent's resize moves its children.
    bar->sizeDelta = {0, 200};
    // The bar keeps its top edge and now covers y 400..600, so its middle drops by 50 and takes
    // the icon along.
    EXPECT_TRUE(cornersAre(*icon, {375, 475}, {425, 525}));

    RectTransform* scaled = uiObject(s.eng, "scaled", &canvas->gameObject(),
                                     {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 50}});
    scaled->transform().localScale = {2, 2, 1};
    // The scale works about the pivot at (400, 300): 200 x 100 around that point.
    EXPECT_TRUE(cornersAre(*scaled, {300, 250}, {500, 350}));

    RectTransform* turned = uiObject(s.eng, "turned", &canvas->gameObject(),
                                     {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 50}});
    turned->transform().setLocalEulerAngles({0, 0, 90});
    const Rect tr = turned->screenRect();
    EXPECT_NEAR(tr.x, 375, EPS);
    EXPECT_NEAR(tr.y, 250, EPS);
    EXPECT_NEAR(tr.width, 50, EPS);
    EXPECT_NEAR(tr.height, 100, EPS);
    // These points tell the turned shape from the unturned one. (400, 340) is above the unturned
    // 275..325 but inside the turned 250..350; (440, 300) is inside the unturned 350..450 but
    // outside the turned 375..425.
    EXPECT_TRUE(turned->containsScreenPoint({400, 340}));
    EXPECT_FALSE(turned->containsScreenPoint({440, 300}));

    canvas->scaleFactor = 2;  // 400 x 300 canvas units on the 800 x 600 screen
    EXPECT_NEAR(canvas->rectTransform()->rect().width, 400, EPS);
    // The 100 x 50 units are doubled by the local scale and again by the canvas, which gives 400 x
    // 200 pixels around the centre.
    EXPECT_TRUE(cornersAre(*scaled, {200, 200}, {600, 400}));
}

TEST(UiRectTransform, ContainsScreenPoint) {
    struct Case {
        Vector2 point;
        bool want;
    };
    // The rectangle is x 360..460 and y 295..345. Points on its border count as inside; one pixel
    // further out they do not.
    const Case cases[] = {
        {{410, 320}, true},  {{360, 295}, true},  {{460, 345}, true},  // centre and the edges
        {{359, 320}, false}, {{461, 320}, false}, {{410, 294}, false}, {{410, 346}, false},
    };
    Screen s;
    Canvas* canvas = canvasObject(s.eng, "Canvas");
    RectTransform* rt = uiObject(s.eng, "el", &canvas->gameObject(),
                                 {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 50}, {10, 20}});
    for (const auto& c : cases)
        EXPECT_EQ(rt->containsScreenPoint(c.point), c.want) << c.point.x << ", " << c.point.y;
    // Without width the element cannot be hit, not even at the point that was its centre.
    rt->transform().localScale = {0, 1, 1};
    EXPECT_FALSE(rt->containsScreenPoint({410, 320}));
}

TEST(UiRectTransform, WorldSpaceAndScreenCameraCanvases) {
    Screen s;
    auto* camObj = s.eng.createObject("Camera");
    // The world canvas below is given no worldCamera, so it has to find this camera by its tag.
    camObj->setTag(Camera::MAIN_CAMERA_TAG);
    Camera* cam = camObj->addComponent<Camera>();
    // At 90 degrees half the view's height equals the distance. At 10 units the view is 20 high,
    // so 600 pixels make 30 pixels a unit.
    cam->fieldOfView = 90;

    // 800 x 600 units at 0.01 world units each, 10 in front of the camera.
    Canvas* world = canvasObject(s.eng, "World", Canvas::RenderMode::WORLD_SPACE);
    RectTransform* wr = world->rectTransform();
    wr->sizeDelta = {800, 600};
    wr->transform().localPosition = {0, 0, 10};
    wr->transform().localScale = {0.01f, 0.01f, 0.01f};
    EXPECT_TRUE(cornersAre(*wr, {-4, -3, 10}, {4, 3, 10}));
    // The canvas measures 8 x 6 world units, which is 240 x 180 pixels around (400, 300), so it
    // starts at (280, 210).
    const Rect sr = wr->screenRect();
    EXPECT_NEAR(sr.x, 280, EPS);
    EXPECT_NEAR(sr.y, 210, EPS);
    EXPECT_NEAR(sr.width, 240, EPS);
    EXPECT_NEAR(sr.height, 180, EPS);
    EXPECT_TRUE(wr->containsScreenPoint({400, 300}));
    EXPECT_TRUE(wr->containsScreenPoint({285, 215}));
    EXPECT_FALSE(wr->containsScreenPoint({275, 300}));
    wr->transform().localPosition = {0, 0, -10};  // behind the camera
    // The canvas still lies on the camera's axis, so a projection that ignored depth would place
    // it under this point.
    EXPECT_FALSE(wr->containsScreenPoint({400, 300}));
    cam->setEnabled(false);  // no camera to look through
    EXPECT_FALSE(wr->containsScreenPoint({400, 300}));
    EXPECT_EQ(wr->screenRect(), Rect());
    // The camera canvas below looks through the same camera.
    cam->setEnabled(true);

    // A screen-camera canvas fills its camera's view on a plane at planeDistance.
    Canvas* onCam = canvasObject(s.eng, "OnCamera", Canvas::RenderMode::SCREEN_SPACE_CAMERA);
    onCam->worldCamera = cam;
    onCam->planeDistance = 10;
    // Half the height is 10 at this distance, and half the width is 10 * 800 / 600 = 40 / 3.
    EXPECT_TRUE(cornersAre(*onCam->rectTransform(), {-40.f / 3.f, -10, 10}, {40.f / 3.f, 10, 10}));
    RectTransform* child =
        uiObject(s.eng, "child", &onCam->gameObject(), {{0, 0}, {0, 0}, {0, 0}, {400, 300}});
    // The canvas fits the view exactly, so the child's 400 x 300 units come out as as many pixels,
    // from the lower left corner of the screen.
    EXPECT_EQ(child->screenRect(), Rect(0, 0, 400, 300));
    EXPECT_TRUE(child->containsScreenPoint({100, 100}));
}
