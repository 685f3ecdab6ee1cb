#include "world/loading/GameStateLoader.h"

#include <chrono>
#include <condition_variable>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "account/GameServerInstanceElement.h"
#include "account/GlobalMeManager.h"
#include "account/G.h"
#include "core/app/ReportingSetup.h"
#include "core/audio/MainSoundSystem.h"
#include "core/audio/SoundStorage.h"
#include "core/geometry/Utils.h"
#include "core/net/CallbackQueues.h"
#include "core/net/JsonRecordReader.h"
#include "core/net/MyTaskManager.h"
#include "core/net/NetworkManager.h"
#include "core/storage/DiskUtils.h"
#include "core/storage/SettingsManager.h"
#include "core/ui/SliderFill.h"
#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/Engine.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Slider.h"
#include "world/rules/ConfigManager.h"
#include "world/loading/WorldStateCache.h"
#include "world/loading/WorldStateFetch.h"

namespace {

// How long the loader's destruction waits for a request of its load to end, so that nothing of the load
// is still inside the request layer when the app-wide objects go.
constexpr auto REQUEST_END_WAIT = std::chrono::seconds(5);

void report(const std::string& message) {
    MyTaskManager::reportException(std::runtime_error(message));
}

// The load was given up because the loader is gone; ends the task quietly.
struct Stopped {};

}  // namespace

// What the loader shares with its running load: the engine clock as of the last frame (the ping waits
// in engine time), whether the loader is gone, and how many requests of the load are in flight.
struct GameStateLoader::Shared {
    std::mutex lock;
    std::condition_variable changed;
    int64_t engineNowMs = 0;
    bool stopping = false;
    int requestsInFlight = 0;
};

// Everything one load needs, taken on the main thread when it starts; the load never reads the
// registries or the loader's fields, which may be gone by the time it ends.
struct GameStateLoader::Load {
    std::shared_ptr<Shared> shared;
    NetworkManager* net = nullptr;
    std::shared_ptr<CallbackQueues> queues;
    engine::LifeToken alive;
    GameStateLoader* loader = nullptr;  // touched only under shared->lock while not stopping, or by
                                        // queued actions, which run only while the loader lives
    int32_t worldId = 0;
    int64_t myPlayerId = 0;
    std::string worldPath;
    std::optional<std::string> friendSpawnCode;
    std::shared_ptr<State> carry;

    // Queues an action of the loader on the main thread; it runs only while the loader lives.
    void post(std::function<void(GameStateLoader&)> action) const {
        GameStateLoader* l = loader;
        engine::LifeToken token = alive;
        queues->addInstant([l, action = std::move(action)] { action(*l); },
                           [token] { return token.alive(); });
    }

    void stopIfGone() const {
        std::lock_guard guard(shared->lock);
        if (shared->stopping) throw Stopped{};
    }

    void show(std::optional<LoadingState> state, std::optional<float> progress) const {
        std::lock_guard guard(shared->lock);
        if (shared->stopping) throw Stopped{};
        if (state) loader->loadingState.store(*state);
        if (progress) loader->loadingProgress.store(*progress);
    }

    // Waits ms of engine time; throws Stopped when the loader went meanwhile.
    void waitEngineMs(int64_t ms) const {
        std::unique_lock guard(shared->lock);
        const int64_t due = shared->engineNowMs + ms;
        shared->changed.wait(guard, [&] { return shared->stopping || shared->engineNowMs >= due; });
        if (shared->stopping) throw Stopped{};
    }

    // One request of the load, counted so the loader's destruction can wait for it.
    template <class F>
    auto counted(F&& send) const {
        {
            std::lock_guard guard(shared->lock);
            if (shared->stopping) throw Stopped{};
            ++shared->requestsInFlight;
        }
        struct Done {
            Shared& s;
            ~Done() {
                {
                    std::lock_guard guard(s.lock);
                    --s.requestsInFlight;
                }
                s.changed.notify_all();
            }
        } done{*shared};
        auto answer = send();
        stopIfGone();
        return answer;
    }

    // The world server through the request layer, every request counted.
    WorldStateFetch::WorldServer worldServer() const {
        WorldStateFetch::WorldServer server;
        server.request = [this](const std::string& route, const std::optional<std::string>& body,
                                bool retry) {
            return counted([&] { return net->request(false, route, body, retry); });
        };
        server.requestTiles = [this](const std::string& route, const std::string& body) {
            return counted([&] { return net->requestBinary<TileStore::Partial>(false, route, body, true); });
        };
        return server;
    }

    // The loader's screen, and the waits between pings in engine time.
    WorldStateFetch::Progress progress() const {
        WorldStateFetch::Progress p;
        p.loadingState = [this](LoadingState state) { show(state, std::nullopt); };
        p.progress = [this](float target) { show(std::nullopt, target); };
        p.wait = [this](int64_t ms) { waitEngineMs(ms); };
        return p;
    }
};

// ---- the load

void GameStateLoader::loadGameStateAsync(const std::shared_ptr<Load>& load) {
    try {
        const WorldStateFetch fetch(load->worldServer(), load->progress(), load->myPlayerId,
                                    load->friendSpawnCode);
        const WorldStateCache cache(load->worldPath);
        for (int triesLeft = LOAD_ATTEMPTS + 1;;) {
            if (--triesLeft <= 0) {
                report("LOADING INTO SERVER FAILED: 0 TRIES LEFT");
                load->post([](GameStateLoader& l) { l.abortLoading(); });
                return;
            }
            auto outcome = fetch.attempt(cache, load->carry ? &load->carry->tileStore : nullptr);
            switch (outcome.kind) {
                case WorldStateFetch::Outcome::Kind::LOADED:
                    load->post(
                        [state = std::move(outcome.state)](GameStateLoader& l) { l.finishLoading(state); });
                    return;
                case WorldStateFetch::Outcome::Kind::RESPAWN_COUNTER_RAISED:
                    load->post(
                        [n = outcome.respawnCounter](GameStateLoader& l) { l.respawnCounterChanged(n); });
                    return;
                case WorldStateFetch::Outcome::Kind::ROUND_BEING_COMPUTED:
                    break;  // the next attempt, from the ping
            }
        }
    } catch (const Stopped&) {
        // The loader is gone; nobody waits for this load any more.
    } catch (...) {
        // A failed assert, a malformed answer, a duplicate key: the load ends at the world selection,
        // and the task ends faulted so that the failure is reported.
        load->post([](GameStateLoader& l) { l.abortLoading(); });
        throw;
    }
}

// ---- the component

void GameStateLoader::start() {
    // 1. Only the same world's state carries over.
    const NetworkManager* net = G::S ? G::S->networkManager : nullptr;
    const auto* instance = net ? net->getCurrentGameServerInstance() : nullptr;
    if (currState && instance && currState->id == instance->id) carryOverState = currState;
    currState.reset();

    // 2. The screen.
    if (versionText) versionText->text = engine().app().version;
    loadingState.store(LoadingState::UNKNOWN);
    if (waitingForRoundCalcParent) waitingForRoundCalcParent->setActive(false);
    if (loadingGameParent) loadingGameParent->setActive(false);

    if (!instance || !G::S->globalMeManager || !G::S->myTaskManager) {
        report("LOADING WITHOUT A JOINED WORLD");
        abortLoading();
        return;
    }

    // 3. The world's folder and settings.
    const int64_t me = G::S->globalMeManager->getMyPlayerId();
    DiskUtils::initWorld(instance->id, me);

    // 4. The world's files were declared stale by the main server.
    if (worldSettingInt("emergencyDataClearCounter") < instance->emergencyDataClearCounter) {
        DiskUtils::resetWorldFiles(instance->id, me);
        SettingsManager::writeWorldDiskSetting("emergencyDataClearCounter",
                                               instance->emergencyDataClearCounter);
        carryOverState.reset();
    }

    // 5. The melody of the first entry.
    if (firstEntryInThisSession && G::S->mainSoundSystem && G::S->soundStorage)
        G::S->mainSoundSystem->playGlobalSound(G::S->soundStorage->gameStartMelody);

    // 6.
    startLoading();
}

void GameStateLoader::startLoading() {
    NetworkManager* net = G::S ? G::S->networkManager : nullptr;
    const auto* instance = net ? net->getCurrentGameServerInstance() : nullptr;
    if (!instance || !G::S->globalMeManager || !G::S->myTaskManager) {
        report("LOADING WITHOUT A JOINED WORLD");
        abortLoading();
        return;
    }
    if (!shared) shared = std::make_shared<Shared>();
    {
        std::lock_guard guard(shared->lock);
        shared->engineNowMs = engine().nowMs();
    }
    auto load = std::make_shared<Load>();
    load->shared = shared;
    load->net = net;
    load->queues = G::S->myTaskManager->callbackQueues();
    load->alive = lifeToken();
    load->loader = this;
    load->worldId = instance->id;
    load->myPlayerId = G::S->globalMeManager->getMyPlayerId();
    load->worldPath = DiskUtils::getWorldFilesPath(load->worldId, load->myPlayerId);
    load->friendSpawnCode = useFriendSpawnCode;
    load->carry = carryOverState;
    MyTaskManager::startAsync([load] { loadGameStateAsync(load); });
}

void GameStateLoader::finishLoading(std::shared_ptr<State> state) {
    // 1. The app went to the background meanwhile: what was loaded may be stale; load again.
    if (pausedDuringLoading) {
        pausedDuringLoading = false;
        // The carried store was merged in place; it goes on to the next load as it is now.
        if (carryOverState) carryOverState->tileStore = std::move(state->tileStore);
        startLoading();
        return;
    }

    // 2.
    currState = state;
    const auto* instance = G::S->networkManager->getCurrentGameServerInstance();
    const int32_t worldId = instance ? instance->id : state->id;
    const int32_t emergencyCounter = instance ? instance->emergencyDataClearCounter : 0;
    const int64_t me = G::S->globalMeManager->getMyPlayerId();
    try {
        // 3 to 9: the clock, the settings and the subsystems that take the world from here.
        Utils::setOffsetToServerClock(state->offsetToServerClock);
        SettingsManager::initRemoteWorldSettings(state->worldRemoteSettings);
        if (handOverLoadedState) handOverLoadedState(*state);
        if (G::S->reportingSetup) G::S->reportingSetup->reqPushTokenSet();
        firstEntryInThisSession = true;
        // 10 and 11: what the next load starts from.
        SettingsManager::writeGlobalDiskSetting("last_played_server_instance_id", worldId);
        SettingsManager::writeWorldDiskSetting("config_hash", state->config_hash);
        WorldStateCache(DiskUtils::getWorldFilesPath(worldId, me)).writeTileStore(state->tileStore);
        // 12.
        engine().loadScene("InGameScene");
    } catch (const std::exception& e) {
        DiskUtils::resetWorldFiles(worldId, me);
        SettingsManager::writeWorldDiskSetting("emergencyDataClearCounter", emergencyCounter);
        MyTaskManager::reportException(e);
        report("FATAL FATAL FATAL FATAL FATAL ERROR loading into server!");
        engine().loadScene("ServerSelectScene");
    }
}

void GameStateLoader::respawnCounterChanged(int32_t counter) {
    const auto* instance = G::S->networkManager->getCurrentGameServerInstance();
    if (!instance) {
        abortLoading();
        return;
    }
    const int64_t me = G::S->globalMeManager->getMyPlayerId();
    DiskUtils::resetWorldFiles(instance->id, me);
    SettingsManager::writeWorldDiskSetting("emergencyDataClearCounter", instance->emergencyDataClearCounter);
    SettingsManager::writeWorldDiskSetting("respawnCounter", counter);
    carryOverState.reset();
    startLoading();
}

void GameStateLoader::abortLoading() {
    SettingsManager::writeGlobalDiskSetting("last_played_server_instance_id", nullptr);
    report("ERROR loading into server!");
    engine().loadScene("ServerSelectScene");
}

void GameStateLoader::update(float dt) {
    if (shared) {
        {
            std::lock_guard guard(shared->lock);
            shared->engineNowMs = engine().nowMs();
        }
        shared->changed.notify_all();
    }
    switch (loadingState.load()) {
        case LoadingState::LOADING_INTO_GAME: {
            if (waitingForRoundCalcParent) waitingForRoundCalcParent->setActive(false);
            if (loadingGameParent) loadingGameParent->setActive(true);
            if (!loadingBar) break;
            // Rises by at most 1 per second; falls at once when the target falls.
            loadingBar->setValue(std::min(loadingProgress.load(), loadingBar->value() + dt));
            if (progressBarValueText) {
                const auto percent =
                    static_cast<int64_t>(Utils::roundHalfEven(double{loadingBar->value()} * 100.0));
                progressBarValueText->text = std::to_string(percent) + "%";
            }
            break;
        }
        case LoadingState::WAITING_FOR_ROUND_CALC:
            if (waitingForRoundCalcParent) waitingForRoundCalcParent->setActive(true);
            if (loadingGameParent) loadingGameParent->setActive(false);
            break;
        case LoadingState::UNKNOWN:
            break;
    }
}

void GameStateLoader::onApplicationPause(bool) {
    pausedDuringLoading = true;
}

void GameStateLoader::onDestroy() {
    if (!shared) return;
    std::unique_lock guard(shared->lock);
    shared->stopping = true;
    shared->changed.notify_all();
    // Wait until no request of the load is inside the request layer, which may go right after this.
    shared->changed.wait_for(guard, REQUEST_END_WAIT, [&] { return shared->requestsInFlight == 0; });
}

// ---- the scene

GameStateLoader* GameStateLoader::buildScene(engine::Engine& engine) {
    engine::GameObject* canvas = engine.createObject("GameLoadingCanvas");
    canvas->addComponent<engine::Canvas>();
    canvas->addComponent<engine::RectTransform>();

    SmartText* version = SmartText::build(*canvas, "VersionText", "");

    engine::GameObject* waiting = engine.createObject("WaitingForRoundCalc", canvas);
    waiting->addComponent<engine::RectTransform>();
    waiting->addComponent<engine::Image>()->spriteName = "RoundCalculationHourglass";
    waiting->setActive(false);

    engine::GameObject* loading = engine.createObject("LoadingGame", canvas);
    loading->addComponent<engine::RectTransform>();
    loading->setActive(false);
    engine::GameObject* barObject = engine.createObject("LoadingBar", loading);
    barObject->addComponent<engine::RectTransform>();
    auto* bar = barObject->addComponent<engine::Slider>();
    bar->interactable = false;
    bar->setMinValue(0.f);
    bar->setMaxValue(1.f);
    bar->setValueWithoutNotify(0.f);
    SmartText* percent = SmartText::build(*loading, "ProgressBarValueText", "0%");
    SmartText* title = SmartText::build(*canvas, "Title", "§loading-title§");

    namespace at = UiBuild::anchor;
    namespace look = UiBuild::look;
    UiBuild::backing(*canvas, look::SCREEN);
    UiBuild::placeAll(*canvas, {
                                   {"Title", at::CENTER, {0.f, 96.f}, {640.f, 48.f}},
                                   {"WaitingForRoundCalc", at::CENTER, {0.f, -24.f}, {96.f, 96.f}},
                                   {"LoadingGame", at::CENTER, {0.f, -24.f}, {560.f, 96.f}},
                                   {"LoadingGame/LoadingBar", at::TOP, {0.f, 0.f}, {560.f, 28.f}},
                                   {"LoadingGame/ProgressBarValueText", at::BOTTOM, {0.f, 0.f}, {560.f, 40.f}},
                                   {"VersionText", at::BOTTOM_RIGHT, {-look::MARGIN, look::MARGIN}, {320.f, 28.f}},
                               });
    UiBuild::styleText(title, look::BIG_FONT, engine::RichText::Alignment::CENTER);
    UiBuild::styleText(percent, look::FONT, engine::RichText::Alignment::CENTER);
    UiBuild::styleText(version, look::SMALL_FONT, engine::RichText::Alignment::RIGHT);
    SliderFill::build(*bar, look::PROGRESS);

    auto* loader = engine.createObject("GameStateLoader", canvas)->addComponent<GameStateLoader>();
    loader->versionText = version->label();
    loader->progressBarValueText = percent->label();
    loader->waitingForRoundCalcParent = waiting;
    loader->loadingGameParent = loading;
    loader->loadingBar = bar;
    return loader;
}
