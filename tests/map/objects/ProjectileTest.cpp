/*
 * Fires projectiles from a unit's container and checks their flight time, the cases in which they
 * vanish at once, and where and with which effect they land. Shot builds the whole scene in its
 * constructor, including the first step, so a test starts with a projectile that is already flying
 * or already rejected. Effects are found by name among the container's dependent objects, and a
 * Handle tells when the projectile is gone.
 */
#include "map/objects/Projectile.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/GameObject.h"
#include "engine/Handle.h"
#include "engine/Transform.h"
#include "engine/VisualEffect.h"
#include "map/objects/EntityFixture.h"

using engine::GameObject;
using engine::Quaternion;
using engine::Vector3;
using ActionType = EntityAction::ActionType;

namespace {

// A unit's container on hex (10, 10) in the camera's view, busy with an action, and its projectile.
struct Shot {
    EntityWorld w;
    MilitaryUnit unit = unitAt(PlayerEntityType::ARCHER, 1, {10, 10});
    ScriptedContainer* c = nullptr;
    engine::Handle<GameObject> object;
    Projectile* projectile = nullptr;

    // action: null for none; the counterpart stands on `to` unless noCounterpart.
    Shot(std::optional<ActionType> type, Int2D to, PlayerEntityType counterpart = PlayerEntityType::SPEARMAN,
         bool noCounterpart = false) {
        w.wakePool();
        w.focusOn(unit.getPosition());
        c = w.eng.createObject("unit", w.pool->entityParent)->addComponent<ScriptedContainer>();
        c->context = w.view;
        c->entity = &unit;
        unit.container = c;
        c->resetAll(false);
        // Without a type the container gets no action at all, which is the first of the cases that
        // leave nothing to fly.
        if (type) {
            auto action = std::make_shared<EntityAction>();
            action->aT = *type;
            action->s = true;
            action->p = unit.p;
            if (!noCounterpart) {
                action->c = std::make_shared<EntityAction>();
                action->c->p = to;
                action->c->t = counterpart;
            }
            // Set before playAction() so that the action has something to play. Its 5 s outlast
            // the longest flight here, about 0.79 s, so the container is still busy on impact.
            c->script = [](ScriptedContainer& s) {
                s.add<EntityContainer::AnimStanding>(5.f, EntityContainer::isIdle);
            };
            c->playAction(action, true, false);
        }
        GameObject* o = w.eng.instantiate(Projectile::LAND_TEMPLATE, w.pool->entityParent);
        o->transform().setPosition(unit.getPosition());
        o->transform().setRotation(Quaternion::lookRotation(Utils::coordToVec(to, 0.f) - unit.getPosition()));
        object = o;
        projectile = o->getComponent<Projectile>();
        // Has to be set before the step below, because the projectile starts there and takes its
        // action and target from the container.
        projectile->container = c;
        w.eng.step(0.f);  // starts it
    }
    int effects(const std::string& name) const {
        int n = 0;
        // Entries whose object no longer exists are skipped.
        for (const auto& d : c->dependendObjects)
            if (d && d->name() == name) ++n;
        return n;
    }
};

}  // namespace

TEST(Projectile, FlightTimeByAttack) {
    struct Case {
        const char* name;
        ActionType type;
        Int2D to;
        float want, tolerance;  // s
    };
    const float tip = 1.5f;  // the arrow's tip lies this far ahead
    // Hexes in a row lie 24 apart and each takes 0.2 s, so two hexes give (48 - 1.5) / 24 x 0.2 =
    // 0.3875 s and four give 0.7875 s. On its own hex there is no distance left and the time is a
    // fixed 0.01 s.
    const Case cases[] = {
        {"melee", ActionType::MELEEATTACK, {11, 10}, 0.06f, 0.02f},
        {"ranged over two hexes", ActionType::RANGEATTACK, {12, 10}, (48.f - tip) / 24.f * 0.2f, 0.02f},
        {"ranged over four hexes", ActionType::RANGEATTACK, {14, 10}, (96.f - tip) / 24.f * 0.2f, 0.02f},
        {"ranged onto its own hex", ActionType::RANGEATTACK, {10, 10}, 0.01f, 0.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shot s(c.type, c.to);
        ASSERT_TRUE(s.object);
        // The small addition covers float rounding, as the last case has no tolerance of its own.
        EXPECT_NEAR(s.projectile->liveTimeStart, c.want, c.tolerance + 1e-5f);
        EXPECT_GE(s.projectile->liveTimeStart, Projectile::MIN_FLIGHT_TIME);
        EXPECT_EQ(s.effects(Projectile::SPAWN_EFFECT), 1);
    }
}

TEST(Projectile, GoneAtOnceWithoutAnAttackToFly) {
    struct Case {
        const char* name;
        std::optional<ActionType> type;
        bool noCounterpart;
    };
    for (const Case& c : {Case{"no action", std::nullopt, false}, Case{"a move", ActionType::MOVE, false},
                          Case{"an attack without counterpart", ActionType::RANGEATTACK, true}}) {
        SCOPED_TRACE(c.name);
        Shot s(c.type, {12, 10}, PlayerEntityType::SPEARMAN, c.noCounterpart);
        // Shot has already stepped once; this step also has zero length, so the projectile cannot
        // have vanished by flying its time out.
        s.w.eng.step(0.f);
        EXPECT_FALSE(s.object);
        // Neither a spawn nor an impact effect may be left behind.
        EXPECT_TRUE(s.c->dependendObjects.empty());
    }
}

TEST(Projectile, LandsOnTheHexSurfaceWithTheImpactOfItsTarget) {
    // Only the counterpart's type differs between the two runs, so it alone decides which impact
    // effect is expected.
    for (PlayerEntityType target : {PlayerEntityType::SPEARMAN, PlayerEntityType::CITY}) {
        SCOPED_TRACE(enumName(target));
        Shot s(ActionType::RANGEATTACK, {12, 10}, target);
        const std::string want =
            target == PlayerEntityType::CITY ? Projectile::CITY_IMPACT_EFFECT : Projectile::IMPACT_EFFECT;
        // Small frames: the last one before impact still lies a frame up the arc.
        for (int i = 0; i < 960 && s.object; ++i) s.w.eng.step(1.f / 960.f);
        EXPECT_FALSE(s.object);
        // Fatal on purpose: without a matching effect the loop below would check nothing and pass.
        ASSERT_EQ(s.effects(want), 1);
        for (const auto& d : s.c->dependendObjects)
            if (d && d->name() == want) {
                EXPECT_NEAR(d->transform().position().y, Projectile::HEX_SURFACE_HEIGHT, 0.2f);
                // About where the counterpart stands, less the random part of the flight.
                EXPECT_NEAR(d->transform().position().x, Utils::coordToVec({12, 10}, 0.f).x, 3.f);
                EXPECT_NE(d->getComponent<engine::VisualEffect>(), nullptr);
            }
    }
}
