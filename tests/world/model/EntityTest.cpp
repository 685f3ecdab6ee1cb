/*
 * Checks the map entities in two groups that share the WorldModelTest fixture. The EntityJson
 * tests send records through the serializer settings, where the $type tag chooses the class, and
 * cover round trips, refused input and units loaded on ships. The EntityRules tests build entities
 * directly and ask for values that depend on the config tables, the player and clan state and the
 * current scene. The expected numbers therefore rest on the fixture's tables.
 */
#include <gtest/gtest.h>
#include <typeinfo>

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "WorldModelFixture.h"
#include "core/geometry/Utils.h"
#include "world/model/City.h"
#include "world/model/CivilUnit.h"
#include "world/model/HexTile.h"
#include "world/model/PirateBase.h"
#include "world/model/PlayerEntitySerializationNameBinder.h"
#include "world/model/Ruine.h"
#include "world/model/TransportUnit.h"

namespace probes {
// Stands in a named namespace, so the error text must show that namespace in front of the class
// name.
class ProbeStatue final : public MapEntity {};
}  // namespace probes

namespace {
using probes::ProbeStatue;

// The dynamic type of an object reached through a call, outside typeid's operand.
template <class T>
const std::type_info& dynamicType(const T& object) {
    // For a class with virtual functions, typeid on a reference gives the class of the object
    // itself and not T. That tells a TransportUnit from a MilitaryUnit where a cast to a base
    // would accept both.
    return typeid(object);
}
}  // namespace

namespace {

const EntitySerializerSettings& settings() {
    return Entity::ENTITY_SERIALIZATION_NAME_BINDER;
}

// Lets the exceptions of the reader through, for the tests that expect a certain type.
std::shared_ptr<Entity> readText(const std::string& text) {
    return settings().read(nlohmann::json::parse(text), jsonread::Path{});
}

// For texts that must be refused: gives back the reason, and marks the test as failed if an entity
// comes out after all.
std::string readError(const std::string& text) {
    std::string error;
    EXPECT_EQ(settings().tryReadText(text, &error), nullptr) << text;
    return error;
}

// Classes of the family that have no type name.
class ProbeUnit final : public MilitaryUnit {};

// Sets only type, level and owner; the remaining fields keep their defaults.
std::shared_ptr<MilitaryUnit> unit(PlayerEntityType t, int32_t l, int64_t owner) {
    auto u = std::make_shared<MilitaryUnit>();
    u->t = t;
    u->l = l;
    u->o = owner;
    return u;
}

}  // namespace

using EntityJson = WorldModelTest;
using EntityRules = WorldModelTest;

// Each record is read, written and compared with its own text, so a member that is lost, added or
// changed shows up.
TEST_F(EntityJson, EveryTagRoundTripsWithTheTagFirstAndNullsLeftOut) {
    const char* records[] = {
        R"({"$type":"C","cF":["3-4","4-4"],"h":40,"i":11,"iC":true,"iCa":false,"l":1,"name":"Rome","o":7,"p":"3-4","pR":90.5,"pp":5,"pt":120,"r":2,"t":17,"wL":1})",
        R"({"$type":"CU","b":false,"i":12,"l":0,"m":0.5,"o":7,"p":"5-6","r":0,"s":true,"t":0})",
        R"({"$type":"MU","b":true,"h":18,"i":13,"l":2,"m":0.25,"o":8,"p":"6-7","r":3,"s":false,"t":3})",
        R"({"$type":"P","h":100,"i":14,"l":0,"o":-1,"p":"7-8","r":1,"t":18})",
        R"({"$type":"TU","a":[],"b":false,"h":30,"i":15,"l":1,"m":0.0,"o":7,"p":"8-9","r":4,"s":false,"t":12})",
        R"({"$type":"R","i":16,"p":"9-10","pS":3,"r":5,"t":0})",
    };
    for (const char* text : records) {
        SCOPED_TRACE(text);
        const auto entity = readText(text);
        ASSERT_NE(entity, nullptr);
        const std::string written = settings().write(*entity).dump();
        // Comparing parsed objects ignores the order of members, so the place of the tag is
        // checked on the written text: rfind from position 0 matches only at the very start.
        EXPECT_EQ(written.rfind("{\"$type\":", 0), 0u) << written;
        EXPECT_EQ(nlohmann::json::parse(written), nlohmann::json::parse(text));
    }

    // The class comes from the tag, by exact class.
    EXPECT_NE(std::dynamic_pointer_cast<TransportUnit>(readText(records[4])), nullptr);
    // The exact class is compared, because a cast would also accept a class derived from
    // MilitaryUnit.
    EXPECT_EQ(dynamicType(*readText(records[2])), typeid(MilitaryUnit));

    // Absent members keep their defaults and nulls are never written: no yaw, no name.
    const auto city = std::dynamic_pointer_cast<City>(readText(R"({"$type":"C","p":"1-1"})"));
    ASSERT_NE(city, nullptr);
    EXPECT_FALSE(city->pR);
    const auto written = settings().write(*city);
    EXPECT_FALSE(written.contains("pR"));
    EXPECT_FALSE(written.contains("name"));
    EXPECT_FALSE(written.contains("container"));

    // A record in a place declared with its own class carries no tag.
    EXPECT_FALSE(settings().writeAs<City>(*city).contains("$type"));
    EXPECT_NE(settings().readAs<City>(nlohmann::json::parse(R"({"p":"1-1","name":"x"})"), jsonread::Path{}),
              nullptr);
}

TEST_F(EntityJson, UnknownAndMisplacedTagsAreRejected) {
    // The whole message is compared, so its spelling is part of what must stay the same. The tag
    // is the short form: City is refused although a class has that name.
    EXPECT_EQ(readError(R"({"$type":"X","p":"1-1"})"), "UNKONWN DESERIALIZATION TYPE: X");
    EXPECT_EQ(readError(R"({"$type":"City","p":"1-1"})"), "UNKONWN DESERIALIZATION TYPE: City");
    EXPECT_THROW(readText(R"({"$type":"X"})"), PlayerEntitySerializationNameBinder::UnknownTypeError);
    EXPECT_THROW(PlayerEntitySerializationNameBinder::BindToType("", "Q"),
                 PlayerEntitySerializationNameBinder::UnknownTypeError);

    // The message comes through unchanged from inside a ship's load.
    EXPECT_EQ(readError(R"({"$type":"TU","a":[{"$type":"ZZ"}]})"), "UNKONWN DESERIALIZATION TYPE: ZZ");

    // A class without a tag is named as the source spells it.
    struct Case {
        std::shared_ptr<Entity> record;
        const char* message;
    };
    const Case untagged[] = {
        {std::make_shared<ProbeUnit>(), "UNKONWN SERIALIZATION TYPE: (anonymous namespace)::ProbeUnit"},
        {std::make_shared<ProbeStatue>(), "UNKONWN SERIALIZATION TYPE: probes::ProbeStatue"},
    };
    for (const auto& c : untagged) {
        SCOPED_TRACE(c.message);
        try {
            settings().write(*c.record);
            // Reached only when nothing was thrown; without this line such a case would pass
            // silently.
            ADD_FAILURE() << "written with a tag";
        } catch (const PlayerEntitySerializationNameBinder::UnknownTypeError& e) {
            // The exception is caught by hand because its text matters as well as its type.
            EXPECT_STREQ(e.what(), c.message);
        }
    }

    // None of these may give an entity, and each must leave a reason; the wording is left open.
    const char* bad[] = {
        R"({"p":"1-1"})",                         // a base class needs its tag
        R"({"$type":5})",                         // a tag is a text
        R"({"$type":"TU","a":[{"$type":"C"}]})",  // only units load on ships
        R"({"$type":"TU","a":[{"$type":"R"}]})",
        R"({"$type":"MU","p":"-1-4"})",  // outside the map
        R"({"$type":"MU","t":19})",      // no such type
        R"({"$type":"R","t":1})",
        R"({"$type":"MU","h":"lots"})",
        R"([])",
        R"({"$type":"MU")",  // not JSON
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(readError(text).empty());
    }
    // A place declared as City takes a record without a tag, but a tag naming another class is
    // refused.
    EXPECT_THROW((void)settings().readAs<City>(nlohmann::json::parse(R"({"$type":"MU"})"), jsonread::Path{}),
                 jsonread::ReadError);
}

// The load is a list of mixed units, so each entry carries its own tag. A ship may be loaded on a
// ship as long as it carries nothing itself.
TEST_F(EntityJson, ShipLoadsAreTaggedAndNestOneLevelOnly) {
    TransportUnit ship;
    ship.i = 1;
    ship.t = PlayerEntityType::TRANSPORTSHIP;
    auto spear = std::make_shared<MilitaryUnit>();
    spear->i = 2;
    spear->b = true;
    auto settler = std::make_shared<CivilUnit>();
    settler->i = 3;
    auto inner = std::make_shared<TransportUnit>();
    inner->i = 4;
    ship.a = {spear, settler, inner};

    const nlohmann::json j = settings().write(ship);
    EXPECT_EQ(j["$type"], "TU");
    ASSERT_EQ(j["a"].size(), 3u);
    EXPECT_EQ(j["a"][0]["$type"], "MU");
    EXPECT_EQ(j["a"][1]["$type"], "CU");
    EXPECT_EQ(j["a"][2]["$type"], "TU");

    const auto back = std::dynamic_pointer_cast<TransportUnit>(settings().read(j, jsonread::Path{}));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->a.size(), 3u);
    EXPECT_EQ(dynamicType(back->a[0]->e()), typeid(MilitaryUnit));
    // The JSON holds no such flag at this point of the test; the unit knows it is loaded because
    // it was read as part of a ship.
    EXPECT_TRUE(back->a[0]->isLoadedOnShip());
    EXPECT_EQ(dynamicType(back->a[1]->e()), typeid(CivilUnit));
    EXPECT_EQ(back->a[2]->e().i, 4);
    EXPECT_EQ(settings().write(*back), j);

    // A loaded ship that carries units itself is deeper than the data ever goes, however deep it nests.
    std::string deep = R"({"$type":"TU","a":[{"$type":"TU","a":[{"$type":"MU"}]}]})";
    // Two ships inside each other with a unit in the inner one is the smallest load that is too
    // deep, and the reason has to mention the loading.
    EXPECT_NE(readError(deep).find("loaded"), std::string::npos);
    // The brackets match, so this is valid JSON 5000 ships deep. It must end in a reason and not
    // exhaust the stack.
    std::string hostile;
    for (int k = 0; k < 5000; ++k) hostile += R"({"$type":"TU","a":[)";
    for (int k = 0; k < 5000; ++k) hostile += "]}";
    EXPECT_FALSE(readError(hostile).empty());
}

TEST_F(EntityRules, HierarchySortPutsCityThenMilitaryThenCivilThenTheRest) {
    std::vector<std::shared_ptr<Entity>> onHex = {std::make_shared<Ruine>(),
                                                  std::make_shared<CivilUnit>(),
                                                  std::make_shared<PirateBase>(),
                                                  std::make_shared<TransportUnit>(),
                                                  std::make_shared<City>(),
                                                  std::make_shared<MilitaryUnit>(),
                                                  nullptr};
    // The sort has to be stable, since the ruin and the pirate base compare as equal and the
    // checks below expect them in their original order. The comparer must also cope with the null
    // at the end.
    std::stable_sort(onHex.begin(), onHex.end(), Entity::EntityHierarchyComparer{});
    auto is = [&](size_t k, const std::type_info& type) {
        // The pointer is tested first, because the list contains a null that must not be followed.
        return onHex[k] && dynamicType(*onHex[k]) == type;
    };
    EXPECT_TRUE(is(0, typeid(City)));
    EXPECT_TRUE(is(1, typeid(TransportUnit)));
    EXPECT_TRUE(is(2, typeid(MilitaryUnit)));
    EXPECT_TRUE(is(3, typeid(CivilUnit)));
    // Pirate bases, ruins and null share the last place in their old order.
    EXPECT_TRUE(is(4, typeid(Ruine)));
    EXPECT_TRUE(is(5, typeid(PirateBase)));
    EXPECT_EQ(onHex[6], nullptr);
}

// The same unit is asked before, during and after the scene, so the bonus must be worked out at
// each call and not stored in the unit.
TEST_F(EntityRules, SpecialUnitBonusOnlyInTheInGameScene) {
    auto spear = unit(PlayerEntityType::SPEARMAN, 1, MY_ID);  // level hp 20, damage 8
    EXPECT_FALSE(spear->isSpecialUnit());
    EXPECT_EQ(spear->getMaxHp(), 20);

    enterInGameScene();
    EXPECT_TRUE(spear->isSpecialUnit());
    EXPECT_EQ(spear->getMaxHp(), 25);        // floor(1.25 x 20)
    EXPECT_EQ(spear->getMeleeDamage(), 12);  // floor(1.5 x 8)
    EXPECT_EQ(spear->getRangeDamage(), 9);   // floor(1.5 x 6)

    struct Case {
        const char* what;
        PlayerEntityType t;
        int32_t l;
        int64_t owner;
        bool special;
    };
    // Starts from a spearman that would be special and changes what rules it out. The last case
    // goes the other way: level 2 is in the tier list, and the unknown owner counts as
    // civilisation 0, which is enough.
    const Case cases[] = {
        {"level 0 not in the tier list", PlayerEntityType::SPEARMAN, 0, MY_ID, false},
        {"another type", PlayerEntityType::ARCHER, 1, MY_ID, false},
        {"pirates", PlayerEntityType::SPEARMAN, 1, -1, false},
        {"owner without civilisation", PlayerEntityType::SPEARMAN, 1, 20, false},
        {"owner with a civilisation outside the table", PlayerEntityType::SPEARMAN, 1, 21, false},
        {"unknown owner (dummy, civilisation 0)", PlayerEntityType::SPEARMAN, 2, 99, true},
    };
    // The last argument is the civilisation: -1 stands for none, and 5 lies outside the table.
    // Both players must exist before the loop asks for their units.
    addPlayer(20, 0, "nociv", -1);
    addPlayer(21, 0, "badciv", 5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(unit(c.t, c.l, c.owner)->isSpecialUnit(), c.special);
    }

    // Leaves the in-game scene before entering the campaign; the same spearman then drops from 25
    // back to 20 hit points.
    leaveScenes();
    enterCampaignScene();
    EXPECT_FALSE(spear->isSpecialUnit());
    EXPECT_EQ(spear->getMaxHp(), 20);
}

TEST_F(EntityRules, SpecialUnitHitPointsAreFlooredInSinglePrecision) {
    // With 10 hit points at level 1 the bonus gives 1.25 x 10 = 12.5, a value with a fraction that
    // shows whether the result is floored or rounded. The default 20 gives exactly 25 and could
    // not show it.
    ConfigManager::editTables([](ConfigManager::Tables& t) {
        t.unitConfigs[static_cast<size_t>(PlayerEntityType::SPEARMAN)].levels[1].hp = 10;
    });
    enterInGameScene();
    EXPECT_EQ(unit(PlayerEntityType::SPEARMAN, 1, MY_ID)->getMaxHp(), 12);  // floor(12.5)
}

// A land unit walks on land only and a ship on water only; mountains stop both, and the settler as
// well.
TEST_F(EntityRules, WalkableTerrainFollowsTheSeriesFieldType) {
    struct Case {
        PlayerEntityType t;
        HexTerrain terrain;
        bool walkable;
    };
    const Case cases[] = {
        {PlayerEntityType::SPEARMAN, HexTerrain::LAND, true},
        {PlayerEntityType::SPEARMAN, HexTerrain::WATER, false},
        {PlayerEntityType::SPEARMAN, HexTerrain::MOUNTAIN, false},
        {PlayerEntityType::MELEESHIP, HexTerrain::WATER, true},
        {PlayerEntityType::MELEESHIP, HexTerrain::LAND, false},
        {PlayerEntityType::MELEESHIP, HexTerrain::MOUNTAIN, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(enumName(c.t) + " on " + std::to_string(static_cast<int>(c.terrain)));
        // Only the terrain is set, as the answer should follow from it and the unit type.
        HexTile tile;
        tile.t = c.terrain;
        EXPECT_EQ(unit(c.t, 0, MY_ID)->canWalkOnTerrain(tile), c.walkable);
    }
    CivilUnit settler;
    settler.t = PlayerEntityType::SETTLER;
    HexTile mountain;
    mountain.t = HexTerrain::MOUNTAIN;
    EXPECT_FALSE(settler.canWalkOnTerrain(mountain));
}

// A null item list means no items. The movement range adds m to the table value and then the
// items: 2 + 0.5 = 2.5, and with the boots 2 + 0.5 + 2 = 4.5. The attack range leaves m out: 1 + 4
// = 5.
TEST_F(EntityRules, RangesWithAndWithoutItems) {
    auto spear = unit(PlayerEntityType::SPEARMAN, 0, MY_ID);  // range 2, attackrange 1
    spear->m = 0.5f;
    const IUnit::EquippedItems boots = {{0, 1}};  // levels 0 and 1: +2 movement, +4 attack range
    EXPECT_FLOAT_EQ(spear->getRange(nullptr), 2.5f);
    EXPECT_FLOAT_EQ(spear->getRange(&boots), 4.5f);
    EXPECT_EQ(spear->getAttackRange(nullptr), 1);
    EXPECT_EQ(spear->getAttackRange(&boots), 5);

    // The scout gets the same boots but stays at 2 + 0.25.
    CivilUnit scout;
    scout.t = PlayerEntityType::SCOUT;
    scout.m = 0.25f;
    EXPECT_FLOAT_EQ(scout.getRange(&boots), 2.25f);  // items do not move civil units
}

TEST_F(EntityRules, CityAndPirateBaseValues) {
    City city;
    city.t = PlayerEntityType::CITY;
    city.l = 1;  // hp 20, damage 8
    // Wall level 0 is a real level and not the absence of a wall: it lifts 20 hit points to 120
    // and 8 damage to 28. Level 2 brings the hit points to 122.
    city.wL = 0;
    EXPECT_EQ(city.getMaxHp(), 120);  // wall level 0 adds its boni too
    EXPECT_EQ(city.getMeleeDamage(), 28);
    city.wL = 2;
    EXPECT_EQ(city.getMaxHp(), 122);

    PirateBase base;
    base.t = PlayerEntityType::PIRATEBASELAND;
    base.l = 2;
    EXPECT_EQ(base.getMaxHp(), 30);
    EXPECT_EQ(base.getMeleeDamage(), 9);
}

// Puts the player and an ally into one clan and leaves the other player outside. The same owners
// are then asked about on the map and in the campaign.
TEST_F(EntityRules, DiplomacyOnTheMapAndInTheCampaign) {
    auto ally = addPlayer(8);
    auto stranger = addPlayer(9);
    auto clan = std::make_shared<Clan>();
    clan->tag = "AB";
    clan->leader = 8;
    // The leader is not in the member list here, and still counts as an ally. The clan is stored
    // in the state under its tag, and both players carry that tag.
    clan->players = {MY_ID};
    state().clans.insert("AB", clan);
    me->clan = "AB";
    ally->clan = "AB";

    EXPECT_EQ(unit(PlayerEntityType::SPEARMAN, 0, MY_ID)->getDiploStatus_CURR(), DiplomacyStatus::MINE);
    EXPECT_TRUE(unit(PlayerEntityType::SPEARMAN, 0, 8)->isAlly());
    EXPECT_TRUE(unit(PlayerEntityType::SPEARMAN, 0, 9)->isEnemy());
    EXPECT_TRUE(unit(PlayerEntityType::SPEARMAN, 0, -1)->isEnemy());

    enterCampaignScene();
    EXPECT_TRUE(unit(PlayerEntityType::SPEARMAN, 0, MY_ID)->isMine());
    // In the campaign clans no longer matter: whoever is not the player is an enemy, the ally from
    // above included. The values are spelled as int64_t because the list needs one common type.
    for (int64_t owner : {int64_t{8}, int64_t{9}, int64_t{-1}}) {
        SCOPED_TRACE(owner);
        EXPECT_EQ(unit(PlayerEntityType::SPEARMAN, 0, owner)->getDiploStatus_CURR(), DiplomacyStatus::ENEMY);
    }
}

TEST_F(EntityRules, AnonymousEntitiesByType) {
    struct Case {
        PlayerEntityType t;
        // A reference, because type_info cannot be copied; the objects behind it live as long as
        // the program.
        const std::type_info& type;
    };
    const Case cases[] = {
        {PlayerEntityType::CITY, typeid(City)},
        {PlayerEntityType::PIRATEBASELAND, typeid(PirateBase)},
        {PlayerEntityType::PIRATEBASEWATER, typeid(PirateBase)},
        {PlayerEntityType::TRANSPORTSHIP, typeid(TransportUnit)},
        {PlayerEntityType::MELEESHIP, typeid(MilitaryUnit)},
        {PlayerEntityType::SPEARMAN, typeid(MilitaryUnit)},
        {PlayerEntityType::SETTLER, typeid(CivilUnit)},
        {PlayerEntityType::FISHERBOAT, typeid(CivilUnit)},
    };
    // The class follows from the type alone, while level, position and yaw are passed through. An
    // anonymous entity has -1 both as id and as owner.
    for (const auto& c : cases) {
        SCOPED_TRACE(enumName(c.t));
        auto e = PlayerEntity::createAnonymousEntity(c.t, 1, {4, 5}, 33.0f);
        EXPECT_EQ(dynamicType(*e), c.type);
        EXPECT_EQ(e->i, -1);
        EXPECT_EQ(e->o, -1);
        EXPECT_EQ(e->t, c.t);
        EXPECT_EQ(e->l, 1);
        EXPECT_EQ(e->p, (Int2D{4, 5}));
        ASSERT_TRUE(e->pR);
        EXPECT_EQ(*e->pR, 33.0f);
    }
    auto city = std::dynamic_pointer_cast<City>(
        PlayerEntity::createAnonymousEntity(PlayerEntityType::CITY, 0, {}, 0));
    EXPECT_TRUE(city->name.empty());
    // No hit points are given to the new city, so it reports 0 and not the maximum for its level.
    EXPECT_EQ(city->getHp(), 0);
    // NONE has no entry to choose a class by, so the lookup throws and no entity is made.
    EXPECT_THROW(PlayerEntity::createAnonymousEntity(PlayerEntityType::NONE, 0, {}, 0),
                 ConfigManager::LookupError);
}

TEST_F(EntityRules, RotationAndText) {
    MilitaryUnit u;
    u.t = PlayerEntityType::ARCHER;
    u.l = 2;
    u.p = {12, 7};
    u.i = 4711;
    EXPECT_EQ(u.toString(), "ARCHER 2 [ X: 12 - Y: 7 ] 4711");
    // The yaw follows the same rule as for actions: r 2 alone gives 30 degrees, and once pR is set
    // it wins, so 45 is expected with r still at 2.
    u.r = 2;
    EXPECT_TRUE(engine::Quaternion::approxEqual(u.getRotation(), engine::Quaternion::euler(0, 30, 0)));
    u.pR = 45.0f;
    EXPECT_TRUE(engine::Quaternion::approxEqual(u.getRotation(), engine::Quaternion::euler(0, 45, 0)));
    // The position is worked out from the tile coordinate at height 0; the rotation set above
    // plays no part in it.
    EXPECT_EQ(u.getPosition(), Utils::coordToVec({12, 7}, 0.0f));
}
