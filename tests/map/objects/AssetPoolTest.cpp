/*
 * These tests drive the map's object pool through a fresh EntityWorld each, waking the pool before
 * using it. Entities get a container from assignEntityContainer and give it back with
 * freeEntityContainer, while hex decorations come from getMapAssets and return through
 * freeMapAssets. Reuse is checked by comparing object pointers before and after parking, since a
 * parked object stays alive. The remaining checks cover what decides reuse and looks: the sub type
 * of a decoration, and the position hash that picks its variant and rotation.
 */
#include "map/objects/AssetPool.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "engine/SpriteRenderer.h"
#include "engine/physics/Layers.h"
#include "map/objects/CityContainer.h"
#include "map/objects/EntityFixture.h"
#include "map/objects/PirateBaseContainer.h"
#include "map/objects/RuineContainer.h"
#include "map/objects/UnitContainer.h"
#include "world/model/City.h"
#include "world/model/HexTile.h"
#include "world/model/PirateBase.h"
#include "world/model/Ruine.h"

using engine::GameObject;
using engine::Vector3;
using Calls = std::vector<std::string>;

namespace {

// Fields other than terrain and humidity keep their defaults, so a LAND or WATER tile from here
// carries no decoration until a test sets a forest or a resource on it.
HexTile tileAt(Int2D p, HexTerrain t, HexHumidity h) {
    HexTile tile = HexTile::getDefault(p);
    tile.t = t;
    tile.h = h;
    return tile;
}

// The terrain is LAND so that no mountain joins the list: the forest is then both its front and
// its back entry.
HexTile forestAt(Int2D p, HexHumidity h) {
    HexTile tile = tileAt(p, HexTerrain::LAND, h);
    tile.f = true;
    return tile;
}

// The terrain is a parameter because gold resolves by it: with JUNGLE humidity the tests expect
// sub type 14 on water but 13 on land.
HexTile goldAt(Int2D p, HexTerrain t, HexHumidity h) {
    HexTile tile = tileAt(p, t, h);
    tile.gR = GlobalResource::GOLD;
    return tile;
}

}  // namespace

// The level 2 object is followed through spawning, parking and reuse by its call log, then the
// other kinds run through the same round by pointer comparison.
TEST(AssetPool, ParksEntityObjectsAndReusesThemByKind) {
    EntityWorld w;
    // SPEARMAN level 2 carries its own container, which logs what the pool calls.
    w.eng.templates().registerTemplate("units/3/2/model",
                                       [](GameObject& root) { root.addComponent<ScriptedContainer>(); });
    w.wakePool();
    MilitaryUnit first = unitAt(PlayerEntityType::SPEARMAN, 2, {10, 10}, 1);
    w.pool->assignEntityContainer(first, false);
    auto* spearman = dynamic_cast<ScriptedContainer*>(EntityContainer::of(first.container));
    ASSERT_NE(spearman, nullptr);
    // A newly made container gets onSpawn first, and the flag given to assignEntityContainer
    // arrives in resetAll. On reuse further down, setSoftActive(true) takes the place of onSpawn,
    // so spawn work happens once per object and not once per entity.
    EXPECT_EQ(spearman->calls, (Calls{"onSpawn", "resetAll(false)", "updateVisuals"}));
    EXPECT_EQ(spearman->entity, &first);
    EXPECT_EQ(spearman->gameObject().parent(), w.pool->entityParent);
    EXPECT_EQ(spearman->gameObject().layer(), engine::Layers::nameToLayer("Unit"));
    EXPECT_TRUE(Vector3::approxEqual(spearman->transform().localPosition, first.getPosition()));

    // Freeing cuts the link from the entity but does not destroy the object, which is disabled and
    // moved far away to z 10000. That is why spearman may still be read below.
    w.pool->freeEntityContainer(first);
    EXPECT_EQ(first.container, nullptr);
    EXPECT_FALSE(spearman->enabled());
    EXPECT_TRUE(Vector3::approxEqual(spearman->transform().position(), {0.f, 0.f, 10000.f}));

    // The log is emptied so that the next comparison holds only the calls of the second
    // assignment.
    spearman->calls.clear();
    MilitaryUnit second = unitAt(PlayerEntityType::SPEARMAN, 2, {12, 10}, 2);
    // A different entity on a different hex with the same type and level must receive the very
    // same container, moved to its own position.
    w.pool->assignEntityContainer(second, true);
    EXPECT_EQ(second.container, spearman);
    EXPECT_EQ(spearman->calls, (Calls{"setSoftActive(true)", "resetAll(true)", "updateVisuals"}));
    EXPECT_TRUE(spearman->enabled());
    EXPECT_TRUE(Vector3::approxEqual(spearman->transform().localPosition, second.getPosition()));

    // Another level, and the other kinds, each get an object of their own with the container of
    // their kind; parked ones come back for the same kind only.
    MilitaryUnit third = unitAt(PlayerEntityType::SPEARMAN, 3, {14, 10}, 3);
    City city;
    city.t = PlayerEntityType::CITY;
    city.p = {20, 20};
    PirateBase base;
    base.t = PlayerEntityType::PIRATEBASELAND;
    base.p = {22, 20};
    Ruine ruin;
    ruin.p = {24, 20};
    // The entity is held by pointer because the pool writes the container into it. The kind check
    // is a plain function pointer, which the lambdas convert to because they capture nothing.
    struct Case {
        const char* name;
        Entity* entity;
        const char* layer;
        bool (*isKind)(EntityContainer*);
    };
    const Case cases[] = {
        {"SPEARMAN level 3", &third, "Unit",
         [](EntityContainer* c) { return dynamic_cast<UnitContainer*>(c) != nullptr; }},
        {"city", &city, "City",
         [](EntityContainer* c) { return dynamic_cast<CityContainer*>(c) != nullptr; }},
        {"pirate base", &base, "Unit",
         [](EntityContainer* c) { return dynamic_cast<PirateBaseContainer*>(c) != nullptr; }},
        {"ruin", &ruin, "Default",
         [](EntityContainer* c) { return dynamic_cast<RuineContainer*>(c) != nullptr; }},
    };
    // Each entity is assigned, freed and assigned again, and keeps its object at the end. No
    // container is parked when the next row starts, and the level 2 one is still held by second.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w.pool->assignEntityContainer(*c.entity, false);
        EntityContainer* made = EntityContainer::of(c.entity->container);
        ASSERT_NE(made, nullptr);
        EXPECT_NE(made, spearman);
        EXPECT_TRUE(c.isKind(made));
        EXPECT_EQ(made->context, nullptr);  // no in-game registry, so no map view to hand it
        EXPECT_EQ(made->gameObject().layer(), engine::Layers::nameToLayer(c.layer));
        w.pool->freeEntityContainer(*c.entity);
        EXPECT_FALSE(made->enabled());
        w.pool->assignEntityContainer(*c.entity, false);
        EXPECT_EQ(c.entity->container, made);
        EXPECT_TRUE(made->gameObject().activeInHierarchy());
    }
    // The lookup sees parked objects only: the single level 2 object exists but is in use by
    // second, so the answer is null.
    EXPECT_EQ(w.pool->getExistingPlayerEntityContainer(PlayerEntityType::SPEARMAN, 2), nullptr);
}

// Each row shows one tile, parks its decoration, then shows another tile. Getting the same pointer
// back means both tiles resolve to one pool key.
TEST(AssetPool, DecorationsShareParkedObjectsOnlyUnderOneKey) {
    EntityWorld w;
    w.wakePool();
    using T = MapAssetType;
    struct Case {
        const char* name;
        HexTile first, second;
        MapAssetType type;
        int32_t firstSubType, secondSubType;
        bool shared;
    };
    // The mountain pairs stay on one hex so that the position hash cannot cause the difference.
    // Desert and savannah both give sub type 1 and share, while plain gives 0 and does not. The
    // forest and gold pairs that share lie on different hexes, which shows that position does not
    // split their keys.
    const Case cases[] = {
        {"a desert and a plain mountain on one hex",
         tileAt({5, 5}, HexTerrain::MOUNTAIN, HexHumidity::DESERT),
         tileAt({5, 5}, HexTerrain::MOUNTAIN, HexHumidity::PLAIN), T::MOUNTAIN, 1, 0, false},
        {"a savannah and a desert mountain on one hex",
         tileAt({6, 5}, HexTerrain::MOUNTAIN, HexHumidity::SAVANNAH),
         tileAt({6, 5}, HexTerrain::MOUNTAIN, HexHumidity::DESERT), T::MOUNTAIN, 1, 1, true},
        {"two forests of one humidity", forestAt({5, 5}, HexHumidity::GRAS),
         forestAt({40, 9}, HexHumidity::GRAS), T::FOREST, 3, 3, true},
        {"forests of two humidities", forestAt({5, 5}, HexHumidity::GRAS),
         forestAt({5, 5}, HexHumidity::JUNGLE), T::FOREST, 3, 4, false},
        {"gold on water and on jungle land", goldAt({5, 5}, HexTerrain::WATER, HexHumidity::JUNGLE),
         goldAt({5, 5}, HexTerrain::LAND, HexHumidity::JUNGLE), T::RESOURCE, 14, 13, false},
        {"gold on two plain hexes", goldAt({5, 5}, HexTerrain::LAND, HexHumidity::PLAIN),
         goldAt({7, 5}, HexTerrain::LAND, HexHumidity::PLAIN), T::RESOURCE, 11, 11, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(w.pool->getMapAssetSubType(c.type, c.first), c.firstSubType);
        EXPECT_EQ(w.pool->getMapAssetSubType(c.type, c.second), c.secondSubType);
        // The tiles hold one decoration each, so back() is the object under test. Its pointer is
        // taken before freeing, to be compared with what the second tile receives.
        const auto before = w.pool->getMapAssets(c.first);
        ASSERT_TRUE(before);
        ASSERT_FALSE(before->empty());
        GameObject* parked = before->back().second;
        w.pool->freeMapAssets(*before, c.first);
        EXPECT_FALSE(parked->activeSelf());
        const auto after = w.pool->getMapAssets(c.second);
        ASSERT_TRUE(after);
        EXPECT_EQ(after->back().second == parked, c.shared);
        // The world is shared by all rows, so the second tile's objects are returned as well and
        // the next row starts with nothing left on show.
        w.pool->freeMapAssets(*after, c.second);
    }
    // A global resource other than gold and a local resource.
    HexTile iron = tileAt({5, 5}, HexTerrain::LAND, HexHumidity::PLAIN);
    // Terrain and humidity equal those of the plain land gold above, which gives 11, so the 4 for
    // iron and the 2 for food come from the resource alone.
    iron.gR = GlobalResource::IRON;
    EXPECT_EQ(w.pool->getMapAssetSubType(T::RESOURCE, iron), 4);
    HexTile food = tileAt({5, 5}, HexTerrain::LAND, HexHumidity::PLAIN);
    food.lR = LocalResource::FOOD;
    EXPECT_EQ(w.pool->getMapAssetSubType(T::RESOURCE, food), 2);
}

TEST(AssetPool, ListsAHexsDecorationsInOrderAndNoneForABareHex) {
    EntityWorld w;
    w.wakePool();
    // A bare hex yields no list at all, not an empty one, so callers have to test the result
    // before dereferencing it.
    EXPECT_FALSE(w.pool->getMapAssets(tileAt({3, 3}, HexTerrain::LAND, HexHumidity::GRAS)));
    EXPECT_FALSE(w.pool->getMapAssets(tileAt({3, 3}, HexTerrain::WATER, HexHumidity::GRAS)));

    // Mountain, forest and local resource sit on one hex to fix the order of the list.
    HexTile all = tileAt({8, 9}, HexTerrain::MOUNTAIN, HexHumidity::GRAS);
    all.f = true;
    all.lR = LocalResource::STONE;
    const auto list = w.pool->getMapAssets(all);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 3u);
    EXPECT_EQ((*list)[0].first, MapAssetType::MOUNTAIN);
    EXPECT_EQ((*list)[1].first, MapAssetType::FOREST);
    EXPECT_EQ((*list)[2].first, MapAssetType::RESOURCE);
    EXPECT_EQ((*list)[1].second->name(), "Forest/3");
    EXPECT_EQ((*list)[2].second->name(), "resources/local/1/model");
    for (const auto& [type, object] : *list) EXPECT_EQ(object->parent(), w.pool->assetParent);

    // The forest goes before the hex is freed: its object still parks under the forest key of the
    // hex's humidity, and comes back for the next forest of that humidity.
    all.f = false;
    w.pool->freeMapAssets(*list, all);
    // The key is type, sub type and variant: 3 is the sub type of GRAS, the same number as in the
    // name Forest/3. Comparing the whole vector also catches an object parked twice.
    const auto* forests = w.pool->mapAssets.tryGet({MapAssetType::FOREST, 3, 0});
    ASSERT_NE(forests, nullptr);
    EXPECT_EQ(*forests, (std::vector<GameObject*>{(*list)[1].second}));
    const auto again = w.pool->getMapAssets(forestAt({30, 2}, HexHumidity::GRAS));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->front().second, (*list)[1].second);
}

// Variant and rotation derive from the hex position alone, so a hex looks the same whenever it
// comes back into view.
TEST(AssetPool, PlacesDecorationsTheSameWayOnEveryShowing) {
    EntityWorld w;
    w.wakePool();
    HexTile mountain = tileAt({13, 7}, HexTerrain::MOUNTAIN, HexHumidity::PLAIN);
    mountain.gR = GlobalResource::HORSE;
    const uint32_t hash = AssetPool::positionHash(mountain.p);
    // The hash is unsigned, so the remainder is a valid index from 0 to 5. A hash of 14 would give
    // rotation index 2 and, among four mountains, variant 2. The mountain is turned 30 degrees
    // further than the resource, which uses the same index without the offset.
    const float yaw = 30.f + Utils::rotIndexToEulerY(static_cast<int32_t>(hash % 6u));
    const engine::Quaternion wantMountain = engine::Quaternion::euler(0.f, yaw, 0.f);
    const engine::Quaternion wantResource =
        engine::Quaternion::euler(0.f, Utils::rotIndexToEulerY(static_cast<int32_t>(hash % 6u)), 0.f);
    const int32_t variant = static_cast<int32_t>(hash % 4u);  // four plain mountains
    EXPECT_EQ(w.pool->getMapAssetVariant(MapAssetType::MOUNTAIN, mountain), variant);
    // The second round runs after the first has parked its objects, so a rotation or offset added
    // on top of the old one would show up as a mismatch.
    for (int showing = 0; showing < 2; ++showing) {
        SCOPED_TRACE(showing);
        const auto list = w.pool->getMapAssets(mountain);
        ASSERT_TRUE(list);
        ASSERT_EQ(list->size(), 2u);
        GameObject* hill = (*list)[0].second;
        GameObject* horse = (*list)[1].second;
        EXPECT_EQ(hill->name(), "Mountain/" + std::to_string(variant));
        EXPECT_TRUE(Vector3::approxEqual(hill->transform().position(), Utils::coordToVec(mountain.p, 0.f)));
        EXPECT_TRUE(engine::Quaternion::approxEqual(hill->transform().rotation(), wantMountain, 1e-4f));
        EXPECT_TRUE(engine::Quaternion::approxEqual(horse->transform().rotation(), wantResource, 1e-4f));
        // The resource's first child is its icon frame, floating above and before it, with the
        // asset's icon on the frame's icon and on that icon's own child.
        GameObject* frame = horse->child(0);
        EXPECT_EQ(frame->name(), "ResourceIconFrame");
        // The offset is compared in world space, so it must stay 5 up and 11 towards negative z
        // however the hash has turned the resource.
        EXPECT_TRUE(Vector3::approxEqual(frame->transform().position(),
                                         horse->transform().position() + Vector3{0.f, 5.f, -11.f}, 1e-4f));
        GameObject* icon = frame->child(0);
        EXPECT_TRUE(Vector3::approxEqual(icon->transform().localPosition, {0.f, 0.5f, 0.f}));
        EXPECT_EQ(icon->getComponent<engine::SpriteRenderer>()->sprite, "resources/global/3/icon");
        EXPECT_EQ(icon->child(0)->getComponent<engine::SpriteRenderer>()->sprite, "resources/global/3/icon");
        w.pool->freeMapAssets(*list, mountain);
    }
    // Gold takes a luxury good of the hex's climate with the luxury frame.
    const auto gold = w.pool->getMapAssets(goldAt({2, 2}, HexTerrain::WATER, HexHumidity::PLAIN));
    ASSERT_TRUE(gold);
    // Only the start of the name is compared, which leaves open which luxury good the hex gets.
    EXPECT_EQ(gold->front().second->name().rfind("resources/luxury_water/", 0), 0u);
    EXPECT_EQ(gold->front().second->child(0)->name(), "LuxuryResourceIconFrame");
}

// Negating INT_MIN does not fit a signed 32-bit integer, but its absolute value, 2147483648, fits
// the unsigned result.
TEST(AssetPool, TakesTheHashsAbsoluteValueWithoutOverflow) {
    struct Case {
        int32_t hash;
        uint32_t want;
    };
    const Case cases[] = {{0, 0}, {7, 7}, {-7, 7}, {INT_MAX, 2147483647u}, {INT_MIN, 2147483648u}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hash);
        EXPECT_EQ(AssetPool::absoluteHash(c.hash), c.want);
    }
    // The variant of a hex is the absolute value modulo the list's length: 2^31 mod 3 is 2.
    EXPECT_EQ(AssetPool::absoluteHash(INT_MIN) % 3u, 2u);
}
