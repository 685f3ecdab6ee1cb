#include "map/objects/PirateBaseContainer.h"

#include <gtest/gtest.h>

#include <memory>

#include "map/objects/EntityFixture.h"
#include "world/model/PirateBase.h"
#include "world/rules/RulesTestSupport.h"

using engine::Quaternion;
using engine::Vector3;

namespace {

struct BaseWorld {
    EntityWorld w;
    PirateBase base;
    PirateBaseContainer* c = nullptr;

    BaseWorld() {
        rulestest::loadFixtureConfig();
        w.wakePool();
        base.t = PlayerEntityType::PIRATEBASELAND;
        base.p = {10, 10};
        base.o = -1;
        base.i = 9;
        base.h = base.getMaxHp();
        w.pool->assignEntityContainer(base, false);
        c = dynamic_cast<PirateBaseContainer*>(EntityContainer::of(base.container));
        if (c) c->context = w.view;
    }
    // An action of the base against a counterpart at hex.
    std::shared_ptr<EntityAction> against(EntityAction::ActionType type, Int2D hex, bool source) {
        auto a = std::make_shared<EntityAction>();
        a->aT = type;
        a->p = base.p;
        a->s = source;
        a->v = true;
        a->c = std::make_shared<EntityAction>();
        a->c->p = hex;
        a->c->aT = type;
        a->d = Utils::distanceInTilewidthFractions(base.p, hex);
        return a;
    }
};

}  // namespace

TEST(PirateBaseContainer, SunkInMeleeIsHandedBackAfterSinking) {
    BaseWorld s;
    ASSERT_NE(s.c, nullptr);
    auto sunk = s.against(EntityAction::ActionType::MELEEATTACK, {11, 10}, false);
    sunk->k = true;
    const Vector3 start = s.c->transform().localPosition;
    s.c->playAction(sunk, true, false);
    EXPECT_FLOAT_EQ(s.c->getCurrentAnimLength(), 2.82f);
    for (int i = 0; i < 60 * 2.8; ++i) s.w.eng.step(1.f / 60.f);
    EXPECT_TRUE(s.w.view->freed.empty());
    EXPECT_LT(s.c->transform().localPosition.y, start.y - 4.f);
    for (int i = 0; i < 6; ++i) s.w.eng.step(1.f / 60.f);
    ASSERT_EQ(s.w.view->freed.size(), 1u);
}

TEST(PirateBaseContainer, WeaponsTurnOnFromWhereTheLastActionLeftThem) {
    BaseWorld s;
    ASSERT_EQ(s.c->weapons.size(), 2u);
    const Quaternion east =
        s.against(EntityAction::ActionType::RANGEATTACK, {13, 10}, true)->getEndRotation();
    const Quaternion north =
        s.against(EntityAction::ActionType::RANGEATTACK, {10, 14}, true)->getEndRotation();

    s.c->playAction(s.against(EntityAction::ActionType::RANGEATTACK, {13, 10}, true), true, false);
    for (int i = 0; i < 100; ++i) s.w.eng.step(1.f / 60.f);  // past the 1.5 s of turn and shot
    for (engine::GameObject* weapon : s.c->weapons)
        EXPECT_NEAR(Quaternion::angle(weapon->transform().rotation(), east), 0.f, 0.01f);

    // Halfway through the next turn (15 frames of 1/60 s into 0.5 s) the weapons stand halfway
    // between east and north.
    s.c->playAction(s.against(EntityAction::ActionType::RANGEATTACK, {10, 14}, true), true, false);
    for (int i = 0; i < 15; ++i) s.w.eng.step(1.f / 60.f);
    const Quaternion half = Quaternion::slerp(east, north, 0.5f);
    for (engine::GameObject* weapon : s.c->weapons)
        EXPECT_NEAR(Quaternion::angle(weapon->transform().rotation(), half), 0.f, 0.1f);
}

// The sound a base plays on entering a state: its own for melee, shooting and death, the shooter's
// hit when shot at (an archer of level 2 here), the siege sound on surrender, none but a number on
// healing.
TEST(PirateBaseContainer, SoundsByState) {
    struct Case {
        int32_t state;
        const char* clip;  // the start of the sound's clip name; empty: none
    };
    const Case cases[] = {
        {EntityContainer::isFighting, "units/18/0/melee"},
        {EntityContainer::isBombarding, "units/18/0/bombard"},
        {EntityContainer::isBombarded, "units/4/2/hit"},
        {EntityContainer::isDying, "units/18/0/death"},
        {EntityContainer::isSurrendering, "map/city_siege"},
        {EntityContainer::isHealing, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clip);
        BaseWorld s;
        ASSERT_NE(s.c, nullptr);
        s.w.focusOn(Utils::coordToVec(s.base.p, 0.f));
        auto shot = s.against(EntityAction::ActionType::HEALING, {11, 10}, false);
        shot->a = 5;
        shot->c->t = PlayerEntityType::ARCHER;
        shot->c->l = 2;
        s.c->runningAction = shot;
        s.c->changeAnimation(c.state);
        const std::string playing = s.c->runningSound && s.c->runningSound->second.clip_DE
                                        ? s.c->runningSound->second.clip_DE->name
                                        : "";
        EXPECT_EQ(playing.substr(0, std::string(c.clip).size()), c.clip);
        EXPECT_EQ(playing.empty(), std::string(c.clip).empty());
    }
}
