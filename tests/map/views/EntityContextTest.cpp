/*
 * Covers path search, ring walks and input hints on a small hex map held in memory. Searches ask
 * the input controller for tiles and map limits, and the unit for walkable terrain, so the fakes
 * here decide each result. Hints work differently: a call stores the suggestion, and every frame
 * then compares it with the selection, the given order and the entities on the map to show a
 * marker, show arrows or end it. A test therefore changes the fake input, runs a frame and looks
 * at the view.
 */
#include "map/views/EntityContext.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "account/GlobalMeManager.h"
#include "account/G.h"
#include "core/app/PrefabStorage.h"
#include "core/geometry/Utils.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "map/views/UnitInputController.h"
#include "world/loading/GameStateLoader.h"
#include "world/model/LocalMe.h"
#include "world/model/MilitaryUnit.h"
#include "world/model/UnitCommand.h"

// Hexes print as "x-y" in failures.
void PrintTo(const Int2D& h, std::ostream* os) {
    *os << h.toText();
}

namespace {

// A square map of land (side hexes, less the border of 3) with the tiles a case sets.
class TableInput final : public UnitInputController {
public:
    int32_t side = 30;
    // Holds just the exceptions; a hex without an entry is plain land.
    std::map<Int2D, HexTile> tiles;
    std::map<Int2D, std::vector<PlayerEntity*>> entities;
    PlayerEntity* selected = nullptr;
    // Handed out for any unit asked about, so a test with an order should have one unit of
    // interest. Null means no order.
    const UnitCommand* order = nullptr;

    void set(Int2D hex, HexTerrain terrain, bool forest) {
        HexTile t = HexTile::getDefault(hex);
        t.t = terrain;
        t.f = forest;
        tiles[hex] = t;
    }
    // Gives land even for hexes beyond the border, so terrain alone does not keep a path inside
    // the map; isInMap has to.
    HexTile getTileOrDefault(Int2D hex) const override {
        if (auto it = tiles.find(hex); it != tiles.end()) return it->second;
        HexTile t = HexTile::getDefault(hex);
        t.t = HexTerrain::LAND;
        return t;
    }
    bool isInMap(Int2D h) const override { return h.x >= 3 && h.x < side - 3 && h.y >= 3 && h.y < side - 3; }
    // Both corners are inclusive: with side 30 the hexes run from 3 to 26, the same set isInMap
    // accepts. Change the two together.
    std::optional<MapArea> getMapArea() const override { return MapArea{{3, 3}, {side - 4, side - 4}}; }
    std::vector<PlayerEntity*> getAllEntitiesAt(Int2D hex) const override {
        auto it = entities.find(hex);
        return it == entities.end() ? std::vector<PlayerEntity*>{} : it->second;
    }
    // Looks only at the given hex. An entity that was removed from the map, or is listed under
    // another hex, gives null, which is how a test makes a target disappear.
    PlayerEntity* getById(Int2D pos, int64_t id) const override {
        for (PlayerEntity* e : getAllEntitiesAt(pos))
            if (e->i == id) return e;
        return nullptr;
    }
    const UnitCommand* getCommandForUnit(const IUnit&) const override { return order; }
    PlayerEntity* getSelectedEntity() const override { return selected; }
    void resetAllSelections() override { selected = nullptr; }
};

// Forest is a flag on a land tile, so this unit walks through it at a higher cost; water stops it.
class LandUnit final : public MilitaryUnit {
public:
    bool canWalkOnTerrain(const HexTile& tile) const override { return tile.t == HexTerrain::LAND; }
};

class TestContext final : public EntityContext {
public:
    void freeEntityContainer(Entity&) override {}
    bool pauseAnimatorsOnIdle() override { return true; }
};

// The unit is a plain member and not an engine object, and the input refers to it by pointer
// without owning it.
struct World {
    engine::Engine eng;
    TableInput* input = eng.createObject("input")->addComponent<TableInput>();
    TestContext* view = eng.createObject("view")->addComponent<TestContext>();
    LandUnit unit;

    explicit World(Int2D start) {
        view->inputController = input;
        unit.p = start;
    }
    // Passes no goal test, so the target hex decides where the search ends.
    std::vector<Int2D> path(Int2D target) { return view->findPath(unit, target, nullptr, false); }
};

using Path = std::vector<Int2D>;

TEST(EntityContext, FindsTheCheapestPathOnAnOpenMap) {
    struct Case {
        const char* name;
        Int2D target;
        Path want;
    };
    // A path includes its start: four steps give five hexes, and a path to the start is that one
    // hex. An empty path means that no way was found.
    const Case cases[] = {
        {"a straight row beats a zigzag", {14, 10}, {{10, 10}, {11, 10}, {12, 10}, {13, 10}, {14, 10}}},
        {"the start itself", {10, 10}, {{10, 10}}},
        {"6 tile widths away", {16, 10}, {}},
        {"outside the map", {1, 10}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World w({10, 10});
        EXPECT_EQ(w.path(c.target), c.want);
    }
    // The far rim of the disc, above, below and to either side: five steps each.
    for (Int2D target : {Int2D{12, 15}, Int2D{7, 15}, Int2D{12, 5}, Int2D{15, 10}, Int2D{5, 10}}) {
        SCOPED_TRACE(target.toText());
        World w({10, 10});
        const Path p = w.path(target);
        ASSERT_EQ(p.size(), 6u);
        EXPECT_EQ(p.front(), Int2D(10, 10));
        EXPECT_EQ(p.back(), target);
        // Which of several equally short routes is taken is left open here; it is enough that
        // neighbours in the path are adjacent hexes.
        for (size_t k = 1; k < p.size(); ++k) EXPECT_TRUE(Utils::adjacentFields_oddr(p[k - 1], p[k]));
    }
}

TEST(EntityContext, PathsGoRoundForestAndWater) {
    {
        SCOPED_TRACE("forest costs 2");
        World w({10, 10});
        // Three routes reach the target in three steps. The one by (11,10) and the one by (11,12)
        // each cross a forest and cost 4, which leaves the one by (10,11) and (11,11) at 3.
        w.input->set({11, 10}, HexTerrain::LAND, true);
        w.input->set({11, 12}, HexTerrain::LAND, true);
        EXPECT_EQ(w.path({12, 12}), (Path{{10, 10}, {10, 11}, {11, 11}, {12, 12}}));
    }
    {
        SCOPED_TRACE("water is not walkable");
        World w({10, 10});
        for (Int2D h : {Int2D{12, 9}, Int2D{12, 10}, Int2D{12, 11}, Int2D{11, 8}, Int2D{11, 12}})
            w.input->set(h, HexTerrain::WATER, false);
        // Six steps in place of four. The mirrored way below the wall is just as long, so this
        // also pins down which of two equal routes is chosen.
        EXPECT_EQ(w.path({14, 10}), (Path{{10, 10}, {11, 10}, {11, 9}, {12, 8}, {13, 8}, {13, 9}, {14, 10}}));
    }
    {
        SCOPED_TRACE("walled in");
        World w({10, 10});
        // All six neighbours are water, so the search ends without leaving the start.
        for (Int2D h : Utils::neighbours_oddr({10, 10})) w.input->set(h, HexTerrain::WATER, false);
        EXPECT_EQ(w.path({12, 10}), Path{});
    }
    {
        SCOPED_TRACE("a target on water, or on the start's own water hex");
        World w({10, 10});
        w.input->set({12, 10}, HexTerrain::WATER, false);
        // The terrain of the start is not checked, only that of hexes being entered: a unit
        // already on water can stay there or step off.
        w.input->set({10, 10}, HexTerrain::WATER, false);
        EXPECT_EQ(w.path({12, 10}), Path{});
        EXPECT_EQ(w.path({10, 10}), (Path{{10, 10}}));
        EXPECT_EQ(w.path({11, 10}), (Path{{10, 10}, {11, 10}}));
    }
}

TEST(EntityContext, AGoalTestFindsTheNearestHexByCostWithinTheDisc) {
    World w({10, 10});
    // Two goals, the nearer one behind a forest: the one through plain land wins.
    w.input->set({12, 10}, HexTerrain::LAND, true);
    // The goal at (13,10) is three steps away but costs 4 because of the forest at (12,10). The
    // one at (10,13) costs 3 and wins, and (16,10) lies six steps out, beyond the disc.
    const std::set<Int2D> goals{{13, 10}, {10, 13}, {16, 10}};
    auto accepts = [&](Int2D h) { return goals.count(h) != 0; };
    // The target is off the map and has no effect, because the goal test takes its place.
    const Path p = w.view->findPath(w.unit, {99, 99}, accepts, false);
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p.back(), Int2D(10, 13));
    // A goal only outside the disc is never reached.
    EXPECT_EQ(w.view->findPath(
                  w.unit, {0, 0},
                  [](Int2D h) {
                      return h == Int2D{16, 10};
                  },
                  false),
              Path{});
}

TEST(EntityContext, TheSearchCoversEveryHexWithinFiveTileWidths) {
    // 91 hexes lie within 5 tile widths; the two corners towards +z lie at 5 plus a rounding error
    // and must stay in, whatever the start's row.
    for (Int2D start : {Int2D{10, 10}, Int2D{11, 11}, Int2D{20, 15}, Int2D{17, 24}}) {
        SCOPED_TRACE(start.toText());
        World w(start);
        // With 60 the map runs from 3 to 56, so the disc around each start lies wholly inside and
        // the border removes no hex from the count.
        w.input->side = 60;
        std::set<Int2D> tested;
        // Refuses each hex, which makes the search run through all it can reach while noting what
        // it asked about.
        auto never = [&](Int2D h) {
            tested.insert(h);
            return false;
        };
        // The target equals the start and still no path comes back, since the goal test refused
        // the start too.
        EXPECT_EQ(w.view->findPath(w.unit, start, never, false), Path{});
        // 1 + 3 * 5 * 6 = 91, the centre included. Together with the distance check below this
        // fixes the exact set, not just its size.
        EXPECT_EQ(tested.size(), 91u);
        for (Int2D h : tested) EXPECT_LE(Utils::oddr_distance(start, h), 5) << h.toText();
    }
}

TEST(EntityContext, RingsWalkOutwardsWithinTheMap) {
    World w({10, 10});
    EXPECT_EQ(w.view->getNeighbourRingsInMap({10, 10}, 0), (Path{{10, 10}}));
    // The centre comes first and the ring follows in a fixed order from the upper left; callers
    // that take the first match depend on that order.
    EXPECT_EQ(w.view->getNeighbourRingsInMap({10, 10}, 1),
              (Path{{10, 10}, {9, 9}, {9, 10}, {9, 11}, {10, 11}, {11, 10}, {10, 9}}));
    // At the map's corner only the hexes inside count; the centre stays even outside.
    EXPECT_EQ(w.view->getNeighbourRingsInMap({3, 3}, 1), (Path{{3, 3}, {3, 4}, {4, 4}, {4, 3}}));
    // The neighbours of (1,1) have coordinates of at most 2, short of the border at 3, so only the
    // centre is left.
    EXPECT_EQ(w.view->getNeighbourRingsInMap({1, 1}, 1), (Path{{1, 1}}));
    // Ring r holds the hexes r steps away.
    const Path rings = w.view->getNeighbourRingsInMap({10, 10}, 3);
    // 1 + 6 + 12 + 18 hexes. By index, 1 to 6 are ring 1, 7 to 18 are ring 2 and 19 to 36 are ring
    // 3.
    ASSERT_EQ(rings.size(), 37u);
    for (size_t k = 1; k < rings.size(); ++k)
        EXPECT_EQ(Utils::oddr_distance({10, 10}, rings[k]), k <= 6 ? 1 : (k <= 18 ? 2 : 3));
}

TEST(EntityContext, HugeRingCountsStopAtTheMapsReach) {
    // A billion rings must not hang a frame: every hex of the map once, from inside or outside it.
    for (Int2D center : {Int2D{10, 10}, Int2D{3, 26}, Int2D{-40, 70}}) {
        SCOPED_TRACE(center.toText());
        World w(center);
        const Path all = w.view->getNeighbourRingsInMap(center, 1000000000);
        const std::set<Int2D> distinct(all.begin(), all.end());
        // The list begins with the centre even when that is off the map. Taking 1 off and adding
        // this back counts map hexes only: 24 * 24 = 576, whether the centre is inside, at a
        // corner or far outside.
        const size_t centerInMap = w.input->isInMap(center) ? 1 : 0;
        EXPECT_EQ(all.size() - 1 + centerInMap, 24u * 24u);
        // Equal counts for the list and the set mean that no hex was listed twice.
        EXPECT_EQ(distinct.size() - 1 + centerInMap, 24u * 24u);
    }
}

// ---- hints

struct HintWorld : World {
    engine::GameObject* hints = eng.createObject("hints");

    // Gives the view what its hints use: a local player, prefab names, a parent object for the
    // hints and the unit on the map. The unit's owner is 7 like the local player, so it counts as
    // the player's own.
    HintWorld() : World({10, 10}) {
        auto* keep = eng.createObject("KeepAlive_G");
        G* g = keep->addComponent<G>();
        g->globalMeManager = keep->addComponent<GlobalMeManager>();
        g->globalMeManager->setPlayerId(7);
        g->prefabStorage = PrefabStorage::build(*keep);
        // Empty templates under the three names the view may instantiate, so that creating an
        // arrow or a marker finds its prefab.
        for (const std::string& name :
             {g->prefabStorage->pathSuggestionPartPrefab, g->prefabStorage->entitySelectSuggestionMinePrefab,
              g->prefabStorage->entitySelectSuggestionEnemyPrefab})
            eng.templates().registerTemplate(name, [](engine::GameObject&) {});
        GameStateLoader::currState = std::make_shared<GameStateLoader::State>();
        auto me = std::make_shared<LocalMe>();
        me->playerId = 7;
        GameStateLoader::currState->players.insert_or_assign(7, me);
        view->inputSuggestionParent = hints;
        unit.i = 41;
        unit.o = 7;
        // Listed under its own hex, since the lookup by id searches that hex and nothing else.
        input->entities[unit.p] = {&unit};
    }
    ~HintWorld() { GameStateLoader::currState.reset(); }

    void frame() { eng.step(0.02f); }
    size_t arrows() const { return view->pathSuggestion.size(); }
    // Checks the id as well as the presence, because a marker may also stand over a target.
    bool markerOverUnit() const { return view->selectSuggestion && view->selectSuggestion->entityId == 41; }
};

TEST(EntityContext, APathHintLeadsFromTheUnitToItsPathAndStartsOverWithRollback) {
    for (bool rollback : {true, false}) {
        SCOPED_TRACE(rollback ? "rollback" : "no rollback");
        HintWorld w;
        // Only stores the suggestion; the marker appears in the frame that follows. While the unit
        // is not selected there is a marker and no path.
        w.view->suggestSelectionAndPath(w.unit, {13, 10}, rollback, false);
        w.frame();
        EXPECT_TRUE(w.markerOverUnit());
        EXPECT_EQ(w.arrows(), 0u);

        w.input->selected = &w.unit;
        w.frame();
        EXPECT_FALSE(w.view->selectSuggestion);
        // One arrow per step: (10,10) to (13,10) is three steps.
        ASSERT_EQ(w.arrows(), 3u);
        // The first arrow sits a fifth of the way from the start to the next hex, facing it.
        const auto* first = w.view->pathSuggestion[0].get();
        // Weights of 0.8 and 0.2 put the point a fifth of the way along the first step. Height is
        // not compared.
        const engine::Vector3 want =
            Utils::coordToVec({10, 10}, 0.4f) * 0.8f + Utils::coordToVec({11, 10}, 0.4f) * 0.2f;
        EXPECT_NEAR(first->transform().localPosition.x, want.x, 1e-4);
        EXPECT_NEAR(first->transform().localPosition.z, want.z, 1e-4);

        w.input->selected = nullptr;
        w.frame();
        EXPECT_EQ(w.arrows(), 0u);
        // Losing the selection removes the arrows in both cases. With rollback the hint goes back
        // to its first stage and marks the unit again; without it the suggestion is dropped.
        EXPECT_EQ(w.markerOverUnit(), rollback);
        EXPECT_EQ(w.view->suggestedSelectionAndPath.has_value(), rollback);
    }
}

TEST(EntityContext, AHintEndsOnceTheOrderIsGivenOrTheUnitIsGone) {
    {
        HintWorld w;
        w.view->suggestSelectionAndPath(w.unit, {13, 10}, true, false);
        w.frame();
        UnitCommand move;
        move.commandType = UnitCommand::CommandType::MOVE;
        // The order's path leaves out the start and ends on the suggested hex, which is what
        // fulfils the hint.
        move.moveTo = std::vector<Int2D>{{11, 10}, {12, 10}, {13, 10}};
        w.input->order = &move;
        w.frame();
        EXPECT_FALSE(w.view->suggestedSelectionAndPath);
        EXPECT_FALSE(w.view->selectSuggestion);
    }
    {
        HintWorld w;
        LandUnit target;
        target.p = {12, 10};
        target.i = 99;
        // An owner other than the local player's 7 makes this the enemy of the ranged attack.
        target.o = 8;
        w.input->entities[target.p] = {&target};
        w.view->suggestSelectionAndRangedAttack(w.unit, target, false);
        // The unit is selected before the first frame, so the marker goes straight to the target,
        // with id 99, and skips the unit.
        w.input->selected = &w.unit;
        w.frame();
        ASSERT_TRUE(w.view->selectSuggestion);
        EXPECT_EQ(w.view->selectSuggestion->entityId, 99);
        // The object itself still exists; taking it off the map is enough, because the hint looks
        // its target up again in each frame.
        w.input->entities.erase(target.p);
        w.frame();
        EXPECT_FALSE(w.view->suggestedSelectionAndRangedAttack);
        EXPECT_FALSE(w.view->selectSuggestion);
    }
}

}  // namespace
