#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/AppInfo.h"
#include "engine/Event.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Material.h"
#include "engine/Scene.h"
#include "engine/Templates.h"

namespace engine {

struct EngineOptions {
    bool manualClock = true;                  // tests and --frames runs step a settable clock
    int64_t startUnixMs = 1'767'225'600'000;  // 2026-01-01T00:00:00Z
    float fixedDelta = 1.f / 60.f;            // delta of frame() on the manual clock
};

// The headless stand-in of the game engine: owns the scenes and their objects, runs the frame loop,
// keeps the one clock the game reads. One live instance at a time, reached through current().
class Engine {
public:
    explicit Engine(EngineOptions opts = {});
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    ~Engine();

    static Engine* current();

    // ---- frame loop
    // One frame: latch input, start new components, update, timed routines, late update,
    // end-of-frame destruction, then a requested scene load.
    void frame();
    void step(float dt);    // manual clock: advance by dt, then one frame
    void runFrames(int n);  // n frames of the fixed delta
    // Frames of the fixed delta until pred holds or maxFrames ran; whether pred held.
    bool runUntil(const std::function<bool()>& pred, int maxFrames = 10'000);
    void advanceClock(int64_t ms);  // manual clock: time moves, no frame runs
    void setClockUnixMs(int64_t ms);

    int64_t nowMs() const;
    float deltaTime() const { return lastDelta; }
    float time() const { return static_cast<float>(engineTimeSec); }
    // Seconds of engine time since the active scene was loaded.
    float timeSinceLevelLoad() const { return static_cast<float>(engineTimeSec - sceneLoadedAtSec); }
    int64_t frameCount() const { return frames; }
    bool manualClock() const { return options.manualClock; }
    float fixedDelta() const { return options.fixedDelta; }

    // ---- objects
    GameObject* createObject(std::string name, GameObject* parent = nullptr);
    void destroy(GameObject* obj);
    void destroy(Component* c);
    void dontDestroyOnLoad(GameObject* obj);
    GameObject* instantiate(const std::string& templateName, GameObject* parent = nullptr);
    Templates& templates() { return templateBook; }
    // After the late update of every frame, a watcher whose object carries an enabled mesh or sprite
    // renderer inside the view of an enabled camera gets onWillRenderObject, once per frame. A
    // component adds itself when enabled and removes itself when disabled.
    void addRenderWatcher(Component* c);
    void removeRenderWatcher(Component* c);
    Materials& materials() { return materialBook; }
    // The enabled mesh renderers, sprite renderers and lights on active objects, in creation order, for
    // a renderer to draw without walking the scenes. Each enters its list when enabled and leaves it when
    // disabled, switched off with its object or destroyed; one destroyed during a frame stays listed to
    // the frame's end with isActiveAndEnabled false.
    enum class Drawn : uint8_t { MESH, SPRITE, LIGHT };
    const std::vector<Component*>& drawnList(Drawn kind) const {
        return drawnLists[static_cast<size_t>(kind)].items;
    }
    void enterDrawnList(Drawn kind, Component* c) { insertInOrder(drawnLists[static_cast<size_t>(kind)], c); }
    void leaveDrawnList(Drawn kind, Component* c) { eraseInOrder(drawnLists[static_cast<size_t>(kind)], c); }

    // ---- scenes
    using SceneBuilder = std::function<void(Engine&)>;
    void registerScene(const std::string& name, SceneBuilder build);
    bool hasScene(const std::string& name) const;
    void loadScene(const std::string& name);  // at the end of the current frame
    const std::string& activeSceneName() const { return activeScene->name; }
    Scene& scene() { return *activeScene; }
    Scene& persistentScene() { return *keptScene; }
    bool sceneLoadPending() const { return !pendingScene.empty(); }
    // Finds an active root-level or nested object by name in both scenes (tests and tools only).
    GameObject* findObject(std::string_view name) const;
    Event<const std::string&, const std::string&> activeSceneChanged;  // (old, new)

    // ---- app
    AppInfo& app() { return appInfo; }
    const AppInfo& app() const { return appInfo; }
    Input& input() { return inputState; }
    const Input& input() const { return inputState; }
    void setPaused(bool paused);
    bool paused() const { return isPaused; }
    // Every exception the frame loop catches goes here; the frame goes on.
    void reportException(const std::exception& e, std::string_view where);
    void setExceptionReporter(std::function<void(const std::exception&, std::string_view)> r) {
        reporter = std::move(r);
    }
    // Runs at the end of every frame, after the scene load (snapshots, front ends).
    Event<> frameEnded;

    // How many components each per-frame pass visits: the enabled ones on active objects whose class
    // has the call (for the start pass: has any of them and has not started).
    struct FrameListSizes {
        size_t starting = 0, updating = 0, lateUpdating = 0;
    };
    FrameListSizes frameListSizes() const {
        return {startList.items.size(), updateList.items.size(), lateUpdateList.items.size()};
    }

private:
    friend class GameObject;
    friend class Component;

    // A list of one per-frame pass in creation order; while the pass runs, cursor is the place of the
    // next entry it visits, kept in step as entries come and go before it.
    struct FrameList {
        std::vector<Component*> items;
        size_t cursor = 0;
        bool inPass = false;
    };
    void registerComponent(Component* c);
    // A component with per-frame calls became enabled on an active object, or stopped being.
    void enterFrameLists(Component* c);
    void leaveFrameLists(Component* c);
    static void insertInOrder(FrameList& list, Component* c);
    static void eraseInOrder(FrameList& list, Component* c);
    template <class F>
    void runPass(FrameList& list, F&& call);
    void registerRoutine(std::shared_ptr<Routine::State> r);
    template <class F>
    void guarded(std::string_view where, F&& f) {
        try {
            f();
        } catch (const std::exception& e) {
            reportException(e, where);
        } catch (...) {
            reportUnknown(where);
        }
    }
    void reportUnknown(std::string_view where);
    void runRoutines(float dt);
    void callRenderWatchers();
    void flushDestroyed();
    void doSceneLoad();
    void destroyNow(std::unique_ptr<GameObject> obj);
    void onDestroyTree(GameObject& obj);

    EngineOptions options;
    AppInfo appInfo;
    Input inputState;
    Templates templateBook;
    Materials materialBook;
    std::unique_ptr<Scene> activeScene;
    std::unique_ptr<Scene> keptScene;
    std::vector<std::pair<std::string, SceneBuilder>> sceneBuilders;
    std::string pendingScene;
    // Every component in creation order, and the per-frame lists.
    std::vector<Component*> componentList;
    uint64_t nextComponentOrder = 0;
    FrameList startList;
    FrameList updateList;
    FrameList lateUpdateList;
    std::vector<Component*> renderWatchers;
    FrameList drawnLists[3];
    std::vector<std::shared_ptr<Routine::State>> routineList;
    std::vector<GameObject*> destroyQueue;
    std::vector<Component*> componentDestroyQueue;
    std::function<void(const std::exception&, std::string_view)> reporter;
    // Read by worker threads through the game's clock; written on the main thread.
    std::atomic<int64_t> clockMs{0};
    double clockFracMs = 0;
    double engineTimeSec = 0;
    double sceneLoadedAtSec = 0;
    float lastDelta = 0;
    int64_t frames = 0;
    bool isPaused = false;
    int wakeSuspended = 0;  // > 0 while a scene or template is being built
    bool realClockStarted = false;
    int64_t lastRealSteadyUs = 0;
    std::atomic<int64_t> realOffsetMs{0};
};

}  // namespace engine
