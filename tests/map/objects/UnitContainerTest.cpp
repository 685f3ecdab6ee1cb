#include "map/objects/UnitContainer.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/Animator.h"
#include "engine/MeshRenderer.h"
#include "map/objects/EntityFixture.h"

using engine::Quaternion;
using engine::Vector3;

TEST(UnitContainer, RunsAMoveToTheCounterpartsHexAndRestsAfterIt) {
    EntityWorld w;
    w.wakePool();
    MilitaryUnit unit = unitAt(PlayerEntityType::ARCHER, 1, {10, 10});
    unit.r = 2;
    w.pool->assignEntityContainer(unit, false);
    auto* c = dynamic_cast<UnitContainer*>(unit.container);
    ASSERT_NE(c, nullptr);
    c->context = w.view;
    ASSERT_EQ(c->animators.size(), 1u);
    engine::Animator* animator = c->animators.front();
    for (const char* state : EntityContainer::animationStateNames())
        EXPECT_TRUE(animator->hasParameter(state));
    EXPECT_TRUE(Quaternion::approxEqual(c->transform().localRotation, unit.getRotation()));

    auto there = std::make_shared<EntityAction>();
    there->aT = EntityAction::ActionType::MOVE;
    there->p = {11, 10};
    there->v = true;
    auto move = std::make_shared<EntityAction>();
    move->aT = EntityAction::ActionType::MOVE;
    move->s = true;
    move->p = unit.p;
    move->c = there;
    move->v = true;
    c->playAction(move, true, false);
    ASSERT_EQ(c->currentAnimParts.size(), 1u);
    EXPECT_FLOAT_EQ(c->getCurrentAnimLength(), EntityContainer::ANIM_LENGTH_RUNNING);
    w.eng.step(0.5f);
    EXPECT_TRUE(animator->getBool("isRunning"));
    EXPECT_FALSE(animator->getBool("isIdle"));
    w.eng.step(0.5f);
    w.eng.step(0.1f);
    EXPECT_FALSE(c->getRunningUnitAction());
    EXPECT_TRUE(animator->getBool("isIdle"));
    EXPECT_FALSE(animator->getBool("isRunning"));
    EXPECT_TRUE(Vector3::approxEqual(c->transform().localPosition, Utils::coordToVec(there->p, 0.f), 1e-3f));
    EXPECT_TRUE(Quaternion::approxEqual(c->transform().localRotation, move->getEndRotation(), 1e-4f));

    // A shot turns the shooter, then fires.
    auto shot = std::make_shared<EntityAction>(*move);
    shot->aT = EntityAction::ActionType::RANGEATTACK;
    c->playAction(shot, true, false);
    EXPECT_EQ(c->currentAnimParts.size(), 2u);
}

TEST(UnitContainer, PlacesTurnsAndParksItsModel) {
    EntityWorld w;
    w.wakePool();
    MilitaryUnit unit = unitAt(PlayerEntityType::MELEESHIP, 0, {4, 7});
    w.pool->assignEntityContainer(unit, false);
    auto* c = dynamic_cast<UnitContainer*>(unit.container);
    ASSERT_NE(c, nullptr);
    const Quaternion facing = Quaternion::euler(0.f, 33.f, 0.f);
    c->overridePosRot({8, 9}, facing);
    EXPECT_TRUE(Vector3::approxEqual(c->transform().localPosition, Utils::coordToVec({8, 9}, 0.f)));
    EXPECT_TRUE(Quaternion::approxEqual(c->transform().localRotation, facing));
    c->transform().localScale = Vector3::one * 0.3f;
    c->resetTransform();
    EXPECT_TRUE(Vector3::approxEqual(c->transform().localScale, c->standardScale));
    EXPECT_TRUE(Vector3::approxEqual(c->transform().localPosition, unit.getPosition()));

    auto* mesh = c->gameObject().getComponentInChildren<engine::MeshRenderer>(true);
    ASSERT_NE(mesh, nullptr);
    ASSERT_NE(mesh->sharedMaterial, nullptr);
    EXPECT_EQ(mesh->sharedMaterial->name(), "materials/units/antike_ships/0");
    w.pool->freeEntityContainer(unit);
    EXPECT_TRUE(c->gameObject().activeSelf());
    EXPECT_FALSE(mesh->enabled());
    w.pool->assignEntityContainer(unit, false);
    EXPECT_TRUE(mesh->enabled());
}
