/*
 * Checks how a city looks on the map and what a lost melee leaves of it: fire at low hit points,
 * harbours turned to water, the day or night model. A test fills in the City, the terrain or the
 * global state first and then calls assign, which takes a container from the pool and refreshes
 * its visuals from that state. The expectations then read the container's child objects directly.
 */
#include "map/objects/CityContainer.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "map/objects/EntityFixture.h"
#include "map/views/UnitInputController.h"
#include "world/loading/GameStateLoader.h"
#include "world/model/City.h"
#include "world/rules/RulesTestSupport.h"

using engine::Quaternion;
using engine::Vector3;

namespace {

// A map whose tiles are land except those a test makes water; unknown hexes give the default tile.
class CoastInput final : public UnitInputController {
public:
    std::map<Int2D, HexTerrain> known;

    HexTile getTileOrDefault(Int2D hex) const override {
        HexTile t = HexTile::getDefault(hex);
        if (auto it = known.find(hex); it != known.end()) t.t = it->second;
        return t;
    }
    bool isInMap(Int2D) const override { return true; }
    std::optional<MapArea> getMapArea() const override { return std::nullopt; }
    std::vector<PlayerEntity*> getAllEntitiesAt(Int2D) const override { return {}; }
    PlayerEntity* getById(Int2D, int64_t) const override { return nullptr; }
    const UnitCommand* getCommandForUnit(const IUnit&) const override { return nullptr; }
};

struct CityWorld {
    EntityWorld w;
    CoastInput* input = nullptr;
    City city;
    CityContainer* c = nullptr;

    CityWorld() {
        rulestest::loadFixtureConfig();
        engine::GameObject* o = w.eng.createObject("input");
        o->setActive(false);
        input = o->addComponent<CoastInput>();
        w.view->inputController = input;
        w.wakePool();
        city.t = PlayerEntityType::CITY;
        city.p = {10, 10};
        city.i = 7;
        city.name = "Harbourtown";
    }
    // Outside the in-game scene the pool gives no view; the container gets the test's, and is reset
    // with it as the view would.
    void assign() {
        w.pool->assignEntityContainer(city, false);
        c = dynamic_cast<CityContainer*>(EntityContainer::of(city.container));
        if (!c) return;
        c->context = w.view;
        c->resetAll(false);
        c->updateVisuals();
    }
};

// Goes through axial coordinates because in offset coordinates the step to a neighbour depends on
// whether the row is odd or even, while an axial offset is the same everywhere.
Int2D neighbour(Int2D hex, size_t offsetIndex) {
    return Utils::axial_to_oddr(Utils::oddr_to_axial(hex) + Utils::adjacentOffsetsAxial[offsetIndex]);
}

}  // namespace

TEST(CityContainer, FireBelowHalfItsHitPoints) {
    CityWorld s;
    const int32_t max = s.city.getMaxHp();
    ASSERT_GT(max, 2);
    struct Case {
        int32_t hp;
        bool fire;
    };
    // With a maximum of 100 the cases are 49, 50 and 100: just under half burns, exactly half does
    // not. An odd maximum of 5 gives 2 and 3, either side of 2.5. The check above keeps the first
    // value at 1 or more; a maximum of 2 would make it 0.
    const Case cases[] = {{max * 49 / 100, true}, {(max + 1) / 2, false}, {max, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hp);
        s.city.h = c.hp;
        s.assign();
        ASSERT_NE(s.c, nullptr);
        ASSERT_NE(s.c->cityFire, nullptr);
        EXPECT_EQ(s.c->cityFire->activeSelf(), c.fire);
        s.w.pool->freeEntityContainer(s.city);
    }
}

TEST(CityContainer, HarboursFaceTheLastWaterNeighbour) {
    struct Case {
        const char* name;
        std::map<size_t, HexTerrain> terrain;
        std::optional<size_t> facing;
    };
    // Terrain is keyed by the index into Utils::adjacentOffsetsAxial. With water at 1 and 3 the
    // higher index wins, and leaving out 5 makes that one win. The case without water has to list
    // all six, since a neighbour left out would count as water.
    const Case cases[] = {
        {"water at 1 and 3",
         {{0, HexTerrain::LAND},
          {1, HexTerrain::WATER},
          {2, HexTerrain::LAND},
          {3, HexTerrain::WATER},
          {4, HexTerrain::LAND},
          {5, HexTerrain::LAND}},
         3},
        {"the unseen 5 counts as water",
         {{0, HexTerrain::LAND},
          {1, HexTerrain::WATER},
          {2, HexTerrain::LAND},
          {3, HexTerrain::WATER},
          {4, HexTerrain::LAND}},
         5},
        {"no water",
         {{0, HexTerrain::LAND},
          {1, HexTerrain::LAND},
          {2, HexTerrain::LAND},
          {3, HexTerrain::LAND},
          {4, HexTerrain::LAND},
          {5, HexTerrain::MOUNTAIN}},
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CityWorld s;
        s.city.iC = true;
        s.city.h = s.city.getMaxHp();
        for (const auto& [index, terrain] : c.terrain) s.input->known[neighbour(s.city.p, index)] = terrain;
        s.assign();
        // An empty list would let the loop below pass with nothing tested.
        ASSERT_EQ(s.c->harbors.size(), 2u);
        for (engine::GameObject* harbor : s.c->harbors) {
            EXPECT_EQ(harbor->activeSelf(), c.facing.has_value());
            if (!c.facing) continue;
            const Vector3 to =
                Utils::coordToVec(neighbour(s.city.p, *c.facing)) - Utils::coordToVec(s.city.p);
            // lookRotation points the forward axis at the water; the factor on its left then turns
            // the result a quarter about the world's up axis, so the harbour's own forward axis
            // ends up square to the water's direction.
            const Quaternion want = Quaternion::angleAxis(-90.f, Vector3::up) * Quaternion::lookRotation(to);
            EXPECT_NEAR(Quaternion::angle(harbor->transform().rotation(), want), 0.f, 0.01f);
        }
    }
}

TEST(CityContainer, DayModelInTheCampaignEvenAtNight) {
    auto night = std::make_shared<GameStateLoader::State>();
    night->id = 3;
    night->nextRoundAt = Utils::Now() + 10LL * 3600 * 1000;
    // Both values are static and outlive the test, so they are saved here and put back at the end.
    // An ASSERT in between would return early and leave them changed.
    const auto oldState = GameStateLoader::currState;
    const auto oldCampaign = PlayerEntity::campaignLoaded;
    GameStateLoader::currState = night;
    struct Case {
        bool campaign, day;
    };
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.campaign);
        // Captures c by copy because the function stays in the static after this iteration's c is
        // gone.
        PlayerEntity::campaignLoaded = [c] { return c.campaign; };
        CityWorld s;
        s.city.h = s.city.getMaxHp();
        s.assign();
        EXPECT_EQ(s.c->dayTimeCity->activeSelf(), c.day);
        EXPECT_EQ(s.c->nightTimeCity->activeSelf(), !c.day);
    }
    PlayerEntity::campaignLoaded = oldCampaign;
    GameStateLoader::currState = oldState;
}

TEST(CityContainer, TakenInMeleeSurrendersAndStays) {
    CityWorld s;
    s.city.h = 1;
    s.assign();
    auto taken = std::make_shared<EntityAction>();
    taken->aT = EntityAction::ActionType::MELEEATTACK;
    taken->p = s.city.p;
    taken->k = true;
    taken->v = true;
    s.c->playAction(taken, true, false);
    EXPECT_FLOAT_EQ(s.c->getCurrentAnimLength(), 1.82f);
    // 130 frames of 1/60 s make about 2.17 s, past the animation's 1.82 s, so the queue has ended
    // before the checks: the view was handed nothing and the city still holds the same container.
    for (int i = 0; i < 130; ++i) s.w.eng.step(1.f / 60.f);
    EXPECT_TRUE(s.w.view->freed.empty());
    EXPECT_EQ(s.city.container, s.c);
}
