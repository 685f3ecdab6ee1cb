#include "map/objects/RotatingObject.h"

#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"

using engine::Quaternion;

namespace {

// Wired before it wakes, as a scene builder does.
RotatingObject* syncedAt(engine::Engine& eng, const char* name) {
    engine::GameObject* o = eng.createObject(name);
    o->setActive(false);
    auto* r = o->addComponent<RotatingObject>();
    r->syncedRotation = true;
    o->setActive(true);
    return r;
}

}  // namespace

TEST(RotatingObject, SyncedObjectsTurnInStepFromTheSceneLoad) {
    engine::Engine eng;
    eng.registerScene("Map", [](engine::Engine&) {});
    eng.step(3.f);  // time before the load does not count
    eng.loadScene("Map");
    eng.step(0.f);
    RotatingObject* early = syncedAt(eng, "early");
    eng.step(0.5f);
    // One that appears later stands where the first one is at once.
    RotatingObject* late = syncedAt(eng, "late");
    EXPECT_NEAR(Quaternion::angle(late->transform().rotation(), Quaternion::euler(0.f, 75.f, 0.f)), 0.f,
                0.01f);
    eng.step(0.25f);
    for (const RotatingObject* o : {early, late})
        EXPECT_NEAR(Quaternion::angle(o->transform().rotation(), Quaternion::euler(0.f, 112.5f, 0.f)), 0.f,
                    0.01f);
}

TEST(RotatingObject, UnsyncedTurnsAboutItsOwnAxes) {
    engine::Engine eng;
    engine::GameObject* o = eng.createObject("spinner");
    o->transform().localRotation = Quaternion::euler(90.f, 0.f, 0.f);
    o->addComponent<RotatingObject>();
    eng.step(0.2f);  // 30 degrees about its own up axis
    const Quaternion want = Quaternion::euler(90.f, 0.f, 0.f) * Quaternion::euler(0.f, 30.f, 0.f);
    EXPECT_NEAR(Quaternion::angle(o->transform().rotation(), want), 0.f, 0.01f);
}
