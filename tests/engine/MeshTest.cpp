/*
 * Checks keyframe curves, meshes and compute buffers through small hand-built inputs whose results
 * can be worked out on paper. The mesh also goes through a component on a live object, so its
 * effect on the scene snapshot text is covered. The buffer is reached by name through a material,
 * and one shared buffer is followed from binding to release.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "engine/AnimationCurve.h"
#include "engine/ComputeBuffer.h"
#include "engine/Engine.h"
#include "engine/Material.h"
#include "engine/Mesh.h"
#include "engine/MeshFilter.h"
#include "engine/SceneSnapshot.h"

using engine::AnimationCurve;

namespace {

TEST(AnimationCurve, EvaluatesHermiteSpansAndHoldsTheEnds) {
    const float inf = std::numeric_limits<float>::infinity();
    // Each key is time, value and two tangents. The later key comes first here, so the final check
    // on keys()[0] proves the sorting.
    const AnimationCurve smooth({{1.0f, 3.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}});
    const AnimationCurve sloped({{0.0f, 0.0f, 1.0f, 1.0f}, {2.0f, 2.0f, 1.0f, 1.0f}});
    const AnimationCurve stepped({{0.0f, 1.0f, 0.0f, inf}, {1.0f, 5.0f, 0.0f, 0.0f}});
    struct Case {
        const char* name;
        const AnimationCurve& curve;
        float time, want;
    };
    // At 0.25 smoothstep gives 3 * 0.0625 - 2 * 0.015625 = 0.15625, times the rise of 2. The
    // sloped curve spans 2 seconds, so it stays on its line only if tangents are multiplied by
    // that length.
    const Case cases[] = {
        {"before the first key", smooth, -4.0f, 1.0f},
        {"after the last key", smooth, 9.0f, 3.0f},
        {"flat tangents: smoothstep", smooth, 0.25f, 1.0f + 2.0f * 0.15625f},
        {"middle of flat tangents", smooth, 0.5f, 2.0f},
        {"tangents along the line stay on it", sloped, 0.5f, 0.5f},
        {"tangents scale with the span", sloped, 1.5f, 1.5f},
        {"infinite tangent holds the left key", stepped, 0.99f, 1.0f},
        {"on a key", stepped, 1.0f, 5.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.curve.evaluate(c.time), c.want, 1e-5f);
    }
    EXPECT_EQ(AnimationCurve().evaluate(0.5f), 0.0f);
    ASSERT_EQ(smooth.keys().size(), 2u);
    EXPECT_EQ(smooth.keys()[0].time, 0.0f);  // kept in time order
}

TEST(Mesh, NormalsPointToTheClockwiseSideAndTheSnapshotCountsTheMesh) {
    engine::Engine eng;
    auto mesh = std::make_shared<engine::Mesh>();
    // Two triangles of a unit square in the ground plane, clockwise seen from above, and a vertex
    // that no triangle uses.
    mesh->vertices = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {1, 0, 1}, {5, 5, 5}};
    mesh->triangles = {0, 1, 2, 2, 1, 3};
    mesh->recalculateNormals();
    ASSERT_EQ(mesh->normals.size(), 5u);
    for (int v = 0; v < 4; ++v)
        EXPECT_TRUE(engine::Vector3::approxEqual(mesh->normals[static_cast<size_t>(v)], {0, 1, 0}));
    // With no triangle to add to it, the normal stays zero instead of turning into NaN when
    // normalised.
    EXPECT_EQ(mesh->normals[4], engine::Vector3{});

    engine::GameObject* holder = eng.createObject("Terrain");
    auto* filter = holder->addComponent<engine::MeshFilter>();
    // A filter without a mesh adds nothing to the object's line.
    EXPECT_NE(engine::SceneSnapshot::capture(eng).find("  Terrain\n"), std::string::npos);
    filter->mesh = mesh;
    EXPECT_NE(engine::SceneSnapshot::capture(eng).find("  Terrain | mesh 5 vertices 2 triangles\n"),
              std::string::npos);
}

TEST(ComputeBuffer, BoundByNameFilledAndReleased) {
    engine::Materials materials;
    auto buffer = std::make_shared<engine::ComputeBuffer>(3);
    materials.get("terrain").setBuffer("_humidity", buffer);
    materials.get("terrain").setInt("_mapsize", 84);
    // One word more than the buffer holds; the extra one is dropped.
    const uint32_t words[] = {7u, 8u, 9u, 10u};
    buffer->setData(words);
    const engine::Material* terrain = materials.find("terrain");
    ASSERT_TRUE(terrain && terrain->getBuffer("_humidity"));
    EXPECT_EQ(terrain->getBuffer("_humidity")->data(), (std::vector<uint32_t>{7u, 8u, 9u}));
    EXPECT_EQ(terrain->getInt("_mapsize"), 84);
    EXPECT_EQ(terrain->getBuffer("_terrain"), nullptr);
    buffer->release();
    // After release this upload is ignored, so the upload count stays at 1.
    buffer->setData(words);
    EXPECT_TRUE(buffer->isReleased());
    EXPECT_EQ(buffer->count(), 0u);
    EXPECT_EQ(buffer->uploadCount(), 1);
}

}  // namespace
