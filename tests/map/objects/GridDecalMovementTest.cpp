/*
 * Moves an object between two neighbouring hexes and checks that its decal is placed again only
 * when the hex changes.
 */
#include "map/objects/GridDecalMovement.h"

#include <gtest/gtest.h>

#include "core/geometry/Utils.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"

TEST(GridDecalMovement, TheDecalJumpsOnlyWhenAnotherHexIsEntered) {
    engine::Engine eng;
    engine::GameObject* mover = eng.createObject("mover");
    auto* grid = mover->addComponent<GridDecalMovement>();
    grid->gridDecal = eng.createObject("decal");
    // Shifts the decal one column from the mover's hex: entering (10, 10) puts it on (11, 10).
    grid->x_offset = 1;
    const engine::Vector3 a = Utils::coordToVec({10, 10});
    const engine::Vector3 b = Utils::coordToVec({11, 10});
    // Moving within hex (10, 10) keeps the decal where it was put on entering, even when moved away.
    mover->transform().localPosition = a;
    eng.step(0.1f);
    EXPECT_EQ(grid->currBLposition, (Int2D{10, 10}));
    EXPECT_EQ(grid->gridDecal->transform().localPosition, Utils::coordToVec({11, 10}, 0.f));
    // Displaced by hand, so that a second placement within the same hex would show.
    grid->gridDecal->transform().localPosition = {};
    mover->transform().localPosition = a + (b - a) * 0.3f;
    eng.step(0.1f);
    EXPECT_EQ(grid->gridDecal->transform().localPosition, engine::Vector3{});
    // At 0.3 of the way the mover is still nearer to a; at 0.7 it is nearer to b, which makes (11,
    // 10) the current hex.
    mover->transform().localPosition = a + (b - a) * 0.7f;
    eng.step(0.1f);
    EXPECT_EQ(grid->currBLposition, (Int2D{11, 10}));
    EXPECT_EQ(grid->gridDecal->transform().localPosition, Utils::coordToVec({12, 10}, 0.f));
}
