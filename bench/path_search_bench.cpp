// The map view's hex path search beside Boost Graph's A* over the same disc of 91 hexes: the same
// step costs (2 into a forest, else 1), the same estimate and the same goal. The Boost graph is built
// before the timing, so its loop pays for no tile or entity queries; ours asks the input controller
// about each hex it may step on, once per search, as the game does.
#include <benchmark/benchmark.h>

#include <array>
#include <map>
#include <vector>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/astar_search.hpp>

#include "core/geometry/Utils.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "map/views/EntityContext.h"
#include "map/views/UnitInputController.h"
#include "world/model/MilitaryUnit.h"

namespace {

// A land map of side 40 with a few forests and a lake, from a table by row and column.
class TableInput final : public UnitInputController {
public:
    static constexpr int32_t SIDE = 40;
    std::vector<HexTile> tiles;

    TableInput() {
        for (int32_t y = 0; y < SIDE; ++y)
            for (int32_t x = 0; x < SIDE; ++x) {
                tiles.push_back(HexTile::getDefault({x, y}));
                tiles.back().t = HexTerrain::LAND;
            }
    }
    HexTile& tile(Int2D h) { return tiles[static_cast<size_t>(h.y * SIDE + h.x)]; }
    HexTile getTileOrDefault(Int2D hex) const override {
        if (hex.x < 0 || hex.y < 0 || hex.x >= SIDE || hex.y >= SIDE) return HexTile::getDefault(hex);
        return tiles[static_cast<size_t>(hex.y * SIDE + hex.x)];
    }
    bool isInMap(Int2D h) const override { return h.x >= 3 && h.x < SIDE - 3 && h.y >= 3 && h.y < SIDE - 3; }
    std::optional<MapArea> getMapArea() const override { return MapArea{{3, 3}, {36, 36}}; }
    std::vector<PlayerEntity*> getAllEntitiesAt(Int2D) const override { return {}; }
    PlayerEntity* getById(Int2D, int64_t) const override { return nullptr; }
    const UnitCommand* getCommandForUnit(const IUnit&) const override { return nullptr; }
    PlayerEntity* getSelectedEntity() const override { return nullptr; }
    void resetAllSelections() override {}
};

class LandUnit final : public MilitaryUnit {
public:
    bool canWalkOnTerrain(const HexTile& tile) const override { return tile.t == HexTerrain::LAND; }
};

class BenchContext final : public EntityContext {
public:
    void freeEntityContainer(Entity&) override {}
    bool pauseAnimatorsOnIdle() override { return true; }
};

constexpr Int2D START{20, 20};
constexpr Int2D FREE_TARGET{25, 20};         // 5 away, round a forest
constexpr Int2D UNREACHABLE_TARGET{20, 14};  // 6 away: Boost searches the whole disc

struct Setup {
    engine::Engine eng;
    TableInput* input = eng.createObject("input")->addComponent<TableInput>();
    BenchContext* view = eng.createObject("view")->addComponent<BenchContext>();
    LandUnit unit;

    Setup() {
        view->inputController = input;
        unit.p = START;
        auto set = [&](Int2D h, HexTerrain t, bool forest) {
            input->tile(h).t = t;
            input->tile(h).f = forest;
        };
        for (Int2D h : {Int2D{22, 20}, Int2D{23, 20}, Int2D{22, 21}, Int2D{19, 22}, Int2D{18, 18}})
            set(h, HexTerrain::LAND, true);
        for (Int2D h : {Int2D{21, 17}, Int2D{22, 17}, Int2D{21, 18}}) set(h, HexTerrain::WATER, false);
    }
};

// ---- the same search on Boost Graph

using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                    boost::property<boost::edge_weight_t, float>>;
using Vertex = boost::graph_traits<Graph>::vertex_descriptor;

struct Disc {
    Graph graph;
    std::vector<Int2D> hexOf;  // by vertex
    Vertex start = 0;

    // The hexes within 5 steps of the start that the unit may stand on, with an edge into each
    // walkable neighbour weighted by the cost of entering it.
    explicit Disc(const Setup& s) {
        std::map<Int2D, Vertex> vertexOf;
        for (Int2D h : s.view->getNeighbourRingsInMap(START, EntityContext::PATH_RADIUS))
            if (h == START || s.input->tileSafelyWalkable(h, s.unit, false)) {
                vertexOf[h] = static_cast<Vertex>(hexOf.size());
                hexOf.push_back(h);
            }
        for (size_t v = 0; v < hexOf.size(); ++v) boost::add_vertex(graph);
        for (const auto& [h, v] : vertexOf)
            for (Int2D n : Utils::neighbours_oddr(h))
                if (auto it = vertexOf.find(n); it != vertexOf.end())
                    boost::add_edge(v, it->second, float(s.input->getTileOrDefault(n).getMovementCost()),
                                    graph);
        start = vertexOf.at(START);
    }
};

struct FoundGoal {
    Vertex at;
};

// Stops the search when the goal is taken from the queue, as the Boost documentation's example does.
template <class Goal>
class GoalVisitor : public boost::default_astar_visitor {
public:
    GoalVisitor(const std::vector<Int2D>& hexOf, Goal goal) : hexOf(&hexOf), goal(goal) {}
    void examine_vertex(Vertex v, const Graph&) {
        if (goal((*hexOf)[v])) throw FoundGoal{v};
    }

private:
    const std::vector<Int2D>* hexOf;
    Goal goal;
};

template <class Goal>
std::vector<Int2D> boostPath(const Disc& d, Int2D target, bool byCostAlone, Goal goal,
                             std::vector<Vertex>& previous, std::vector<float>& cost) {
    const std::vector<Int2D>& hexOf = d.hexOf;
    auto estimate = [&](Vertex v) {
        return byCostAlone ? 100000.0f : Utils::distanceInTilewidthFractions(hexOf[v], target);
    };
    struct Heuristic : boost::astar_heuristic<Graph, float> {
        decltype(estimate)* f;
        float operator()(Vertex v) const { return (*f)(v); }
    } heuristic;
    heuristic.f = &estimate;
    try {
        boost::astar_search(d.graph, d.start, heuristic,
                            boost::predecessor_map(previous.data())
                                .distance_map(cost.data())
                                .visitor(GoalVisitor<Goal>(hexOf, goal)));
    } catch (const FoundGoal& found) {
        std::vector<Int2D> path;
        for (Vertex v = found.at;; v = previous[v]) {
            path.push_back(hexOf[v]);
            if (previous[v] == v) break;
        }
        return {path.rbegin(), path.rend()};
    }
    return {};
}

// ---- the cases

void BM_FindPath_FreeTarget(benchmark::State& state) {
    Setup s;
    for (auto _ : state) benchmark::DoNotOptimize(s.view->findPath(s.unit, FREE_TARGET, nullptr, false));
}

void BM_FindPath_Unreachable(benchmark::State& state) {
    Setup s;
    for (auto _ : state)
        benchmark::DoNotOptimize(s.view->findPath(s.unit, UNREACHABLE_TARGET, nullptr, false));
}

// A goal test that accepts nothing: the whole disc is searched, whatever the target.
void BM_FindPath_NoGoal(benchmark::State& state) {
    Setup s;
    const std::function<bool(Int2D)> goal = [](Int2D) { return false; };
    for (auto _ : state) benchmark::DoNotOptimize(s.view->findPath(s.unit, {}, goal, false));
}

void BM_FindPath_GoalTest(benchmark::State& state) {
    Setup s;
    const std::function<bool(Int2D)> goal = [](Int2D h) { return h == FREE_TARGET; };
    for (auto _ : state) benchmark::DoNotOptimize(s.view->findPath(s.unit, {}, goal, false));
}

template <class Goal>
void runBoost(benchmark::State& state, Int2D target, bool byCostAlone, Goal goal) {
    Setup s;
    const Disc d(s);
    std::vector<Vertex> previous(d.hexOf.size());
    std::vector<float> cost(d.hexOf.size());
    for (auto _ : state) benchmark::DoNotOptimize(boostPath(d, target, byCostAlone, goal, previous, cost));
}

void BM_BoostAstar_FreeTarget(benchmark::State& state) {
    runBoost(state, FREE_TARGET, false, [](Int2D h) { return h == FREE_TARGET; });
}

void BM_BoostAstar_Unreachable(benchmark::State& state) {
    runBoost(state, UNREACHABLE_TARGET, false, [](Int2D h) { return h == UNREACHABLE_TARGET; });
}

void BM_BoostAstar_GoalTest(benchmark::State& state) {
    const std::function<bool(Int2D)> goal = [](Int2D h) { return h == FREE_TARGET; };
    runBoost(state, {}, true, goal);
}

void BM_BoostAstar_NoGoal(benchmark::State& state) {
    const std::function<bool(Int2D)> goal = [](Int2D) { return false; };
    runBoost(state, {}, true, goal);
}

}  // namespace

BENCHMARK(BM_FindPath_FreeTarget);
BENCHMARK(BM_BoostAstar_FreeTarget);
BENCHMARK(BM_FindPath_Unreachable);
BENCHMARK(BM_BoostAstar_Unreachable);
BENCHMARK(BM_FindPath_GoalTest);
BENCHMARK(BM_BoostAstar_GoalTest);
BENCHMARK(BM_FindPath_NoGoal);
BENCHMARK(BM_BoostAstar_NoGoal);
