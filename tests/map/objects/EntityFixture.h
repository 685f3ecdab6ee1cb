#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "account/G.h"
#include "core/app/PrefabStorage.h"
#include "core/app/UiStorage.h"
#include "core/audio/MainSoundSystem.h"
#include "core/audio/SoundStorage.h"
#include "core/geometry/Utils.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "map/objects/AssetPool.h"
#include "map/objects/PlayerEntityContainer.h"
#include "map/views/CameraController.h"
#include "map/views/EntityContext.h"
#include "world/model/MilitaryUnit.h"
#include "world/rules/ConfigManager.h"

// A view that records what it is handed back; the pool parks it when one is set.
class RecordingView final : public EntityContext {
public:
    void freeEntityContainer(Entity& entity) override {
        freed.push_back(&entity);
        if (pool) pool->freeEntityContainer(entity);
    }
    bool pauseAnimatorsOnIdle() override { return true; }

    std::vector<Entity*> freed;
    AssetPool* pool = nullptr;
};

// A container that logs the driver's calls and the state changes, and whose action queues the parts
// a test scripts.
class ScriptedContainer final : public PlayerEntityContainer {
public:
    void onSpawn() override { calls.push_back("onSpawn"); }
    void setSoftActive(bool active) override {
        calls.push_back(active ? "setSoftActive(true)" : "setSoftActive(false)");
        PlayerEntityContainer::setSoftActive(active);
    }
    void resetAll(bool anon) override {
        calls.push_back(anon ? "resetAll(true)" : "resetAll(false)");
        PlayerEntityContainer::resetAll(anon);
    }
    void updateVisuals() override { calls.push_back("updateVisuals"); }

    template <class Part, class... Args>
    Part& add(Args&&... args) {
        return queue<Part>(std::forward<Args>(args)...);
    }

    std::function<void(ScriptedContainer&)> script;
    std::vector<std::string> calls;
    std::vector<int32_t> states;

protected:
    void changeAnimationInternal(int32_t newAnimState) override { states.push_back(newAnimState); }
    void playActionInternal(bool) override {
        if (script) script(*this);
    }
};

// The app-wide registries with the game's asset tables, a view with a camera rig looking straight
// down (its focus is the rig's x and z) and the pool.
struct EntityWorld {
    engine::Engine eng;
    engine::GameObject* keep = eng.createObject("KeepAlive_G");
    G* g = nullptr;
    RecordingView* view = nullptr;
    CameraController* camera = nullptr;
    AssetPool* pool = nullptr;

    EntityWorld() {
        keep->setActive(false);
        g = keep->addComponent<G>();
        g->prefabStorage = PrefabStorage::build(*keep);
        g->uiStorage = UiStorage::build(*keep);
        g->soundStorage = SoundStorage::build(*keep);
        g->mainSoundSystem = MainSoundSystem::build(*keep);
        keep->setActive(true);
        // The rig stays where a test puts it.
        camera = eng.createObject("rig")->addComponent<CameraController>();
        camera->setEnabled(false);
        view = eng.createObject("view")->addComponent<RecordingView>();
        view->cameraController = camera;
        engine::GameObject* poolObject = eng.createObject("AssetPool");
        poolObject->setActive(false);
        pool = poolObject->addComponent<AssetPool>();
        pool->entityParent = eng.createObject("Entities", poolObject);
        pool->assetParent = eng.createObject("MapAssets", poolObject);
        view->pool = pool;
    }
    // Puts the camera's focus at the point.
    void focusOn(engine::Vector3 point) { camera->transform().localPosition = {point.x, 5.01f, point.z}; }
    // Wakes the pool: layers and templates.
    void wakePool() { pool->gameObject().setActive(true); }
};

// A unit of type and level on hex, with an id.
inline MilitaryUnit unitAt(PlayerEntityType type, int32_t level, Int2D hex, int64_t id = 1) {
    MilitaryUnit u;
    u.t = type;
    u.l = level;
    u.p = hex;
    u.i = id;
    return u;
}

// Unit series for every type with ten levels (tier = level, hp = 10 + 10 x level; HUNTER collects,
// the ships sail), put in place of the current tables for the fixture's life.
struct UnitRules {
    std::shared_ptr<const ConfigManager::Tables> saved = ConfigManager::snapshot();
    UnitRules() {
        ConfigManager::editTables([](ConfigManager::Tables& t) {
            t.unitConfigs.clear();
            for (int type = 0; type <= static_cast<int>(PlayerEntityType::PIRATEBASELAND); ++type) {
                ConfigManager::PlayerEntitySeriesConfig series;
                series.type = static_cast<PlayerEntityType>(type);
                const bool naval = series.type == PlayerEntityType::FISHERBOAT ||
                                   (type >= static_cast<int>(PlayerEntityType::RANGEDSHIP) &&
                                    type <= static_cast<int>(PlayerEntityType::PIRATEBASEWATER));
                series.fieldtype = naval ? HexTerrain::WATER : HexTerrain::LAND;
                for (int level = 0; level < 10; ++level) {
                    ConfigManager::PlayerEntitySeriesConfig::PlayerEntityConfig c;
                    c.tier = level;
                    c.hp = 10 + 10 * level;
                    c.collectrate = series.type == PlayerEntityType::HUNTER ? 5 : 0;
                    series.levels.push_back(c);
                }
                t.unitConfigs.push_back(series);
            }
        });
    }
    ~UnitRules() {
        ConfigManager::editTables([&](ConfigManager::Tables& t) { t.unitConfigs = saved->unitConfigs; });
    }
};
