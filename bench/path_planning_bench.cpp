// One planning tick of a move path while 2,000 ally units stand on the map, 200 of them within 9 hexes
// of the selected unit and every one with a 5-hex order: the finger moves one hex (the ray cast onto
// the ground, the path extended or stepped back) and the orders are redrawn: the selected unit's path
// again, the others only where not drawn yet. Beside it, as the anchor of the same run, one bare pass
// over the same unit records computing each one's odd-r distance to the selected hex, which is the
// least any redraw does. The engine's frame that frees the replaced pieces is not timed.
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
#include "core/app/PrefabStorage.h"
#include "core/geometry/Utils.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/physics/Layers.h"
#include "engine/physics/PlaneCollider.h"
#include "map/views/CameraController.h"
#include "map/views/UnitInputController.h"
#include "world/model/MilitaryUnit.h"
#include "world/rules/ConfigManager.h"

namespace {

constexpr int32_t UNITS = 2'000;
constexpr int32_t NEAR_UNITS = 200;
constexpr int32_t PLAYERS = 4;  // the units are spread over the dictionaries of four allies
constexpr int32_t ORDER_LENGTH = 5;
constexpr Int2D SELECTED{50, 50};
constexpr int64_t SELECTED_ID = 1;

using bench::fixtureDocument;

// A map of unseen hexes with the units a test places; every hex is inside.
class PlacedInput final : public UnitInputController {
public:
    std::map<Int2D, std::vector<PlayerEntity*>> entities;
    std::vector<Player::Units> dicts = std::vector<Player::Units>(PLAYERS);

    std::vector<PlayerEntity*> getAllEntitiesAt(Int2D hex) const override {
        auto it = entities.find(hex);
        return it == entities.end() ? std::vector<PlayerEntity*>{} : it->second;
    }
    PlayerEntity* getById(Int2D pos, int64_t id) const override {
        for (PlayerEntity* e : getAllEntitiesAt(pos))
            if (e->i == id) return e;
        return nullptr;
    }
    const UnitCommand* getCommandForUnit(const IUnit&) const override { return nullptr; }
    HexTile getTileOrDefault(Int2D hex) const override { return HexTile::getDefault(hex); }
    bool isInMap(Int2D) const override { return true; }
    std::optional<MapArea> getMapArea() const override { return MapArea{{0, 0}, {199, 199}}; }
    std::vector<const Player::Units*> getAllyUnitDicts() const override {
        std::vector<const Player::Units*> out;
        for (const auto& d : dicts) out.push_back(&d);
        return out;
    }
};

struct Scene {
    Scene() {
        std::string error;
        if (!ConfigManager::initWorldConfig(fixtureDocument(), 1, &error)) throw std::runtime_error(error);
        eng.app().screenWidth = 1920;
        eng.app().screenHeight = 1080;
        engine::GameObject* keep = eng.createObject("KeepAlive_G");
        G* g = keep->addComponent<G>();
        g->prefabStorage = PrefabStorage::build(*keep);

        engine::Layers::define(8, "ClickPlane");
        engine::GameObject* ground = eng.createObject("ClickPlane");
        ground->setLayer(8);
        ground->transform().localPosition = {0.0f, CameraController::GROUND_HEIGHT, 0.0f};
        ground->addComponent<engine::PlaneCollider>();
        engine::GameObject* cam = eng.createObject("cam");
        cam->setTag(engine::Camera::MAIN_CAMERA_TAG);
        cam->transform().localPosition = Utils::coordToVec(SELECTED, 150.0f);
        cam->transform().setLocalEulerAngles({90.0f, 0.0f, 0.0f});
        cam->addComponent<engine::Camera>();

        input = eng.createObject("input")->addComponent<PlacedInput>();
        input->visibleUnitCommandParent = eng.createObject("VisibleUnitCommands");
        UnitInputController::registerMarkerTemplates();

        // The near units on the rings around the selected hex, the others far away; each walks 5 hexes
        // along its row.
        std::vector<Int2D> near;
        for (int32_t r = 1; static_cast<int32_t>(near.size()) < NEAR_UNITS; ++r)
            for (Int2D h : Utils::ring_oddr(SELECTED, r)) near.push_back(h);
        near.resize(NEAR_UNITS);
        for (int32_t k = 0; k < UNITS; ++k) {
            const Int2D hex =
                k < NEAR_UNITS ? near[static_cast<size_t>(k)] : Int2D{100 + k % 90, 10 + k / 90};
            const int64_t id = 1'000 + k;
            auto order = std::make_shared<UnitCommand>();
            order->commandType = UnitCommand::CommandType::MOVE;
            order->uniqueid = id;
            order->startpoint = hex;
            order->moveTo = std::vector<Int2D>{};
            for (int32_t s = 1; s <= ORDER_LENGTH; ++s) order->moveTo->push_back(hex + Int2D{s, 0});
            input->dicts[static_cast<size_t>(k % PLAYERS)].insert(
                id, Player::RealtimeUnit(id, hex, order, PlayerEntityType::SPEARMAN));
            place(hex, id);
        }
        selected = &place(SELECTED, SELECTED_ID);
        input->dicts[0].insert(
            SELECTED_ID, Player::RealtimeUnit(SELECTED_ID, SELECTED, nullptr, PlayerEntityType::SPEARMAN));
        eng.step(0.0f);
        input->selectEntities({selected}, 0);
        // Drawn for the first time: the near orders.
        input->plannedPath = {{51, 50}, {52, 50}, {53, 50}, {54, 50}};
        input->showPathInPlanning();
        eng.step(0.0f);
        const engine::Camera* camera = engine::Camera::main();
        for (Int2D h : {Int2D{55, 50}, Int2D{54, 50}}) {
            const engine::Vector3 p = camera->worldToScreenPoint(Utils::coordToVec(h, 0.0f));
            fingers.push_back({p.x, p.y});
        }
    }

    MilitaryUnit& place(Int2D hex, int64_t id) {
        auto unit = std::make_unique<MilitaryUnit>();
        unit->p = hex;
        unit->i = id;
        unit->o = 7;
        unit->t = PlayerEntityType::SPEARMAN;
        MilitaryUnit& out = *unit;
        input->entities[hex].push_back(&out);
        owned.push_back(std::move(unit));
        return out;
    }

    engine::Engine eng;
    PlacedInput* input = nullptr;
    MilitaryUnit* selected = nullptr;
    std::vector<std::unique_ptr<MilitaryUnit>> owned;
    std::vector<engine::Vector2> fingers;  // onto the fifth hex, back onto the fourth
};

void BM_PlanningTick(benchmark::State& state) {
    Scene scene;
    size_t k = 0;
    for (auto _ : state) {
        scene.input->pathPlanningTick(scene.fingers[k++ % 2]);
        state.PauseTiming();
        scene.eng.step(0.0f);
        state.ResumeTiming();
    }
    if (scene.input->visibleCommands.size() != NEAR_UNITS + 1)
        state.SkipWithError("not every near order drawn");
}
BENCHMARK(BM_PlanningTick);

void BM_BareDistancePass(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) {
        int64_t sum = 0;
        for (const Player::Units* units : scene.input->getAllyUnitDicts())
            for (const auto& [id, record] : *units) sum += Utils::oddr_distance(record.p, SELECTED);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_BareDistancePass);

}  // namespace
