// The settler's city-site search in the generated world, in its worst case: a settler on a hex whose
// 91 candidates (5 rings) are all land (the site with the most land, the rest made land), unowned and free,
// with cities placed so that every candidate but the last in the search's order is too close to one, so that
// the search scores all 91, sorts them and asks the city test of every one. The anchor, in the same run, is a
// bare loop making the lookups that search needs: the tiles of every candidate and its ring-1 neighbours, and
// the city lookups over each candidate's vision rings.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

#include "FixtureDocument.h"
#include "account/G.h"
#include "account/GlobalMeManager.h"
#include "core/geometry/SortedDuplicateList.h"
#include "core/geometry/Utils.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "guidance/QuestController.h"
#include "interaction/MapViewInputController.h"
#include "map/views/EntityContext.h"
#include "testserver/WorldGenerator.h"
#include "world/actions/WorldRulesContext.h"
#include "world/loading/GameStateLoader.h"
#include "world/model/City.h"
#include "world/model/CivilUnit.h"
#include "world/model/Player.h"
#include "world/model/TileStore.h"
#include "world/rules/ConfigManager.h"

namespace {

constexpr int64_t MY_ID = 7;
constexpr int32_t RINGS = 5;

using bench::fixtureDocument;

// The generated world's tiles, all seen, with the cities the bench places; every hex is unowned.
class GeneratedMap final : public MapViewInputController {
public:
    int32_t side = 0;
    std::vector<HexTile> tiles;
    std::map<Int2D, std::vector<PlayerEntity*>> entities;

    HexTile getTileOrDefault(Int2D h) const override {
        if (h.x < 0 || h.y < 0 || h.x >= side || h.y >= side) return HexTile::getDefault(h);
        return tiles[static_cast<size_t>(h.y * side + h.x)];
    }
    bool isInMap(Int2D h) const override { return h.x >= 3 && h.x < side - 3 && h.y >= 3 && h.y < side - 3; }
    std::optional<MapArea> getMapArea() const override { return MapArea{{3, 3}, {side - 4, side - 4}}; }
    std::vector<PlayerEntity*> getAllEntitiesAt(Int2D hex) const override {
        auto it = entities.find(hex);
        return it == entities.end() ? std::vector<PlayerEntity*>{} : it->second;
    }
    std::vector<MapEntity*> getAllMapEntitiesAt(Int2D) const override { return {}; }
    PlayerEntity* getById(Int2D, int64_t) const override { return nullptr; }
    const UnitCommand* getCommandForUnit(const IUnit&) const override { return nullptr; }
    DiplomacyStatus getTileStatus(Int2D) const override { return DiplomacyStatus::NEUTRAL; }
    PlayerEntity* getSelectedEntity() const override { return nullptr; }
    void resetAllSelections() override {}
    using MapViewInputController::getAllEntitiesAt;
};

class BenchContext final : public EntityContext {
public:
    void freeEntityContainer(Entity&) override {}
    bool pauseAnimatorsOnIdle() override { return true; }
};

struct Scene {
    Scene() {
        static const nlohmann::json doc = fixtureDocument();
        std::string error;
        if (!ConfigManager::initWorldConfig(doc, 1, &error)) throw std::runtime_error(error);
        auto* keep = eng.createObject("KeepAlive_G");
        g = keep->addComponent<G>();
        g->globalMeManager = keep->addComponent<GlobalMeManager>();
        g->globalMeManager->setPlayerId(MY_ID);
        GameStateLoader::currState = std::make_shared<GameStateLoader::State>();
        auto me = Player::playerJsonSerializerSettings.tryRead(
            nlohmann::json{{"$type", "YOU"}, {"playerId", MY_ID}, {"civ", 0}}, &error);
        if (!me) throw std::runtime_error(error);
        GameStateLoader::currState->players.insert_or_assign(MY_ID, me);
        WorldRulesContext::install();

        engine::GameObject* object = eng.createObject("Map");
        object->setActive(false);
        input = object->addComponent<GeneratedMap>();
        map = object->addComponent<BenchContext>();
        map->inputController = input;
        input->entityContext = map;

        const testserver::WorldGenerator generator{testserver::WorldRecipe{}};
        input->side = generator.recipe().mapSize;
        for (int32_t y = 0; y < input->side; ++y)
            for (int32_t x = 0; x < input->side; ++x) {
                const TileStore::TileMap::Entry entry{static_cast<int16_t>(x), static_cast<int16_t>(y),
                                                      generator.baseCode(x, y)};
                HexTile tile = entry.tile();
                tile.fR = 0;
                tile.fT = 0;
                input->tiles.push_back(tile);
            }
        settler.t = PlayerEntityType::SETTLER;
        settler.o = MY_ID;
        settler.i = 1;
        settler.p = landSite();
        input->entities[settler.p] = {&settler};
        placeCities();
    }
    ~Scene() {
        WorldRulesContext::uninstall();
        GameStateLoader::currState.reset();
    }

    // The hex whose 91 candidates hold the most land, inside the map; the few hexes of water or
    // mountain among them become land too, so that every candidate is one a settler may found on.
    Int2D landSite() {
        Int2D best{0, 0};
        size_t bestLand = 0;
        for (int32_t y = 10; y < input->side - 10; ++y)
            for (int32_t x = 10; x < input->side - 10; ++x) {
                const auto candidates = map->getNeighbourRingsInMap({x, y}, RINGS);
                if (candidates.size() != 91) continue;
                size_t land = 0;
                for (Int2D h : candidates) land += input->getTileOrDefault(h).t == HexTerrain::LAND ? 1 : 0;
                if (land > bestLand) {
                    bestLand = land;
                    best = {x, y};
                }
            }
        if (bestLand == 0) throw std::runtime_error("the generated world has no land site of 5 rings");
        for (Int2D h : map->getNeighbourRingsInMap(best, RINGS))
            input->tiles[static_cast<size_t>(h.y * input->side + h.x)].t = HexTerrain::LAND;
        landChanged = 91 - bestLand;
        return best;
    }

    // Cities that leave only the last candidate of the search's order far enough: every other
    // candidate gets one within the settler's vision of 2 that stands 3 or more from the last.
    void placeCities() {
        SortedDuplicateList<int32_t, Int2D> order;
        for (Int2D hex : map->getNeighbourRingsInMap(settler.p, RINGS))
            order.add(
                QuestController::cityPlaceKey(settler.p, hex, QuestController::getScore(hex, *map, *input)),
                hex);
        last = (order.end() - 1)->second;
        for (const auto& [key, hex] : order) {
            if (hex == last) continue;
            bool covered = false;
            for (int32_t r = 0; r <= 2 && !covered; ++r)
                for (Int2D at : r == 0 ? std::vector<Int2D>{hex} : Utils::ring_oddr(hex, r))
                    if (Utils::oddr_distance(at, last) >= 3) {
                        if (input->getAllEntitiesAt<City>(at).empty()) addCity(at);
                        covered = true;
                        break;
                    }
        }
    }
    void addCity(Int2D at) {
        auto c = std::make_unique<City>();
        c->p = at;
        c->o = MY_ID;
        c->i = static_cast<int64_t>(cities.size()) + 100;
        input->entities[at].push_back(c.get());
        cities.push_back(std::move(c));
    }

    engine::Engine eng;
    G* g = nullptr;
    GeneratedMap* input = nullptr;
    BenchContext* map = nullptr;
    CivilUnit settler;
    Int2D last;
    size_t landChanged = 0;  // candidates of the generated world made land
    std::vector<std::unique_ptr<City>> cities;
};

Scene& scene() {
    static Scene s;
    return s;
}

void BM_FindGoodCityPlace(benchmark::State& state) {
    Scene& s = scene();
    if (QuestController::findGoodCityPlace(s.settler, *s.map, *s.input) != s.last)
        state.SkipWithError("the search did not end on the last candidate");
    for (auto _ : state)
        benchmark::DoNotOptimize(QuestController::findGoodCityPlace(s.settler, *s.map, *s.input));
    state.counters["cities"] = static_cast<double>(s.cities.size());
    state.counters["madeLand"] = static_cast<double>(s.landChanged);
}
BENCHMARK(BM_FindGoodCityPlace);

// The lookups alone: every candidate's seven tiles, and the city lookups of its hex and vision rings.
void BM_Anchor_CitySiteLookups(benchmark::State& state) {
    Scene& s = scene();
    const int32_t vision = ConfigManager::getUnitConfig(PlayerEntityType::SETTLER, 0).visionrange;
    for (auto _ : state) {
        int64_t sum = 0;
        const auto candidates = s.map->getNeighbourRingsInMap(s.settler.p, RINGS);
        for (Int2D hex : candidates)
            for (Int2D at : s.map->getNeighbourRingsInMap(hex, 1)) sum += s.input->getTileOrDefault(at).fR;
        for (Int2D hex : candidates) {
            sum += static_cast<int64_t>(s.input->getAllEntitiesAt<City>(hex).size());
            for (int32_t r = 1; r <= vision; ++r)
                for (Int2D at : Utils::ring_oddr(hex, r))
                    sum += static_cast<int64_t>(s.input->getAllEntitiesAt<City>(at).size());
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_Anchor_CitySiteLookups);

}  // namespace
