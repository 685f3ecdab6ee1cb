/*
 * Casts rays at colliders placed in small throwaway scenes and checks which are hit, how far away
 * and with what normal. The raycast calls take no engine: they find colliders through a list
 * shared by the whole process, so each scene's engine must be gone before the next one is built.
 * Layer names are process-wide too, which is why two tests can each define the same one. The shape
 * tests cover geometry, while the later ones cover filtering by layer, distance and state, and
 * removal.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/Engine.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Layers.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PlaneCollider.h"
#include "engine/physics/SphereCollider.h"

using engine::BoxCollider;
using engine::Engine;
using engine::GameObject;
using engine::Layers;
using engine::Physics;
using engine::PlaneCollider;
using engine::Ray;
using engine::RaycastHit;
using engine::SphereCollider;
using engine::Vector2;
using engine::Vector3;

namespace {

constexpr float EPS = 1e-4f;

// A row may stop early and keep the defaults, so {{0, 0, 5}} sets just the position and {} is an
// unrotated object at scale one. To give a scale, the rotation before it must be filled, if only
// with {}.
struct Placement {
    Vector3 position = Vector3::zero;
    Vector3 euler = Vector3::zero;
    Vector3 scale = Vector3::one;
};

// Sets local values, so with a parent they are relative to it, and without one they are also the
// world values.
GameObject* place(Engine& eng, const std::string& name, const Placement& p, GameObject* parent = nullptr) {
    auto* obj = eng.createObject(name, parent);
    obj->transform().localPosition = p.position;
    obj->transform().setLocalEulerAngles(p.euler);
    obj->transform().localScale = p.scale;
    return obj;
}

}  // namespace

TEST(PhysicsShapes, SingleColliderHitsWithKnownValues) {
    enum Shape { BOX, PLANE, BOUNDED_PLANE, SPHERE };
    // For a miss the wanted distance and normal are not read, so those rows carry 0 and {}.
    struct Case {
        const char* name;
        Shape shape;
        Placement at;
        Ray ray;
        float maxDistance;
        bool wantHit;
        float wantDistance;
        Vector3 wantNormal;
    };
    const float inf = Physics::INFINITE_DISTANCE;
    // Shapes are one unit across at scale one: a box at z 5 is met at 5 - 0.5 = 4.5, and a sphere
    // scaled to 6 at z 10 at 10 - 3 = 7. Directions need not have length 1; distances are still
    // world units, so {1, 0, 1} reaches (3, 0, 3) after sqrt(18). For the sphere off centre, the
    // ray passes 0.3 from the middle, leaving sqrt(0.25 - 0.09) = 0.4 of depth: distance 9.6,
    // normal (0.18, 0.24, -0.4) / 0.5. The maximum distance is inclusive.
    const Case cases[] = {
        {"box straight ahead", BOX, {{0, 0, 5}}, {{}, {0, 0, 1}}, inf, true, 4.5f, {0, 0, -1}},
        {"box from above", BOX, {{0, 0, 5}}, {{0, 10, 5}, {0, -1, 0}}, inf, true, 9.5f, {0, 1, 0}},
        {"box stretched along z by scale",
         BOX,
         {{0, 0, 10}, {}, {1, 1, 4}},
         {{}, {0, 0, 1}},
         inf,
         true,
         8,
         {0, 0, -1}},
        {"box stretched on y, turned onto z",
         BOX,
         {{0, 0, 10}, {90, 0, 0}, {1, 4, 1}},
         {{}, {0, 0, 1}},
         inf,
         true,
         8,
         {0, 0, -1}},
        {"box turned 90 about y is hit on its side",
         BOX,
         {{5, 0, 0}, {0, 90, 0}, {4, 1, 1}},
         {{}, {1, 0, 0}},
         inf,
         true,
         4.5f,
         {-1, 0, 0}},
        {"diagonal ray enters through the near face",
         BOX,
         {{3, 0, 4}, {}, {2, 2, 2}},
         {{}, {1, 0, 1}},
         inf,
         true,
         std::sqrt(18.f),
         {0, 0, -1}},
        {"box missed to the side", BOX, {{0, 0, 5}}, {{2, 0, 0}, {0, 0, 1}}, inf, false, 0, {}},
        {"box behind the ray", BOX, {{0, 0, -5}}, {{}, {0, 0, 1}}, inf, false, 0, {}},
        {"box beyond max distance", BOX, {{0, 0, 5}}, {{}, {0, 0, 1}}, 4.4f, false, 0, {}},
        {"box at exactly max distance", BOX, {{0, 0, 5}}, {{}, {0, 0, 1}}, 4.5f, true, 4.5f, {0, 0, -1}},
        {"ray starting inside a box", BOX, {{0, 0, 0}, {}, {3, 3, 3}}, {{}, {0, 0, 1}}, inf, false, 0, {}},
        {"zero scale box is never hit", BOX, {{0, 0, 5}, {}, {0, 1, 1}}, {{}, {0, 0, 1}}, inf, false, 0, {}},
        {"zero direction hits nothing", BOX, {{0, 0, 5}}, {{}, {0, 0, 0}}, inf, false, 0, {}},
        {"ground plane from above", PLANE, {}, {{3, 10, 4}, {0, -1, 0}}, inf, true, 10, {0, 1, 0}},
        {"ground plane from below faces the ray",
         PLANE,
         {},
         {{0, -3, 0}, {0, 1, 0}},
         inf,
         true,
         3,
         {0, -1, 0}},
        {"slanted ray onto a raised plane",
         PLANE,
         {{0, 2, 0}},
         {{0, 12, -10}, {0, -1, 1}},
         inf,
         true,
         std::sqrt(200.f),
         {0, 1, 0}},
        {"ray parallel to the plane", PLANE, {}, {{0, 1, 0}, {1, 0, 0}}, inf, false, 0, {}},
        {"plane turned into a wall",
         PLANE,
         {{0, 0, 5}, {90, 0, 0}},
         {{}, {0, 0, 1}},
         inf,
         true,
         5,
         {0, 0, -1}},
        {"unbounded plane far out", PLANE, {}, {{1000, 1, 1000}, {0, -1, 0}}, inf, true, 1, {0, 1, 0}},
        {"bounded plane inside its size",
         BOUNDED_PLANE,
         {},
         {{4, 1, -4}, {0, -1, 0}},
         inf,
         true,
         1,
         {0, 1, 0}},
        {"bounded plane outside its size", BOUNDED_PLANE, {}, {{6, 1, 0}, {0, -1, 0}}, inf, false, 0, {}},
        {"bounded plane scaled up",
         BOUNDED_PLANE,
         {{}, {}, {2, 1, 2}},
         {{6, 1, 0}, {0, -1, 0}},
         inf,
         true,
         1,
         {0, 1, 0}},
        {"sphere ahead", SPHERE, {{0, 0, 10}}, {{}, {0, 0, 1}}, inf, true, 9.5f, {0, 0, -1}},
        {"sphere scaled by its largest axis",
         SPHERE,
         {{0, 0, 10}, {}, {1, 6, 2}},
         {{}, {0, 0, 1}},
         inf,
         true,
         7,
         {0, 0, -1}},
        {"sphere off centre",
         SPHERE,
         {{0, 0, 10}},
         {{0.18f, 0.24f, 0}, {0, 0, 1}},
         inf,
         true,
         9.6f,
         {0.36f, 0.48f, -0.8f}},
        {"sphere missed", SPHERE, {{0, 0, 10}}, {{0.6f, 0, 0}, {0, 0, 1}}, inf, false, 0, {}},
        {"ray starting inside a sphere", SPHERE, {{0, 0, 0}}, {{}, {0, 0, 1}}, inf, false, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new engine per row: a collider left from an earlier row could be hit in one that
        // expects a miss.
        Engine eng;
        auto* obj = place(eng, "target", c.at);
        switch (c.shape) {
            case BOX:
                obj->addComponent<BoxCollider>();
                break;
            case PLANE:
                obj->addComponent<PlaneCollider>();
                break;
            case BOUNDED_PLANE:
                // Same component as the plain plane, but limited to its size: x 4 is inside and x
                // 6 outside, until a scale of 2 brings x 6 inside.
                obj->addComponent<PlaneCollider>()->bounded = true;
                break;
            case SPHERE:
                obj->addComponent<SphereCollider>();
                break;
        }
        const auto hit = Physics::raycast(c.ray, c.maxDistance);
        // Stops the test at the first wrong row, since the checks below read the hit and an empty
        // one has nothing to read.
        ASSERT_EQ(hit.has_value(), c.wantHit);
        if (!hit) continue;
        EXPECT_EQ(hit->gameObject(), obj);
        EXPECT_EQ(hit->transform(), &obj->transform());
        EXPECT_NEAR(hit->distance, c.wantDistance, EPS);
        // The wanted point follows from the ray and the wanted distance, so the table need not
        // list it.
        EXPECT_TRUE(Vector3::approxEqual(hit->point, c.ray.getPoint(c.wantDistance), EPS));
        EXPECT_TRUE(Vector3::approxEqual(hit->normal, c.wantNormal, EPS))
            << hit->normal.x << ", " << hit->normal.y << ", " << hit->normal.z;
    }
}

TEST(PhysicsShapes, ParentTransformsApply) {
    Engine eng;
    auto* parent = place(eng, "parent", {{0, 0, 3}, {0, 0, 0}, {2, 2, 2}});
    auto* child = place(eng, "child", {{0, 0, 2}}, parent);  // world z 3 + 2 x 2 = 7
    auto* box = child->addComponent<BoxCollider>();
    box->center = {0, 0, 0.5f};  // world z 8, half size 0.5 x 2 = 1
    const auto hit = Physics::raycast(Ray({0, 0, 0}, {0, 0, 1}));
    ASSERT_TRUE(hit);
    // The near face is at 8 - 1 = 7.
    EXPECT_NEAR(hit->distance, 7.f, EPS);

    parent->transform().setEulerAngles({0, 90, 0});  // the box swings round to x 5, z 3
    // No frame runs after the turn, so the raycast must use the parent's current transform and not
    // one stored earlier.
    EXPECT_FALSE(Physics::raycast(Ray({0, 0, 0}, {0, 0, 1})));
    const auto side = Physics::raycast(Ray({0, 0, 3}, {1, 0, 0}));
    ASSERT_TRUE(side);
    // Centre at x 5 less the half size of 1.
    EXPECT_NEAR(side->distance, 4.f, EPS);
    EXPECT_TRUE(Vector3::approxEqual(side->normal, {-1, 0, 0}, EPS));
}

TEST(PhysicsLayers, NamesAndMasks) {
    // Returns true again if another test has already given layer 8 this name, so the tests may run
    // in either order.
    ASSERT_TRUE(Layers::define(8, "ClickPlane"));
    struct NameCase {
        const char* name;
        int want;
    };
    // Names are matched by case, so "ui" is not "UI". Unknown and empty names both give -1.
    const NameCase names[] = {{"Default", 0}, {"Ignore Raycast", 2}, {"UI", 5}, {"ClickPlane", 8},
                              {"ui", -1},     {"Nope", -1},          {"", -1}};
    for (const auto& c : names) EXPECT_EQ(Layers::nameToLayer(c.name), c.want) << c.name;
    EXPECT_EQ(Layers::layerToName(5), "UI");
    // 31 is a valid layer without a name, while 32 and -1 lie outside the range; all three give an
    // empty string.
    EXPECT_EQ(Layers::layerToName(31), "");
    EXPECT_EQ(Layers::layerToName(32), "");
    EXPECT_EQ(Layers::layerToName(-1), "");

    struct DefineCase {
        int layer;
        const char* name;
        bool want;
    };
    // Repeating a definition succeeds, but a name belongs to one layer and a built-in layer keeps
    // its own. Layers run from 0 to 31, and an empty name is refused even for a free one.
    const DefineCase defines[] = {
        {8, "ClickPlane", true},   // again, same name
        {9, "ClickPlane", false},  // name taken
        {5, "Menus", false},       // built in
        {32, "Far", false},       {-1, "Neg", false}, {10, "", false},
    };
    for (const auto& c : defines)
        EXPECT_EQ(Layers::define(c.layer, c.name), c.want) << c.layer << " " << c.name;
    // The refused definition above must leave no name behind.
    EXPECT_EQ(Layers::layerToName(9), "");

    // The unknown name adds no bit: 32 | 256 = 288.
    EXPECT_EQ(Layers::getMask({"UI", "ClickPlane", "Nope"}), (1u << 5) | (1u << 8));
    EXPECT_EQ(Layers::getMask(std::vector<std::string>{"Default"}), 1u);
    EXPECT_EQ(Layers::getMask({}), 0u);
    EXPECT_EQ(Physics::DEFAULT_RAYCAST_LAYERS & Layers::bit(Layers::IGNORE_RAYCAST), 0u);
}

TEST(PhysicsRaycast, NearestAmongActiveCollidersOnTheMask) {
    ASSERT_TRUE(Layers::define(8, "ClickPlane"));
    // Active belongs to the object and enabled to its collider; either one being false must hide
    // the target.
    struct Target {
        const char* name;
        float z;
        int layer;
        bool active = true, enabled = true;
    };
    // The hidden and ignored targets stand nearest to the ray's start, so a filter that fails puts
    // its target first in the result. "far" and "tie" share a depth on purpose.
    const std::vector<Target> scene = {
        {"far", 20, Layers::DEFAULT},
        {"ui", 5, Layers::UI},
        {"click", 10, 8},
        {"ignored", 2, Layers::IGNORE_RAYCAST},
        {"inactive", 1, Layers::DEFAULT, false},
        {"disabled", 1.5f, Layers::DEFAULT, true, false},
        {"tie", 20, Layers::DEFAULT},
    };
    struct Case {
        const char* name;
        uint32_t mask;
        float maxDistance;
        std::vector<std::string> wantAll;  // nearest first
    };
    // Distances count from z -1 to the near face: "click" is at 9.5 + 1 = 10.5, within 12, and
    // "far" at 20.5, beyond it. At equal distance the object created first comes first.
    const Case cases[] = {
        {"default mask skips Ignore Raycast",
         Physics::DEFAULT_RAYCAST_LAYERS,
         Physics::INFINITE_DISTANCE,
         {"ui", "click", "far", "tie"}},
        {"every layer", Layers::ALL, Physics::INFINITE_DISTANCE, {"ignored", "ui", "click", "far", "tie"}},
        {"UI only", Layers::getMask({"UI"}), Physics::INFINITE_DISTANCE, {"ui"}},
        {"click plane and default",
         Layers::getMask({"ClickPlane", "Default"}),
         Physics::INFINITE_DISTANCE,
         {"click", "far", "tie"}},
        {"within 12 units", Physics::DEFAULT_RAYCAST_LAYERS, 12, {"ui", "click"}},
        {"nothing on the mask", Layers::getMask({"Water"}), Physics::INFINITE_DISTANCE, {}},
        {"negative distance", Layers::ALL, -1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Engine eng;
        for (const auto& t : scene) {
            auto* obj = place(eng, t.name, {{0, 0, t.z}});
            obj->setLayer(t.layer);
            // The collider is added to an active object and switched off afterwards, so it has to
            // leave the set of enabled colliders, not merely fail to enter it. The same goes for
            // deactivating the object below.
            obj->addComponent<BoxCollider>()->setEnabled(t.enabled);
            obj->setActive(t.active);
        }
        // Starts at z -1, outside all the boxes, because a ray that starts inside one does not hit
        // it.
        const Ray ray({0, 0, -1}, {0, 0, 1});
        std::vector<std::string> got;
        for (const RaycastHit& h : Physics::raycastAll(ray, c.maxDistance, c.mask))
            got.push_back(h.gameObject()->name());
        EXPECT_EQ(got, c.wantAll);
        // The single raycast must agree with the first entry of the full list, or be empty when
        // the list is.
        const auto nearest = Physics::raycast(ray, c.maxDistance, c.mask);
        ASSERT_EQ(nearest.has_value(), !c.wantAll.empty());
        if (nearest) {
            EXPECT_EQ(nearest->gameObject()->name(), c.wantAll.front());
        }
    }
}

TEST(PhysicsRaycast, CollidersLeaveWithTheirObjects) {
    Engine eng;
    auto* obj = place(eng, "box", {{0, 0, 5}});
    auto* box = obj->addComponent<BoxCollider>();
    const Ray ray({}, {0, 0, 1});
    EXPECT_TRUE(Physics::raycast(ray));
    obj->setActive(false);
    EXPECT_FALSE(Physics::raycast(ray));
    obj->setActive(true);
    EXPECT_TRUE(Physics::raycast(ray));
    // Destroys just the collider; its object lives on.
    eng.destroy(box);
    EXPECT_FALSE(Physics::raycast(ray));  // gone from the destroy call on
    // Lets the engine finish the removal before the shared list is read. The list is process-wide,
    // so it is empty only if no other engine has left a collider in it.
    eng.frame();
    EXPECT_TRUE(engine::Collider::enabledColliders().empty());
}
