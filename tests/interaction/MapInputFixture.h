#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/app/PrefabStorage.h"
#include "core/geometry/Utils.h"
#include "core/ui/TouchReader.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "interaction/MapViewInputController.h"
#include "interaction/RuinenMenu.h"
#include "map/objects/EntityContainer.h"
#include "map/views/CameraController.h"
#include "map/views/MapView.h"
#include "world/actions/ActionFixture.h"
#include "world/model/City.h"
#include "world/model/MilitaryUnit.h"
#include "world/model/TransportUnit.h"

// A container that only stands on its hex and plays nothing.
class StandingContainer final : public EntityContainer {
public:
    void updateVisuals() override {}

protected:
    void changeAnimationInternal(int32_t) override {}
    void playActionInternal(bool) override {}
};

// The world map's input over entities a test places by hand (the map's chunks are not involved), with
// owners of hexes set by hand too; the orders it would send are kept, and with sendOrders also go the
// world map's way (checked, stored and sent).
class HandBuiltMap final : public MapViewInputController {
public:
    std::map<Int2D, std::vector<PlayerEntity*>> players;
    std::map<Int2D, std::vector<MapEntity*>> ruins;
    std::map<Int2D, DiplomacyStatus> owners;
    std::vector<UnitCommand> confirmed;
    bool sendOrders = false;

    std::vector<PlayerEntity*> getAllEntitiesAt(Int2D hex) const override {
        auto it = players.find(hex);
        return it == players.end() ? std::vector<PlayerEntity*>{} : it->second;
    }
    // The hand-placed ruins; on a hex without any, the world map's own lookup in the chunks (of a
    // map manager that a test made).
    std::vector<MapEntity*> getAllMapEntitiesAt(Int2D hex) const override {
        auto it = ruins.find(hex);
        return it == ruins.end() ? MapViewInputController::getAllMapEntitiesAt(hex) : it->second;
    }
    PlayerEntity* getById(Int2D pos, int64_t id) const override {
        for (PlayerEntity* e : getAllEntitiesAt(pos))
            if (e->i == id) return e;
        return nullptr;
    }
    void confirmNewUnitCommand(const UnitCommand& command) override {
        confirmed.push_back(command);
        if (sendOrders) MapViewInputController::confirmNewUnitCommand(command);
    }
    using MapViewInputController::getAllEntitiesAt;

protected:
    DiplomacyStatus getTileStatus(Int2D hex) const override {
        auto it = owners.find(hex);
        return it == owners.end() ? DiplomacyStatus::NEUTRAL : it->second;
    }
};

// The in-game scene of the action fixture (me, id 7, with my capital at 12-7 owning 12-7 and 13-7,
// on a 40-hex map) with the map view, its camera rig looking down on 12-8, the ground on
// "ClickPlane", the touch reader on a 1920 x 1080 screen, the ruins pop-up and the hand-built map's
// input. Touches go through the engine's input at the main camera's screen point of a hex centre.
class MapInputFixture : public ActionFixture {
protected:
    static constexpr int64_t ENEMY_ID = 9;
    static constexpr float DT = 1.0f / 60.0f;

    void SetUp() override {
        ActionFixture::SetUp();
        eng->app().screenWidth = 1920;
        eng->app().screenHeight = 1080;
        engine::GameObject& keep = g->gameObject();
        g->prefabStorage = PrefabStorage::build(keep);
        g->touchReader = TouchReader::build(keep);
        for (auto sound : {&SoundStorage::standardButton, &SoundStorage::standardButton2,
                           &SoundStorage::selectTickButton, &SoundStorage::ruineClicked})
            (g->soundStorage->*sound).clip_DE = engine::AudioClip{soundName(sound), 0.1f};

        auto& state = *GameStateLoader::currState;
        state.tiles_p_a = 40;
        state.ticksperRound = {{1, 5}};
        MapView::currentRoundIndex = 0;
        MapView::currentTick = 4;
        me().capitalPosition = {12, 8};

        beforeWake();
        engine::GameObject* inputObject = eng->createObject("MapViewInput");
        inputObject->setActive(false);
        input = inputObject->addComponent<HandBuiltMap>();
        MapViewInputController::buildParts(*input);
        engine::GameObject* viewObject = eng->createObject("MapView");
        viewObject->setActive(false);
        engine::GameObject* rig = eng->createObject("MapCameraRig", viewObject);
        rig->transform().localPosition = {0.0f, 150.0f, 0.0f};
        camera = rig->addComponent<CameraController>();
        engine::GameObject* cam = eng->createObject("cam", rig);
        cam->setTag(engine::Camera::MAIN_CAMERA_TAG);
        cam->transform().setLocalEulerAngles({50.0f, 0.0f, 0.0f});
        cam->addComponent<engine::Camera>();
        camera->cam = &cam->transform();
        view = viewObject->addComponent<MapView>();
        view->cameraController = camera;
        view->inputController = input;
        view->inputSuggestionParent = eng->createObject("InputSuggestions", viewObject);
        input->entityContext = view;
        engine::GameObject* ruinPanel = eng->createObject("RuinenMenu", viewObject);
        ruinPanel->setActive(false);
        ig->ruinenMenu = ruinPanel->addComponent<RuinenMenu>();
        ig->mapView = view;
        ig->mapViewInputController = input;
        inputObject->setActive(true);
        viewObject->setActive(true);
        eng->step(0);
        engine::AudioLog::clear();
    }

    // Runs before the map's input and view wake.
    virtual void beforeWake() {}

    void TearDown() override {
        MapView::currentRoundIndex = 0;
        MapView::currentTick = 0;
        ActionFixture::TearDown();
    }

    static std::string soundName(SoundMember sound) {
        if (sound == &SoundStorage::standardButton) return "standardButton";
        if (sound == &SoundStorage::standardButton2) return "standardButton2";
        if (sound == &SoundStorage::selectTickButton) return "selectTickButton";
        if (sound == &SoundStorage::ruineClicked) return "ruineClicked";
        return clipName(sound);
    }
    static int heard(SoundMember sound) {
        int n = 0;
        for (const auto& e : engine::AudioLog::entries()) n += e.clip == soundName(sound) ? 1 : 0;
        return n;
    }

    // ---- touches
    engine::Vector2 screenOf(Int2D hex) const {
        const engine::Vector3 p = engine::Camera::main()->worldToScreenPoint(Utils::coordToVec(hex, 0.0f));
        EXPECT_TRUE(p.x > 0 && p.x < 1920 && p.y > 0 && p.y < 1080 && p.z > 0)
            << hex.toText() << " is off screen";
        return {p.x, p.y};
    }
    void tap(Int2D hex) {
        const engine::Vector2 at = screenOf(hex);
        eng->input().touchDown(0, at);
        eng->step(DT);
        eng->input().touchUp(0, at);
        eng->step(DT);
    }
    // Finger 0 down on the first hex, one frame on each of the others, up on the last.
    void drag(const std::vector<Int2D>& hexes) {
        eng->input().touchDown(0, screenOf(hexes.front()));
        eng->step(DT);
        for (size_t k = 1; k < hexes.size(); ++k) {
            eng->input().touchMove(0, screenOf(hexes[k]));
            eng->step(DT);
        }
        // Held long enough not to count as a tap.
        eng->advanceClock(500);
        eng->input().touchUp(0, screenOf(hexes.back()));
        eng->step(DT);
    }

    // ---- entities
    template <class T>
    T& place(Int2D hex, int64_t id, int64_t owner, PlayerEntityType type) {
        auto e = std::make_unique<T>();
        e->p = hex;
        e->i = id;
        e->o = owner;
        e->t = type;
        if constexpr (std::is_base_of_v<MilitaryPlayerEntity, T>) e->h = 10;
        T& out = *e;
        input->players[hex].push_back(&out);
        owned.push_back(std::move(e));
        return out;
    }
    // A scene object for the entity, shown.
    engine::GameObject* giveModel(PlayerEntity& e, const std::string& name) {
        engine::GameObject* model = eng->createObject(name);
        auto* container = model->addComponent<StandingContainer>();
        container->entity = &e;
        e.container = container;
        return model;
    }
    void setTile(Int2D hex, HexTerrain terrain, int32_t seenSinceRound) {
        HexTile t = HexTile::getDefault(hex);
        t.t = terrain;
        t.h = HexHumidity::PLAIN;
        t.fR = seenSinceRound;
        t.fT = seenSinceRound;
        GameStateLoader::currState->tileStore.tiles.insert_or_assign(hex, t);
    }

    HandBuiltMap* input = nullptr;
    MapView* view = nullptr;
    CameraController* camera = nullptr;
    std::vector<std::unique_ptr<PlayerEntity>> owned;
};
