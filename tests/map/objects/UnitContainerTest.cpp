/*
 * Puts unit containers on a small map world, plays paired actions on them and checks the poses,
 * animator flags, queue lengths, sounds, popup numbers, flags and health bars that come out. The
 * first two tests go through the pool's assign and free calls; the later ones build their
 * containers with Field, which also keeps the units behind them. playAction turns an action into a
 * queue of animation parts, which the engine's steps then play. Some tests skip that path and call
 * changeAnimation or a part's updateAnim directly, to look at one state without running up to it.
 */
#include "map/objects/UnitContainer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Animator.h"
#include "engine/MeshRenderer.h"
#include "engine/SpriteRenderer.h"
#include "engine/ui/RichText.h"
#include "map/objects/EntityFixture.h"
#include "map/views/HealthBar.h"
#include "map/objects/PopupText.h"
#include "map/objects/Projectile.h"
#include "map/objects/RendererHolder.h"
#include "map/streaming/MapManager.h"
#include "world/model/CivilUnit.h"
#include "world/model/HexTile.h"

using engine::Quaternion;
using engine::Vector3;

TEST(UnitContainer, RunsAMoveToTheCounterpartsHexAndRestsAfterIt) {
    EntityWorld w;
    w.wakePool();
    MilitaryUnit unit = unitAt(PlayerEntityType::ARCHER, 1, {10, 10});
    unit.r = 2;
    w.pool->assignEntityContainer(unit, false);
    auto* c = dynamic_cast<UnitContainer*>(EntityContainer::of(unit.container));
    ASSERT_NE(c, nullptr);
    c->context = w.view;
    ASSERT_EQ(c->animators.size(), 1u);
    engine::Animator* animator = c->animators.front();
    for (const char* state : EntityContainer::animationStateNames())
        EXPECT_TRUE(animator->hasParameter(state));
    EXPECT_TRUE(Quaternion::approxEqual(c->transform().localRotation, unit.getRotation()));

    // The destination is held by the counterpart: the mover's own half has the starting hex {10,
    // 10}, and the half linked through c has {11, 10}. The final position below is therefore
    // compared with there->p and not with move->p.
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
    // 0.5 s is halfway through the one-second move, so the running flag must still be set. The
    // next 0.5 s reaches the end, and the extra 0.1 s frame carries time past it, after which no
    // action is running and the animator is back to idle.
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
    // Only the type changes; hexes and counterpart come over from the finished move. The parts are
    // counted without stepping, so this checks how the queue is built and not how it plays.
    shot->aT = EntityAction::ActionType::RANGEATTACK;
    c->playAction(shot, true, false);
    EXPECT_EQ(c->currentAnimParts.size(), 2u);
}

TEST(UnitContainer, PlacesTurnsAndParksItsModel) {
    EntityWorld w;
    w.wakePool();
    MilitaryUnit unit = unitAt(PlayerEntityType::MELEESHIP, 0, {4, 7});
    w.pool->assignEntityContainer(unit, false);
    auto* c = dynamic_cast<UnitContainer*>(EntityContainer::of(unit.container));
    ASSERT_NE(c, nullptr);
    const Quaternion facing = Quaternion::euler(0.f, 33.f, 0.f);
    c->overridePosRot({8, 9}, facing);
    EXPECT_TRUE(Vector3::approxEqual(c->transform().localPosition, Utils::coordToVec({8, 9}, 0.f)));
    EXPECT_TRUE(Quaternion::approxEqual(c->transform().localRotation, facing));
    c->transform().localScale = Vector3::one * 0.3f;
    // The reset takes its place from the unit and its size from standardScale, so it undoes both
    // the override to {8, 9} and the scale of 0.3. The unit itself was never moved from {4, 7},
    // since overridePosRot acts on the container alone.
    c->resetTransform();
    EXPECT_TRUE(Vector3::approxEqual(c->transform().localScale, c->standardScale));
    EXPECT_TRUE(Vector3::approxEqual(c->transform().localPosition, unit.getPosition()));

    auto* mesh = c->gameObject().getComponentInChildren<engine::MeshRenderer>(true);
    ASSERT_NE(mesh, nullptr);
    ASSERT_NE(mesh->sharedMaterial, nullptr);
    EXPECT_EQ(mesh->sharedMaterial->name(), "materials/units/antike_ships/0");
    // Freeing hides the model by switching its renderer off, while the game object stays active.
    // The same mesh pointer is checked again after the second assignment, so the pool has to hand
    // back this very container.
    w.pool->freeEntityContainer(unit);
    EXPECT_TRUE(c->gameObject().activeSelf());
    EXPECT_FALSE(mesh->enabled());
    w.pool->assignEntityContainer(unit, false);
    EXPECT_TRUE(mesh->enabled());
}

namespace {

using ActionType = EntityAction::ActionType;

// Units of the fixture's rules on the map, the camera looking at them.
struct Field {
    // Members are constructed in the order they are declared: the rules are in place before the
    // world is built, and the constructor's body runs after both.
    UnitRules rules;
    EntityWorld w;
    // Owns the units. Containers are given raw pointers to them, and since each unit has its own
    // allocation, its address stays the same when the vector grows.
    std::vector<std::unique_ptr<PlayerEntity>> units;

    Field() {
        w.wakePool();
        w.focusOn(Utils::coordToVec({10, 10}, 0.f));
    }
    // Builds a unit and its container and returns the container, or null if the pool makes
    // something other than a UnitContainer. Ids count up from 1 in order of placing. The edit runs
    // after the defaults are filled in, so it can override them, and before the container sees the
    // unit, so that the first visuals already show the edited values.
    template <class Unit = MilitaryUnit>
    UnitContainer* place(PlayerEntityType type, int32_t level, Int2D hex, int64_t owner = 0,
                         bool anonymous = false, const std::function<void(Unit&)>& edit = {}) {
        auto unit = std::make_unique<Unit>();
        unit->t = type;
        unit->l = level;
        unit->p = hex;
        unit->o = owner;
        unit->i = static_cast<int64_t>(units.size()) + 1;
        if (edit) edit(*unit);
        // As the pool assigns a new object, with the fixture's view.
        auto* c = dynamic_cast<UnitContainer*>(
            w.pool->createNewPlayerEntityContainer(type, level, w.pool->entityParent, w.view));
        if (!c) return nullptr;
        // Unit and container are linked both ways before the three calls below, because none of
        // them is passed the unit. updateVisuals comes last, after resetAll has been told whether
        // the unit is anonymous.
        c->entity = unit.get();
        unit->container = c;
        c->onSpawn();
        c->resetAll(anonymous);
        c->updateVisuals();
        units.push_back(std::move(unit));
        return c;
    }
    // Popup numbers among the container's dependent objects.
    static int numbers(const UnitContainer& c) {
        int n = 0;
        for (const auto& o : c.dependendObjects)
            if (o && o->getComponent<PopupText>()) ++n;
        return n;
    }
};

// One side of a pair on hex `from`, its counterpart on `to`.
std::shared_ptr<EntityAction> sideOf(ActionType type, bool source, Int2D from, Int2D to,
                                     const std::function<void(EntityAction&, EntityAction&)>& edit = {}) {
    // Both halves start out alike apart from source flag and hex. Only this half gets a
    // counterpart; the other's c stays empty, so the two shared pointers form no cycle that would
    // keep them alive.
    auto me = std::make_shared<EntityAction>();
    auto other = std::make_shared<EntityAction>();
    me->aT = other->aT = type;
    me->s = source;
    other->s = !source;
    me->p = from;
    other->p = to;
    me->v = other->v = true;
    me->t = other->t = PlayerEntityType::SPEARMAN;
    me->c = other;
    // Runs last, so a test can override any default on either half, including the type and the
    // link.
    if (edit) edit(*me, *other);
    return me;
}

}  // namespace

TEST(UnitContainer, QueueLengthByAction) {
    using Edit = std::function<void(EntityAction&, EntityAction&)>;
    struct Case {
        const char* name;
        ActionType type;
        bool source;
        Edit edit;
        float want;  // s
    };
    // Rows that differ in one point show what that point costs. A target hit at d 2 takes 1.7 s,
    // or 2.95 s when killed, so its death adds 1.25 s. A melee attacker takes 2.4 s, plus 0.82 s
    // if its target dies and plus 0.42 s if it dies itself.
    const Case cases[] = {
        {"shooter", ActionType::RANGEATTACK, true, [](EntityAction& a, EntityAction&) { a.d = 2; }, 1.5f},
        {"target at d 2", ActionType::RANGEATTACK, false, [](EntityAction& a, EntityAction&) { a.d = 2; },
         1.7f},
        {"target at d 2 killed", ActionType::RANGEATTACK, false,
         [](EntityAction& a, EntityAction&) {
             a.d = 2;
             a.k = true;
             a.v = false;
         },
         2.95f},
        {"melee attacker, target dies", ActionType::MELEEATTACK, true,
         [](EntityAction&, EntityAction& c) { c.k = true; }, 3.22f},
        {"melee attacker, target survives", ActionType::MELEEATTACK, true, {}, 2.4f},
        {"melee attacker killed", ActionType::MELEEATTACK, true,
         [](EntityAction& a, EntityAction&) {
             a.k = true;
             a.v = false;
         },
         2.82f},
        {"move", ActionType::MOVE, true, {}, 1.0f},
        {"city founded", ActionType::CITYSPAWN, true, {}, 0.f},
        {"deleted", ActionType::DELETE, true, {}, 1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each row, so that no queue or pose is left over from the row before.
        Field f;
        UnitContainer* unit = f.place(PlayerEntityType::SPEARMAN, 1, {10, 10});
        ASSERT_NE(unit, nullptr);
        unit->playAction(sideOf(c.type, c.source, {10, 10}, {11, 10}, c.edit), true, false);
        // Read before any step, so this is the length of the queue as playAction built it.
        // Founding a city gives 0, meaning that nothing is played for it.
        EXPECT_NEAR(unit->getCurrentAnimLength(), c.want, 1e-5f);
    }
}

TEST(UnitContainer, BothSidesOfARangedAttackShowTheirNumbersTogether) {
    Field f;
    UnitContainer* shooter = f.place(PlayerEntityType::ARCHER, 1, {10, 10}, 0);
    UnitContainer* target = f.place(PlayerEntityType::SPEARMAN, 1, {11, 10}, 5);
    auto shot =
        sideOf(ActionType::RANGEATTACK, true, {10, 10}, {11, 10}, [](EntityAction& a, EntityAction& c) {
            a.d = c.d = 1.3f;
            a.a = 2;
            c.a = 7;
        });
    // The same shot seen from the target: the halves swap places. The target's half is copied as
    // the main action and gets a copy of the shooter's half as counterpart. That copy's own c is
    // cleared to keep the nesting one level deep, as sideOf leaves it.
    auto hit = std::make_shared<EntityAction>(*shot->c);
    hit->c = std::make_shared<EntityAction>(*shot);
    hit->c->c.reset();
    shooter->playAction(shot, true, false);
    target->playAction(hit, true, false);

    const float dt = 1.f / 60.f;
    // -1 means that no number has been seen yet; the test for a negative value in the loop keeps
    // the first frame and ignores later ones.
    float shooterAt = -1.f, targetAt = -1.f;
    bool projectile = false;
    // t is advanced together with the engine, so it is the time after the step just taken. At 60
    // frames a second the first frame past 1.26 s is the 76th, at about 1.267 s, which is why the
    // checks below allow one frame of tolerance.
    for (float t = dt; t < 2.f; t += dt) {
        f.w.eng.step(dt);
        if (shooterAt < 0.f && Field::numbers(*shooter) > 0) shooterAt = t;
        if (targetAt < 0.f && Field::numbers(*target) > 0) targetAt = t;
        // Remembered across frames, because the check comes after the loop and the projectile need
        // not exist any more by then.
        for (const auto& o : shooter->dependendObjects)
            if (o && o->getComponent<Projectile>()) projectile = true;
    }
    EXPECT_NEAR(shooterAt, 1.26f, dt);
    EXPECT_NEAR(targetAt, 1.26f, dt);
    // Both times are copies of the same loop variable, so equality means that the two numbers
    // appeared in the very same frame, which is stricter than the two checks against 1.26 s.
    EXPECT_FLOAT_EQ(shooterAt, targetAt);
    EXPECT_TRUE(projectile) << "the firing clip launches the model's projectile";
}

TEST(UnitContainer, ExplodesOnDeathByTypeAndLevel) {
    struct Case {
        PlayerEntityType type;
        int32_t level;
        bool want;
    };
    // The rows sit on the edges of the level ranges. Catapults explode at 3 and 7 but not at 2 and
    // 8, so their range has an upper end too. Horsemen start at 5, swordsmen somewhere above 4 and
    // no later than 6, and a spearman does not explode even at 6.
    const Case cases[] = {
        {PlayerEntityType::CATAPULT, 2, false}, {PlayerEntityType::CATAPULT, 3, true},
        {PlayerEntityType::CATAPULT, 7, true},  {PlayerEntityType::CATAPULT, 8, false},
        {PlayerEntityType::HORSEMAN, 4, false}, {PlayerEntityType::HORSEMAN, 5, true},
        {PlayerEntityType::HORSEMAN, 7, true},  {PlayerEntityType::SWORDSMAN, 4, false},
        {PlayerEntityType::SWORDSMAN, 6, true}, {PlayerEntityType::SPEARMAN, 6, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(enumName(c.type) + " " + std::to_string(c.level));
        EXPECT_EQ(UnitContainer::shouldExplodeOnDeath(c.type, c.level), c.want);
    }
    // A catapult at level 3 leaves its explosion as the death starts.
    Field f;
    UnitContainer* catapult = f.place(PlayerEntityType::CATAPULT, 3, {10, 10});
    catapult->playAction(sideOf(ActionType::DELETE, true, {10, 10}, {10, 10}), true, false);
    f.w.eng.step(0.3f);
    f.w.eng.step(0.1f);
    // After 0.4 s the explosion must be the only dependent object, so a popup number or a second
    // effect would fail here as well.
    ASSERT_EQ(catapult->dependendObjects.size(), 1u);
    EXPECT_EQ(catapult->dependendObjects[0]->name(), G::S->prefabStorage->tankDeathVFX);
}

TEST(UnitContainer, PirateLevelsShowPipsOrTheBadge) {
    struct Case {
        int32_t level;
        bool badge;
        int pips;
    };
    // Level 3 lights all three pips; level 4 replaces them with the badge instead of adding to
    // them, and level 0 shows neither.
    for (const Case& c : {Case{0, false, 0}, Case{3, false, 3}, Case{4, true, 0}}) {
        SCOPED_TRACE(c.level);
        Field f;
        UnitContainer* pirate = f.place(PlayerEntityType::PIRATESHIPSMALL, c.level, {10, 10}, -1);
        engine::GameObject* flag = pirate->attachedUI;
        ASSERT_EQ(flag->childCount(), 7 + 1);  // second flag, icon, badge, border, three pips, health bar
        EXPECT_EQ(flag->child(2)->activeSelf(), c.badge);
        int pips = 0;
        // The indices depend on the order of the children: 0 is the second flag, 2 the badge, 4 to
        // 6 the pips and 7 the health bar, so the loop has to stop before 7. A child inserted
        // earlier would shift them all.
        for (int i = 4; i < 7; ++i) pips += flag->child(i)->activeSelf() ? 1 : 0;
        EXPECT_EQ(pips, c.pips);
        EXPECT_EQ(pirate->spriteRenderer1->sprite, G::S->prefabStorage->militPirate);
    }
}

TEST(UnitContainer, ACivilUnitSharingItsHexIsHiddenAMilitaryOneShowsTheSecondFlag) {
    Field f;
    // Both units stand on {10, 10} and both have s set, so the different outcome comes from the
    // kind of unit alone: the settler's whole object goes inactive, while the spearman stays and
    // turns on the first child of its flag.
    UnitContainer* settler = f.place<CivilUnit>(PlayerEntityType::SETTLER, 0, {10, 10}, 0, false,
                                                [](CivilUnit& u) { u.s = true; });
    UnitContainer* spearman = f.place<MilitaryUnit>(PlayerEntityType::SPEARMAN, 1, {10, 10}, 0, false,
                                                    [](MilitaryUnit& u) { u.s = true; });
    EXPECT_FALSE(settler->gameObject().activeSelf());
    EXPECT_TRUE(spearman->gameObject().activeSelf());
    EXPECT_TRUE(spearman->attachedUI->child(0)->activeSelf());
    // The control case: without s the second flag stays off, so it is not simply on by default.
    UnitContainer* alone = f.place(PlayerEntityType::SPEARMAN, 1, {12, 10});
    EXPECT_FALSE(alone->attachedUI->child(0)->activeSelf());
}

TEST(UnitContainer, AnAnonymousUnitPlaysWithoutFlagOrHealth) {
    Field f;
    // With a health of 3 out of the 20 a spearman has at level 1, any update of the bar would pull
    // the fill well below full height. Finding it at HeightFull below shows that the bar was left
    // untouched.
    UnitContainer* unit = f.place<MilitaryUnit>(PlayerEntityType::SPEARMAN, 1, {10, 10}, -1, true,
                                                [](MilitaryUnit& u) { u.h = 3; });
    ASSERT_NE(unit->healthBar, nullptr);
    EXPECT_FALSE(unit->attachedUI->activeSelf());
    EXPECT_EQ(unit->spriteRenderer1->sprite, "");
    const engine::Vector2 fill = unit->healthBar->fill->size;
    EXPECT_FLOAT_EQ(fill.y, HealthBar::HeightFull) << "left as the template made it";
    unit->playAction(sideOf(ActionType::MOVE, true, {10, 10}, {11, 10}), true, false);
    EXPECT_EQ(unit->currentAnimParts.size(), 1u);
    // Stepping into the running move makes sure that playing an action does not bring the hidden
    // flag back.
    f.w.eng.step(0.5f);
    EXPECT_FALSE(unit->attachedUI->activeSelf());
}

TEST(UnitContainer, HealthBarHiddenAtFullHealthShownBelowAndEmptyWithoutMaximum) {
    struct Case {
        const char* name;
        int32_t level;
        int32_t hp;
        bool shown;
        float fillHeight;
    };
    const float full = HealthBar::HeightFull, empty = HealthBar::HeightEmpty;
    // The maximum at level 1 is 20, so 19 gives 19 / 20 = 0.95 of the way from empty to full. With
    // a maximum of 0 there is no ratio to form; the fill must then be at its empty height and the
    // bar hidden.
    const Case cases[] = {
        {"full", 1, 20, false, full},
        {"one below full", 1, 19, true, empty + 0.95f * (full - empty)},
        {"no maximum", 1, 0, false, empty},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Field f;
        // The edit is made after Field has set up its rules, so that it applies on top of them,
        // and before place, which fills the bar from the configured maximum.
        if (std::string(c.name) == "no maximum")
            ConfigManager::editTables([](ConfigManager::Tables& t) {
                t.unitConfigs[static_cast<size_t>(PlayerEntityType::SPEARMAN)].levels[1].hp = 0;
            });
        UnitContainer* unit = f.place<MilitaryUnit>(PlayerEntityType::SPEARMAN, c.level, {10, 10}, 0, false,
                                                    [&](MilitaryUnit& u) { u.h = c.hp; });
        ASSERT_NE(unit->healthBar, nullptr);
        EXPECT_EQ(unit->healthBar->gameObject().activeSelf(), c.shown);
        EXPECT_NEAR(unit->healthBar->fill->size.y, c.fillHeight, 1e-4f);
        // The snapshot's line names the flag, and the health only while the bar shows.
        const std::string line = unit->describe();
        EXPECT_NE(line.find(" flag "), std::string::npos) << line;
        EXPECT_EQ(line.find(" health 95%") != std::string::npos, c.shown) << line;
    }
}

TEST(UnitContainer, HunterLabelByTileOwnerAndResource) {
    constexpr int64_t ME = 0, OTHER = 5;
    HexTile withResource;
    withResource.gR = GlobalResource::IRON;
    HexTile bare;
    struct Case {
        const char* name;
        const HexTile* tile;
        int64_t tileOwner;
        DiplomacyStatus tileStatus;
        int64_t hunterOwner;
        bool shown, inactive;
        const char* key;
    };
    const Case cases[] = {
        {"mine on my resource", &withResource, ME, DiplomacyStatus::MINE, ME, true, true, "ownterritory"},
        {"mine without resource", &bare, ME, DiplomacyStatus::MINE, ME, true, true, "noresource"},
        {"enemy's on its own resource", &withResource, OTHER, DiplomacyStatus::ENEMY, OTHER, false, false,
         ""},
        {"enemy's without resource", &bare, MapManager::NO_OWNER, DiplomacyStatus::NEUTRAL, OTHER, false,
         false, ""},
        {"enemy's on my claimed hex", &withResource, ME, DiplomacyStatus::MINE, OTHER, true, false,
         "stealing"},
        {"mine on an unclaimed resource", &withResource, MapManager::NO_OWNER, DiplomacyStatus::NEUTRAL, ME,
         true, false, "collecting"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto label = UnitContainer::collectingLabelFor(*c.tile, c.tileOwner, c.tileStatus,
                                                             c.hunterOwner, c.hunterOwner == ME);
        EXPECT_EQ(label.shown, c.shown);
        // The remaining fields are not compared for a hidden label, so the empty keys in those
        // rows are only fillers.
        if (!c.shown) continue;
        EXPECT_EQ(label.inactive, c.inactive);
        EXPECT_EQ(label.key, c.key);
        // An inactive label must come without a resource name; value_or lets a missing name
        // compare equal to the empty string.
        EXPECT_EQ(label.resourceName.value_or(""), c.inactive ? "" : "IRON");
    }
    // My hunter on a hex the map does not know: nothing to collect, in red on the inactive sprite.
    Field f;
    UnitContainer* hunter = f.place<CivilUnit>(PlayerEntityType::HUNTER, 0, {10, 10}, ME);
    ASSERT_NE(hunter->collectingTrans, nullptr);
    EXPECT_TRUE(hunter->collectingTrans->gameObject().activeSelf());
    EXPECT_EQ(hunter->collectingTrans->gameObject().getComponent<engine::SpriteRenderer>()->sprite,
              G::S->uiStorage->hunterInactive);
    // The text is the bare key behind the red colour tag.
    EXPECT_EQ(hunter->collectingTrans->gameObject().getComponentInChildren<engine::RichText>(true)->text,
              "<color=#FF5858>noresource");
}

TEST(UnitContainer, MaterialsFollowDiplomacy) {
    Field f;
    UnitContainer* mine = f.place(PlayerEntityType::SPEARMAN, 1, {10, 10}, 0);
    UnitContainer* enemy = f.place(PlayerEntityType::SPEARMAN, 1, {12, 10}, 5);
    auto material = [](UnitContainer* c) {
        return c->gameObject().getComponentInChildren<engine::MeshRenderer>(true)->sharedMaterial->name();
    };
    EXPECT_EQ(material(mine), "materials/units/antike_infantry/0");
    EXPECT_EQ(material(enemy), "materials/units/antike_infantry/2");
    EXPECT_EQ(enemy->spriteRenderer1->sprite, G::S->prefabStorage->militEnemy);
    RendererHolder* holder = enemy->materialSelectors.at(0);
    holder->setColor(DiplomacyStatus::ALLY);
    EXPECT_EQ(material(enemy), "materials/units/antike_infantry/1");
    // The last colour set was ALLY, material 1. If MINE took effect the name would end in 0, so
    // still finding 1 proves that the call left the material alone.
    holder->mat = static_cast<RendererHolder::MaterialSelection>(6);
    holder->setColor(DiplomacyStatus::MINE);
    EXPECT_EQ(material(enemy), "materials/units/antike_infantry/1") << "an unknown family changes nothing";
}

TEST(UnitContainer, AnimatorsRunAtSpreadSpeedsAndPauseWhenIdle) {
    Field f;
    UnitContainer* unit = f.place(PlayerEntityType::SPEARMAN, 1, {10, 10});
    // Two more figures of the formation.
    for (int i = 0; i < 2; ++i) {
        // The extra figures start disabled and get an isRunning flag of their own, because
        // changeAnimation is expected to enable each animator in the list and set the flag on it.
        auto* a = f.w.eng.createObject("Figure", &unit->gameObject())->addComponent<engine::Animator>();
        a->addParameter("isRunning", engine::Animator::ParameterType::BOOL);
        a->setEnabled(false);
        unit->animators.push_back(a);
    }
    EXPECT_FALSE(unit->animators[0]->enabled()) << "paused while idle on the map";
    unit->changeAnimation(EntityContainer::isRunning);
    // Each of the three figures gets its own band of speeds. The step is 0.8 / 3, about 0.267,
    // give or take 0.05: the first runs at 0.82 to 0.92, the second at 1.03 to 1.23 and the third
    // at 1.25 to 1.55. The bands do not overlap, so no two figures move in step.
    const float step = 0.8f / 3.f;
    for (size_t i = 0; i < unit->animators.size(); ++i) {
        SCOPED_TRACE(i);
        const float n = static_cast<float>(i + 1);
        EXPECT_TRUE(unit->animators[i]->enabled());
        EXPECT_TRUE(unit->animators[i]->getBool("isRunning"));
        EXPECT_GE(unit->animators[i]->speed, 0.6f + n * (step - 0.05f));
        EXPECT_LE(unit->animators[i]->speed, 0.6f + n * (step + 0.05f));
    }
    unit->changeAnimation(EntityContainer::isIdle);
    for (engine::Animator* a : unit->animators) EXPECT_FALSE(a->enabled());
    // Only the first animator is asked, since the figures added above were given no isIdle flag.
    EXPECT_TRUE(unit->animators[0]->getBool("isIdle"));
    EXPECT_FALSE(unit->animators[0]->getBool("isRunning"));
}

TEST(UnitContainer, SoundsAndNumbersByState) {
    struct Case {
        int32_t state;
        const char* clip;  // the sound playing afterwards; empty: none
        int numbers;
    };
    // Clip names hold the unit's type number and level: 3/1 is the spearman at level 1. The
    // bombarded row expects 4/2, the archer at level 2 set as counterpart below, so taking the
    // sound from the unit itself would fail.
    const Case cases[] = {
        {EntityContainer::isRunning, "units/3/1/run", 0},
        {EntityContainer::isDying, "units/3/1/death", 0},
        {EntityContainer::isBombarding, "units/3/1/bombard", 0},
        {EntityContainer::isBombarded, "units/4/2/hit", 0},  // the shooter's hit sounds
        {EntityContainer::isCollecting, "", 1},
        {EntityContainer::isHealing, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clip);
        Field f;
        UnitContainer* unit = f.place(PlayerEntityType::SPEARMAN, 1, {10, 10});
        // One action serves all rows, as the state is passed to changeAnimation directly and the
        // HEALING type does not select it. The amount and the gold are there for the two rows that
        // show a number.
        auto action =
            sideOf(ActionType::HEALING, false, {10, 10}, {11, 10}, [](EntityAction& a, EntityAction& o) {
                a.a = 4;
                a.glt = EntityAction::GlobalLoot{{GlobalResource::GOLD, 12.f}};
                o.t = PlayerEntityType::ARCHER;
                o.l = 2;
            });
        // Set by hand because playAction, which would otherwise start the action, is not called
        // here.
        unit->runningAction = action;
        unit->changeAnimation(c.state);
        const std::string playing = unit->runningSound && unit->runningSound->second.clip_DE
                                        ? unit->runningSound->second.clip_DE->name
                                        : "";
        // Only the beginning is compared, so a clip name may continue after the state's word. An
        // empty expectation would match any name this way, which is why the next line also
        // compares whether there is a clip at all.
        EXPECT_EQ(playing.substr(0, std::string(c.clip).size()), c.clip);
        EXPECT_EQ(playing.empty(), std::string(c.clip).empty());
        EXPECT_EQ(Field::numbers(*unit), c.numbers);
    }
}

TEST(UnitContainer, AMeleeAttackerMovesOntoItsVictimsHexShrunkUnlessItStaysInView) {
    for (bool victimVisible : {true, false}) {
        SCOPED_TRACE(victimVisible);
        Field f;
        UnitContainer* unit = f.place(PlayerEntityType::SPEARMAN, 1, {10, 10});
        unit->playAction(sideOf(ActionType::MELEEATTACK, true, {10, 10}, {11, 10},
                                [&](EntityAction&, EntityAction& c) {
                                    c.k = true;
                                    c.v = victimVisible;
                                }),
                         true, false);
        ASSERT_EQ(unit->currentAnimParts.size(), 3u);
        auto& last = *unit->currentAnimParts.back();
        // Jumps straight to the end of the last part without playing the two before it, so the
        // final position and scale have to come from this part alone.
        last.updateAnim(unit->transform(), last.length);
        EXPECT_TRUE(
            Vector3::approxEqual(unit->transform().localPosition, Utils::coordToVec({11, 10}, 0.f), 1e-3f));
        EXPECT_TRUE(Vector3::approxEqual(unit->transform().localScale,
                                         unit->standardScale * (victimVisible ? 1.f : 0.3f), 1e-4f));
    }
}

TEST(UnitContainer, AShipTurnsItsSideToTheTargetAndFiresFromIt) {
    Field f;
    UnitContainer* ship = f.place(PlayerEntityType::RANGEDSHIP, 1, {10, 10});
    ship->playAction(sideOf(ActionType::RANGEATTACK, true, {10, 10}, {12, 10},
                            [](EntityAction& a, EntityAction& c) {
                                a.d = c.d = 2;
                                a.t = PlayerEntityType::RANGEDSHIP;
                            }),
                     true, false);
    const Vector3 toTarget =
        (Utils::coordToVec({12, 10}, 0.f) - Utils::coordToVec({10, 10}, 0.f)).normalized();
    engine::GameObject* shot = nullptr;
    // 90 frames are 1.5 s; the loop ends early once a projectile has been found, so the directions
    // below are read in the frame where it first appears.
    for (int i = 0; i < 90 && !shot; ++i) {
        f.w.eng.step(1.f / 60.f);
        for (const auto& o : ship->dependendObjects)
            if (o && o->getComponent<Projectile>()) shot = o.get();
    }
    ASSERT_NE(shot, nullptr);
    EXPECT_GT(Vector3::dot(shot->transform().forward(), toTarget), 0.99f);
    // A dot product near 0 means a right angle, and taking the absolute value accepts either side
    // of the ship. The shot itself must point at the target, within about 8 degrees for 0.99.
    EXPECT_LT(std::abs(Vector3::dot(ship->transform().forward(), toTarget)), 0.01f) << "broadside";
    const auto* hull = ship->gameObject().getComponentInChildren<engine::MeshRenderer>(true);
    // The hull has to point the same way as the container, so the broadside must come from turning
    // the whole ship and not just the model inside it.
    EXPECT_GT(Vector3::dot(hull->transform().forward(), ship->transform().forward()), 0.99f);
}
