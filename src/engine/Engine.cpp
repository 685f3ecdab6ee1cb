/*
 * Drives the frame and owns the scenes, the clock and the lists of components to call. Destruction
 * is deferred: destroy marks and queues, and flushDestroyed runs the hooks and frees the memory
 * near the end of the frame, so pointers held during the passes stay valid. The per-frame lists
 * are sorted by creation order and carry a cursor, which lets entries come and go while a pass
 * runs. Game callbacks go through guarded, so one that throws is reported and the frame continues.
 * While wakeSuspended is above zero, freshly built objects are not woken.
 */
#include "engine/Engine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <stdexcept>

#include "engine/Camera.h"
#include "engine/Light.h"
#include "engine/MeshRenderer.h"
#include "engine/SpriteRenderer.h"
#include "engine/Transform.h"
#include "engine/ui/LayoutRebuilder.h"

namespace engine {

namespace {
// The engine constructed last takes this place; a destructor clears it only when it still points
// to that engine.
Engine* liveEngine = nullptr;

int64_t steadyMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A float step stands for a whole number of microseconds when it lies within float rounding of one
// (0.01f is 9999.9998 us): that number counts, so 100 steps of 0.01 make exactly one second.
double stepMicros(float dt) {
    const double us = static_cast<double>(dt) * 1e6;
    const double whole = std::round(us);
    // The tolerance is relative, 0.001 us at 10000 us. A step of 1/60 s is about 16666.67 us, a
    // third of a microsecond from a whole number, and keeps its fraction.
    return std::fabs(us - whole) <= us * 1e-7 ? whole : us;
}

int64_t systemMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}
}  // namespace

Engine::Engine(EngineOptions opts)
    : options(opts), activeScene(std::make_unique<Scene>()), keptScene(std::make_unique<Scene>()) {
    keptScene->name = "DontDestroyOnLoad";
    clockMs = options.manualClock ? options.startUnixMs : systemMillis();
    liveEngine = this;
}

Engine::~Engine() {
    // Quitting: every object gets its disable and destroy calls, the active scene first.
    // A root destroyed earlier this frame is queued already; queuing it twice would free it twice.
    for (Scene* s : {activeScene.get(), keptScene.get()})
        for (auto& r : s->roots) {
            if (r->destroyed) continue;
            r->markDestroyed();
            destroyQueue.push_back(r.get());
        }
    // Runs before liveEngine is cleared, so the disable and destroy hooks can still reach the
    // engine through current().
    flushDestroyed();
    if (liveEngine == this) liveEngine = nullptr;
}

Engine* Engine::current() {
    return liveEngine;
}

void Engine::reportUnknown(std::string_view where) {
    reportException(std::runtime_error("unknown exception"), where);
}

void Engine::reportException(const std::exception& e, std::string_view where) {
    // A reporter that throws must not break the frame, so its exception is swallowed and the
    // original one goes to stderr.
    if (reporter) {
        try {
            reporter(e, where);
            return;
        } catch (...) {
        }
    }
    std::cerr << "[engine] exception in " << where << ": " << e.what() << "\n";
}

// ---- clock

int64_t Engine::nowMs() const {
    // The manual clock is a stored value. The real one reads the system time at each call and adds
    // the offset that advanceClock and setClockUnixMs leave behind.
    return options.manualClock ? clockMs.load(std::memory_order_relaxed)
                               : systemMillis() + realOffsetMs.load(std::memory_order_relaxed);
}

void Engine::advanceClock(int64_t ms) {
    if (options.manualClock)
        clockMs += ms;
    else
        realOffsetMs += ms;
}

void Engine::setClockUnixMs(int64_t ms) {
    if (options.manualClock)
        clockMs = ms;
    else
        realOffsetMs = ms - systemMillis();
}

void Engine::step(float dt) {
    if (dt < 0) dt = 0;
    if (options.manualClock) {
        // The clock counts whole milliseconds, so the rest is carried over: three steps of 1/60 s
        // move it by 16, 17 and 17 ms, 50 in total. Dropping the fraction would lose 2 ms of those
        // 50.
        clockFracMs += stepMicros(dt) / 1000.0;
        const double whole = std::floor(clockFracMs);
        clockMs += static_cast<int64_t>(whole);
        clockFracMs -= whole;
    }
    // Routines are timed by this value, not by the clock, so advanceClock does not make them due.
    engineTimeSec += stepMicros(dt) / 1e6;
    lastDelta = dt;

    inputState.beginFrame();
    LayoutRebuilder::updateLayouts();  // before input and game code read rectangles
    runPass(startList, [&](Component* c) {
        // Set before start runs and followed by removal from the list, so a start that throws is
        // not tried again. Components without a start of their own pass through here too, because
        // update and lateUpdate wait for this flag.
        c->started = true;
        eraseInOrder(startList, c);
        if (c->frameCalls & Component::CALLS_START) guarded("start", [&] { c->start(); });
    });
    runPass(updateList, [&](Component* c) {
        // A component enabled during this pass can already be in the list without having started;
        // it waits until the next frame's start pass.
        if (c->started) guarded("update", [&] { c->update(dt); });
    });
    runRoutines(dt);
    runPass(lateUpdateList, [&](Component* c) {
        if (c->started) guarded("lateUpdate", [&] { c->lateUpdate(dt); });
    });
    LayoutRebuilder::updateLayouts();  // what this frame changed, before it is drawn
    callRenderWatchers();
    flushDestroyed();
    // Loading waits until the passes and the destruction are over, so a callback that asks for a
    // scene is not torn down while it runs.
    if (!pendingScene.empty()) doSceneLoad();
    ++frames;
    guarded("frameEnded", [&] { frameEnded.invoke(); });
}

void Engine::frame() {
    if (options.manualClock) {
        step(options.fixedDelta);
        return;
    }
    const int64_t now = steadyMicros();
    // The first real frame has no earlier reading to compare with, so its delta is 0.
    float dt = realClockStarted ? static_cast<float>(now - lastRealSteadyUs) / 1e6f : 0.f;
    realClockStarted = true;
    lastRealSteadyUs = now;
    step(dt);
}

void Engine::runFrames(int n) {
    for (int i = 0; i < n; ++i) frame();
}

bool Engine::runUntil(const std::function<bool()>& pred, int maxFrames) {
    // The condition is tested before each frame and once more after the last, so maxFrames 0 still
    // tests it once.
    for (int i = 0; i < maxFrames; ++i) {
        if (pred()) return true;
        frame();
    }
    return pred();
}

void Engine::runRoutines(float dt) {
    // The count is fixed up front: a routine registered by another routine waits for the next
    // frame.
    const size_t n = routineList.size();
    for (size_t i = 0; i < n; ++i) {
        // A copy of the shared pointer, since a callback that registers a routine may reallocate
        // the list.
        auto r = routineList[i];
        if (!r->running || !r->owner || r->owner->destroyed) {
            r->running = false;
            continue;
        }
        // The microsecond of slack absorbs rounding in the summed steps, which could otherwise
        // delay a call by a frame.
        if (r->due > engineTimeSec + 1e-6) continue;
        bool goOn = false;
        guarded("routine", [&] { goOn = r->fn(dt); });
        // A routine that throws leaves goOn false and therefore ends, repeating or not.
        if (!r->repeat || !goOn) {
            r->running = false;
        } else {
            // Keep the cadence: a late frame does not shift later calls.
            r->due += r->interval;
            // With interval 1 and due 5, a frame at 5.2 sets the next call to 6. A frame at 9
            // would also give 6, more than one interval behind, so due becomes 9 and the missed
            // calls are not made up one by one.
            if (r->due < engineTimeSec - r->interval) r->due = engineTimeSec;
        }
    }
    std::erase_if(routineList, [](const auto& r) { return !r->running; });
}

void Engine::registerRoutine(std::shared_ptr<Routine::State> r) {
    routineList.push_back(std::move(r));
}

void Engine::registerComponent(Component* c) {
    // Numbers only grow and are not reused, which gives the sorted lists a unique key.
    c->creationOrder = nextComponentOrder++;
    componentList.push_back(c);
}

// A pass visits the entries that are in the list as it reaches them and were made before it began:
// a call may add components (they wait for the next frame) and switch or destroy others (an entry
// that leaves the list before the pass reaches it is not visited, one that comes back is).
template <class F>
void Engine::runPass(FrameList& list, F&& call) {
    const uint64_t madeBefore = nextComponentOrder;
    list.inPass = true;
    for (list.cursor = 0; list.cursor < list.items.size();) {
        // The cursor moves on before the call, so an entry may remove itself. In A B C, taking A
        // sets the cursor to 1; erasing A lowers it to 0, where B now stands.
        Component* c = list.items[list.cursor++];
        // The list is sorted, so the first entry made during the pass means that all after it are
        // new as well.
        if (c->creationOrder >= madeBefore) break;
        if (!c->destroyed && c->enabledFlag && c->owner->activeInTree) call(c);
    }
    list.inPass = false;
}

void Engine::insertInOrder(FrameList& list, Component* c) {
    auto& items = list.items;
    auto it = std::lower_bound(items.begin(), items.end(), c->creationOrder,
                               [](const Component* a, uint64_t order) { return a->creationOrder < order; });
    // Entering twice has no effect, so a component is not called twice in a pass.
    if (it != items.end() && *it == c) return;
    const auto at = static_cast<size_t>(it - items.begin());
    items.insert(it, c);
    // An insertion before the cursor shifts the next entry by one; without this step the entry
    // just visited would be called again. At the cursor itself nothing moves, and the inserted
    // entry is visited next.
    if (list.inPass && at < list.cursor) ++list.cursor;
}

void Engine::eraseInOrder(FrameList& list, Component* c) {
    auto& items = list.items;
    auto it = std::lower_bound(items.begin(), items.end(), c->creationOrder,
                               [](const Component* a, uint64_t order) { return a->creationOrder < order; });
    if (it == items.end() || *it != c) return;
    const auto at = static_cast<size_t>(it - items.begin());
    items.erase(it);
    if (list.inPass && at < list.cursor) --list.cursor;
}

void Engine::enterFrameLists(Component* c) {
    // Entered whether or not the class has a start, because this pass also sets the started flag.
    if (!c->started) insertInOrder(startList, c);
    if (c->frameCalls & Component::CALLS_UPDATE) insertInOrder(updateList, c);
    if (c->frameCalls & Component::CALLS_LATE_UPDATE) insertInOrder(lateUpdateList, c);
}

void Engine::leaveFrameLists(Component* c) {
    eraseInOrder(startList, c);
    if (c->frameCalls & Component::CALLS_UPDATE) eraseInOrder(updateList, c);
    if (c->frameCalls & Component::CALLS_LATE_UPDATE) eraseInOrder(lateUpdateList, c);
}

// ---- objects

GameObject* Engine::createObject(std::string name, GameObject* parent) {
    // Under a parent that is going away the object would be freed with it, so it becomes a root of
    // the active scene instead.
    if (parent && parent->isDestroyed()) parent = nullptr;
    Scene* s = parent ? parent->scene() : activeScene.get();
    auto obj = std::unique_ptr<GameObject>(new GameObject(*this, s, std::move(name)));
    GameObject* raw = obj.get();
    if (parent) {
        raw->parentObj = parent;
        raw->refreshActiveInTree();
        parent->kids.push_back(std::move(obj));
    } else {
        s->roots.push_back(std::move(obj));
    }
    return raw;
}

void Engine::destroy(GameObject* obj) {
    if (!obj || obj->destroyed) return;
    obj->markDestroyed();
    destroyQueue.push_back(obj);
}

void Engine::destroy(Component* c) {
    if (!c || c->destroyed) return;
    c->destroyed = true;
    // Cleared at once, although the memory lives until the flush, so the component counts as dead
    // from this call on.
    c->alive->store(false, std::memory_order_release);
    componentDestroyQueue.push_back(c);
}

// Disables run from the top down and onDestroy from the bottom up: a parent's components are
// disabled first, then each child is taken through both steps, and the parent's onDestroy calls
// come last. Only components that were awake get onDestroy.
void Engine::onDestroyTree(GameObject& obj) {
    for (auto& c : obj.comps) c->doDisable();
    for (auto& k : obj.kids) onDestroyTree(*k);
    for (auto& c : obj.comps)
        if (c->awoken) guarded("onDestroy", [&] { c->onDestroy(); });
}

void Engine::flushDestroyed() {
    // Hooks may destroy more objects, so the rounds repeat until both queues are empty. Each round
    // moves its queue out first, which leaves the member free to collect new entries.
    while (!destroyQueue.empty() || !componentDestroyQueue.empty()) {
        auto comps = std::move(componentDestroyQueue);
        componentDestroyQueue.clear();
        for (Component* c : comps) {
            if (c->owner->destroyed) continue;  // goes with its object
            c->doDisable();
            if (c->awoken) guarded("onDestroy", [&] { c->onDestroy(); });
        }
        auto objs = std::move(destroyQueue);
        destroyQueue.clear();
        std::vector<GameObject*> tops;
        for (GameObject* o : objs) {
            bool underQueued = false;
            // An object below another destroyed one is freed by its ancestor. If A and its child B
            // are both queued, only A is kept; freeing B separately would leave a dangling pointer
            // in the queue.
            for (GameObject* p = o->parentObj; p; p = p->parentObj)
                if (p->destroyed) underQueued = true;
            if (!underQueued) tops.push_back(o);
        }
        for (GameObject* o : tops) onDestroyTree(*o);

        // Nothing below may be touched through the update or routine lists once freed.
        // Destroyed components left the frame lists when they were disabled.
        std::erase_if(componentList, [](const Component* c) { return c->destroyed; });
        // This reads the owner through a raw pointer, so it has to run before the owners are freed
        // below.
        std::erase_if(routineList, [](const auto& r) { return !r->running || r->owner->destroyed; });
        for (Component* c : comps) {
            if (c->owner->destroyed) continue;
            auto& list = c->owner->comps;
            std::erase_if(list, [c](const std::unique_ptr<Component>& p) { return p.get() == c; });
        }
        for (GameObject* o : tops) {
            // Takes the subtree out of the list that owned it and frees it when this iteration
            // ends.
            std::unique_ptr<GameObject> holder;
            if (o->parentObj)
                holder = o->parentObj->detachChild(o);
            else
                for (Scene* s : {activeScene.get(), keptScene.get()}) {
                    auto it =
                        std::find_if(s->roots.begin(), s->roots.end(),
                                     [o](const std::unique_ptr<GameObject>& p) { return p.get() == o; });
                    if (it != s->roots.end()) {
                        holder = std::move(*it);
                        s->roots.erase(it);
                        break;
                    }
                }
        }
    }
}

void Engine::dontDestroyOnLoad(GameObject* obj) {
    if (!obj || obj->destroyed) return;
    // Only roots belong to a scene's list, so the whole tree around the object moves, not just the
    // object.
    GameObject* top = obj->root();
    if (top->scene() == keptScene.get()) return;
    auto& roots = top->scene()->roots;
    auto it = std::find_if(roots.begin(), roots.end(), [top](const auto& p) { return p.get() == top; });
    if (it == roots.end()) return;
    // Ownership is taken before the erase; erasing a filled entry would free the tree.
    auto holder = std::move(*it);
    roots.erase(it);
    top->setScene(keptScene.get());
    keptScene->roots.push_back(std::move(holder));
}

GameObject* Engine::instantiate(const std::string& templateName, GameObject* parent) {
    const Templates::Builder* build = templateBook.find(templateName);
    if (!build) {
        reportException(std::runtime_error("no template named " + templateName), "instantiate");
        return nullptr;
    }
    GameObject* root = createObject(templateName, parent);
    // A counter rather than a flag, because builds can nest: instantiate inside a scene builder
    // brings it from 1 to 2 and back to 1, so nothing wakes until doSceneLoad has finished
    // building.
    ++wakeSuspended;
    // A builder that throws is reported, the counter still goes down, and the object comes back
    // with whatever was built so far.
    guarded("template " + templateName, [&] { (*build)(*root); });
    --wakeSuspended;
    if (wakeSuspended == 0 && root->activeInHierarchy()) root->hierarchyActivated();
    return root;
}

// ---- scenes

void Engine::registerScene(const std::string& name, SceneBuilder build) {
    // Registering a known name replaces its builder.
    for (auto& [n, b] : sceneBuilders)
        if (n == name) {
            b = std::move(build);
            return;
        }
    sceneBuilders.emplace_back(name, std::move(build));
}

void Engine::addRenderWatcher(Component* c) {
    if (std::find(renderWatchers.begin(), renderWatchers.end(), c) == renderWatchers.end())
        renderWatchers.push_back(c);
}

void Engine::removeRenderWatcher(Component* c) {
    std::erase(renderWatchers, c);
}

// These hooks keep the drawn lists sorted by creation order, so switching a renderer off and on
// again returns it to its old place.
void MeshRenderer::onEnable() { engine().enterDrawnList(Engine::Drawn::MESH, this); }
void MeshRenderer::onDisable() { engine().leaveDrawnList(Engine::Drawn::MESH, this); }
void SpriteRenderer::onEnable() { engine().enterDrawnList(Engine::Drawn::SPRITE, this); }
void SpriteRenderer::onDisable() { engine().leaveDrawnList(Engine::Drawn::SPRITE, this); }
void Light::onEnable() { engine().enterDrawnList(Engine::Drawn::LIGHT, this); }
void Light::onDisable() { engine().leaveDrawnList(Engine::Drawn::LIGHT, this); }

void Engine::callRenderWatchers() {
    if (renderWatchers.empty()) return;
    const std::vector<Camera*>& cameras = Camera::allCameras();
    if (cameras.empty()) return;
    const auto drawn = [](const GameObject& o) {
        const auto* mesh = o.getComponent<MeshRenderer>();
        const auto* sprite = o.getComponent<SpriteRenderer>();
        return (mesh && mesh->enabled()) || (sprite && sprite->enabled());
    };
    // The cameras as the late update left them: a watcher turns its own object, not a camera.
    struct View {
        const Camera* camera;
        Camera::Projection projection;
    };
    std::vector<View> views;
    views.reserve(cameras.size());
    // The camera pointers stay valid throughout this step, since flushDestroyed runs after it.
    for (const Camera* cam : cameras) views.push_back({cam, cam->projection()});
    const auto inView = [](const View& v, Vector3 world) {
        // Only the object's position is tested, not its extent: a large mesh whose position lies
        // just outside the screen counts as unseen.
        const Vector3 s = v.projection.worldToScreenPoint(world);
        return s.z >= v.camera->nearClipPlane && s.z <= v.camera->farClipPlane && s.x >= 0.f &&
               s.x <= v.projection.width && s.y >= 0.f && s.y <= v.projection.height;
    };
    // A copy: a watcher may switch itself or another off while it is called.
    const std::vector<Component*> watchers = renderWatchers;
    for (Component* c : watchers) {
        if (c->destroyed || !c->isActiveAndEnabled() || !drawn(c->gameObject())) continue;
        const Vector3 at = c->transform().position();
        const bool seen = std::any_of(views.begin(), views.end(), [&](const View& v) {
            // Asked anew for each watcher, because an earlier one may have switched the camera
            // off.
            return v.camera->isActiveAndEnabled() && inView(v, at);
        });
        if (seen) guarded("onWillRenderObject", [&] { c->onWillRenderObject(); });
    }
}

bool Engine::hasScene(const std::string& name) const {
    for (auto& [n, b] : sceneBuilders)
        if (n == name) return true;
    return false;
}

void Engine::loadScene(const std::string& name) {
    if (!hasScene(name)) {
        reportException(std::runtime_error("no scene named " + name), "loadScene");
        return;
    }
    // A second request in the same frame replaces the first. An unknown name was turned away above
    // and leaves an earlier request standing.
    pendingScene = name;
}

void Engine::doSceneLoad() {
    // Taken out before any hook or builder runs, so a load requested by one of them is kept for
    // the next frame.
    const std::string next = std::move(pendingScene);
    pendingScene.clear();
    const std::string old = activeScene->name;
    for (auto& r : activeScene->roots)
        if (!r->destroyed) {
            r->markDestroyed();
            destroyQueue.push_back(r.get());
        }
    // The old scene has to be emptied while it is still the active one: the flush looks up roots
    // there, and replacing the scene first would free its objects without their hooks. The kept
    // scene's roots are not queued here.
    flushDestroyed();
    activeScene = std::make_unique<Scene>();
    activeScene->name = next;
    sceneLoadedAtSec = engineTimeSec;
    SceneBuilder* build = nullptr;
    for (auto& [n, b] : sceneBuilders)
        if (n == next) build = &b;
    // Objects are wired first and woken together, so awake sees the fields the builder set.
    ++wakeSuspended;
    if (build && *build) guarded("scene " + next, [&] { (*build)(*this); });
    --wakeSuspended;
    if (wakeSuspended == 0)
        for (Scene* s : {activeScene.get(), keptScene.get()})
            for (size_t i = 0; i < s->roots.size(); ++i) {
                // Roots are reached by index with the size read again each time, because an awake
                // may create further roots and reallocate the list. The kept scene is included
                // since a builder may have moved new objects there.
                GameObject* r = s->roots[i].get();
                if (r->activeInHierarchy()) r->hierarchyActivated();
            }
    guarded("activeSceneChanged", [&] { activeSceneChanged.invoke(old, next); });
}

GameObject* Engine::findObject(std::string_view name) const {
    std::function<GameObject*(GameObject*)> walk = [&](GameObject* o) -> GameObject* {
        // An inactive object hides its whole subtree. The search goes depth first, parent before
        // children, active scene before the kept one, and the first match wins.
        if (!o->activeInHierarchy()) return nullptr;
        if (o->name() == name) return o;
        for (auto& k : o->kids)
            if (auto* f = walk(k.get())) return f;
        return nullptr;
    };
    for (Scene* s : {activeScene.get(), keptScene.get()})
        for (auto& r : s->roots)
            if (auto* f = walk(r.get())) return f;
    return nullptr;
}

void Engine::setPaused(bool p) {
    isPaused = p;
    // Components added by a callback are not notified in this call, and access by index survives
    // the list growing. Setting the same value again notifies again.
    const size_t n = componentList.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = componentList[i];
        if (!c->destroyed && c->awoken) guarded("onApplicationPause", [&] { c->onApplicationPause(p); });
    }
}

}  // namespace engine
