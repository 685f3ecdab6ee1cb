/*
 * Checks how an action and its counterpart are copied, turned into rotations and text, and carried
 * through JSON. Most tests start from a pair whose two actions point at each other through c, so
 * copying and writing must stop after one step instead of going round forever. The shared pointers
 * form a cycle, and whoever builds or copies such a pair has to cut it by hand.
 */
#include "world/model/EntityAction.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/net/JsonRecordReader.h"

namespace {

using ActionType = EntityAction::ActionType;

// An attack of entity 1 at (2, 3) on entity 2 at (3, 3), linked both ways.
struct Pair {
    std::shared_ptr<EntityAction> attack = std::make_shared<EntityAction>();
    std::shared_ptr<EntityAction> hit = std::make_shared<EntityAction>();

    // The two sides fill different fields: the attack has a rotation and global loot, the hit has
    // k and two entries of local loot. A field that ends up on the wrong side is therefore
    // noticed.
    Pair() {
        attack->i = 1;
        attack->aT = ActionType::MELEEATTACK;
        attack->s = true;
        attack->t = PlayerEntityType::SWORDSMAN;
        attack->l = 2;
        attack->p = {2, 3};
        attack->pR = 10.0f;
        attack->r = 4;
        attack->v = true;
        attack->a = 6.5f;
        attack->d = 1.0f;
        attack->glt = EntityAction::GlobalLoot{{GlobalResource::GOLD, 12.5f}};
        hit->i = 2;
        hit->aT = ActionType::MELEEATTACK;
        hit->p = {3, 3};
        hit->k = true;
        hit->llt = EntityAction::LocalLoot{{LocalResource::FOOD, 3.0f}, {LocalResource::WOOD, 1.0f}};
        attack->c = hit;
        hit->c = attack;
    }
    // The two own each other while linked both ways.
    ~Pair() { hit->c.reset(); }
};

}  // namespace

// The copy must be a second pair, linked within itself and sharing neither action with the source.
TEST(EntityAction, DeepCopyOfAPairLinkedBothWays) {
    Pair pair;
    // The text of both sides is kept, because a copy that cuts or moves links for a while could
    // leave the source changed.
    const std::string before = pair.attack->toJson().dump() + pair.hit->toJson().dump();

    auto copy = pair.attack->deepCopy();
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->c, nullptr);
    EXPECT_NE(copy, pair.attack);
    EXPECT_NE(copy->c, pair.hit);
    EXPECT_EQ(copy->c->c, copy);  // the copies are linked both ways

    // The source pair is unchanged and still linked both ways.
    EXPECT_EQ(pair.attack->c, pair.hit);
    EXPECT_EQ(pair.hit->c, pair.attack);
    EXPECT_EQ(pair.attack->toJson().dump() + pair.hit->toJson().dump(), before);

    // Every field but the rotation is copied; the loot lists are new lists.
    EXPECT_EQ(copy->i, 1);
    EXPECT_EQ(copy->aT, ActionType::MELEEATTACK);
    EXPECT_TRUE(copy->s && copy->v);
    EXPECT_EQ(copy->t, PlayerEntityType::SWORDSMAN);
    EXPECT_EQ(copy->l, 2);
    EXPECT_EQ(copy->p, (Int2D{2, 3}));
    EXPECT_FLOAT_EQ(copy->a, 6.5f);
    EXPECT_FLOAT_EQ(copy->d, 1.0f);
    // The source has pR 10 and r 4; the copy falls back to no pR and r 0.
    EXPECT_FALSE(copy->pR);
    EXPECT_EQ(copy->r, 0);
    ASSERT_TRUE(copy->glt);
    // Compares the addresses of the lists, since equal contents would not show whether they are
    // shared.
    EXPECT_NE(&*copy->glt, &*pair.attack->glt);
    EXPECT_EQ(copy->glt->at(0).resourceID, GlobalResource::GOLD);
    EXPECT_FLOAT_EQ(copy->glt->at(0).amount, 12.5f);
    EXPECT_TRUE(copy->c->k);
    ASSERT_TRUE(copy->c->llt);
    EXPECT_EQ(copy->c->llt->size(), 2u);
    EXPECT_FALSE(copy->llt);

    // The copies own each other just as the source pair does, and Pair's destructor does not know
    // them. Without this cut they would never be freed.
    copy->c->c.reset();
}

TEST(EntityAction, DeepCopyOfALoneActionHasNoCounterpartAndNoLootLists) {
    EntityAction sleep;
    sleep.i = 5;
    sleep.aT = ActionType::SLEEPING;
    auto copy = sleep.deepCopy();
    EXPECT_EQ(copy->c, nullptr);
    EXPECT_FALSE(copy->glt);
    EXPECT_FALSE(copy->llt);
    EXPECT_EQ(copy->i, 5);
}

// The start rotation takes pR when it is set and otherwise derives the yaw from r: r 2 gives 30
// degrees, and pR 45 then wins although r is still 2.
TEST(EntityAction, RotationsAndText) {
    EntityAction a;
    a.r = 2;
    EXPECT_TRUE(engine::Quaternion::approxEqual(a.getStartRotation(), engine::Quaternion::euler(0, 30, 0)));
    a.pR = 45.0f;
    EXPECT_TRUE(engine::Quaternion::approxEqual(a.getStartRotation(), engine::Quaternion::euler(0, 45, 0)));
    // Without a counterpart there is no direction to face, so the end rotation is the identity.
    EXPECT_TRUE(engine::Quaternion::approxEqual(a.getEndRotation(), engine::Quaternion::identity));

    Pair pair;
    // (2, 3) to (3, 3): the neighbour on the same row, straight along +x.
    EXPECT_TRUE(
        engine::Quaternion::approxEqual(pair.attack->getEndRotation(), engine::Quaternion::euler(0, 90, 0)));
    EXPECT_EQ(pair.attack->toString(), "[ X: 2 - Y: 3 ] MELEEATTACK True True");
    // Apart from its rotation this action has only defaults, so RANGEATTACK is the default type.
    EXPECT_EQ(a.toString(), "[ X: 0 - Y: 0 ] RANGEATTACK False False");

    struct Case {
        ActionType t;
        bool paired;
    };
    for (auto [t, paired] : {Case{ActionType::RANGEATTACK, true}, Case{ActionType::MELEEATTACK, true},
                             Case{ActionType::MOVE, true}, Case{ActionType::CITYSPAWN, false},
                             Case{ActionType::HEALING, false}, Case{ActionType::SLEEPING, false}}) {
        EntityAction x;
        x.aT = t;
        EXPECT_EQ(x.isPairedActionType(), paired) << enumName(t);
    }
}

// Following the link back would never end, so the counterpart is written without its own c. Unset
// members are left out as well.
TEST(EntityAction, JsonRoundTripWritesTheCounterpartOneLevelDeep) {
    Pair pair;
    const nlohmann::json j = pair.attack->toJson();
    ASSERT_TRUE(j.contains("c"));
    EXPECT_FALSE(j["c"].contains("c"));  // the link back is not followed
    EXPECT_FALSE(j["c"].contains("pR"));
    EXPECT_FALSE(j["c"].contains("glt"));

    auto back = EntityAction::fromJson(j, jsonread::Path{});
    ASSERT_NE(back->c, nullptr);
    // The read pair is linked one way only, so it forms no cycle and needs no cut.
    EXPECT_EQ(back->c->c, nullptr);
    EXPECT_EQ(back->toJson(), j);
    EXPECT_EQ(back->glt->at(0).resourceID, GlobalResource::GOLD);
    EXPECT_EQ(back->c->llt->at(1).resourceID, LocalResource::WOOD);
}

TEST(EntityAction, JsonRejectsDeepNestingAndValuesOutsideTheirRanges) {
    // Nests 5000 actions with matching braces. The text is valid JSON, so the refusal has to come
    // from the depth check of the action reader and not from the parser.
    std::string hostile;
    for (int k = 0; k < 5000; ++k) hostile += R"({"i":1,"c":)";
    hostile += "{}";
    for (int k = 0; k < 5000; ++k) hostile += "}";

    // The first case is just one level deeper than what toJson writes. Others give a number
    // outside an enum, a negative coordinate, or an object or number where another kind of value
    // belongs.
    const std::string cases[] = {
        R"({"c":{"c":{"i":3}}})",
        hostile,
        R"({"aT":11})",
        R"({"t":-2})",
        R"({"p":"-2-3"})",
        R"({"glt":[{"resourceID":6,"amount":1}]})",
        R"({"llt":[{"resourceID":3,"amount":1}]})",
        R"({"glt":{"resourceID":0}})",
        R"({"c":5})",
        R"("action")",
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(text.substr(0, 60));
        std::string error;
        // The parsing happens outside the call, so only the reading of the action is under test;
        // it must return null with a reason and not throw.
        EXPECT_EQ(EntityAction::tryFromJson(nlohmann::json::parse(text), &error), nullptr);
        EXPECT_FALSE(error.empty());
    }
    // Null members read as absent.
    auto a = EntityAction::tryFromJson(nlohmann::json::parse(R"({"c":null,"glt":null,"pR":null})"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->c, nullptr);
    EXPECT_FALSE(a->glt || a->pR);
}
