#include "world/loading/GameStateLoader.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "account/EditorLogin.h"
#include "account/GameServerInstanceElement.h"
#include "account/GlobalMeManager.h"
#include "core/app/G.h"
#include "core/app/ReportingSetup.h"
#include "core/audio/MainSoundSystem.h"
#include "core/audio/SoundStorage.h"
#include "core/geometry/Utils.h"
#include "core/net/CallbackQueues.h"
#include "core/net/MyTaskManager.h"
#include "core/net/NetworkManager.h"
#include "core/storage/DiskUtils.h"
#include "core/storage/SettingsManager.h"
#include "core/ui/SmartText.h"
#include "engine/Engine.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Slider.h"
#include "guidance/TutorialManager.h"
#include "interaction/UnitCommandManager.h"
#include "map/views/MapView.h"
#include "world/rules/ConfigManager.h"
#include "world/rules/JsonRecordReader.h"

namespace {

using json = nlohmann::json;

constexpr const char* CACHED_CONFIG = "/cachedConfig";
constexpr const char* CACHED_TILES = "/cachedMinimapTiles.bin";
constexpr int32_t MAX_MAP_SIZE = std::numeric_limits<int16_t>::max();  // tile positions travel as int16
// How long the loader's destruction waits for a request of its load to end, so that nothing of the load
// is still inside the request layer when the app-wide objects go.
constexpr auto REQUEST_END_WAIT = std::chrono::seconds(5);

void report(const std::string& message) {
    MyTaskManager::reportException(std::runtime_error(message));
}

// ---- readers of the answers: checked access, one clear error per misfit

const json& member(const json& obj, const char* key, const std::string& route) {
    if (!obj.is_object()) throw std::runtime_error(route + ": the answer is not a JSON object");
    auto it = obj.find(key);
    if (it == obj.end()) throw std::runtime_error(route + ": \"" + key + "\" is missing");
    return *it;
}

int64_t readInt64(const json& obj, const char* key, const std::string& route) {
    const json& v = member(obj, key, route);
    if (v.is_number_unsigned() && v.get<uint64_t>() <= uint64_t(std::numeric_limits<int64_t>::max()))
        return static_cast<int64_t>(v.get<uint64_t>());
    if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<int64_t>();
    throw std::runtime_error(route + ": \"" + key + "\" is not a 64-bit integer");
}

int32_t readInt32(const json& obj, const char* key, const std::string& route) {
    const int64_t v = readInt64(obj, key, route);
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        throw std::runtime_error(route + ": \"" + key + "\" is not a 32-bit integer");
    return static_cast<int32_t>(v);
}

float readFloat(const json& obj, const char* key, const std::string& route) {
    const json& v = member(obj, key, route);
    if (!v.is_number()) throw std::runtime_error(route + ": \"" + key + "\" is not a number");
    const double d = v.get<double>();
    if (!(std::abs(d) <= std::numeric_limits<float>::max()))
        throw std::runtime_error(route + ": \"" + key + "\" is out of range");
    return static_cast<float>(d);
}

// A world setting as a whole number; absent (or not a whole number) counts as 0.
int64_t worldSettingInt(const std::string& key) {
    const json v = SettingsManager::readWorldDiskSetting(key);
    if (v.is_number_integer()) return v.get<int64_t>();
    return 0;
}

std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) throw std::runtime_error("cannot read " + path);
    return text.str();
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

    enum class Attempt { DONE, AGAIN };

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

    // Waits ms of engine time; false when the loader went meanwhile.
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

    // A world request whose answer must be 200 or 430 (the round is being computed); any other
    // status throws WebanswerSmall::ExceptionNot200.
    WebanswerSmall asserted(const std::string& route, std::optional<std::string> body = std::nullopt) const {
        WebanswerSmall answer = counted([&] { return net->request(false, route, body, true); });
        answer.setAcceptableResponseCodes(std::vector<int32_t>{WebanswerSmall::INROUNDCALC});
        answer.assert_();
        return answer;
    }

    Attempt attempt() const;
    void ping(State& state) const;
    bool haveRules(int32_t configHash) const;
};

// ---- the static list of background writes

void GameStateLoader::addBackgroundTask(std::shared_future<void> task) {
    std::lock_guard guard(backgroundTasksLock);
    backgroundTasks.push_back(std::move(task));
}

size_t GameStateLoader::pendingBackgroundTaskCount() {
    std::lock_guard guard(backgroundTasksLock);
    size_t n = 0;
    for (const auto& t : backgroundTasks)
        if (t.wait_for(std::chrono::seconds(0)) != std::future_status::ready) ++n;
    return n;
}

// ---- the load

void GameStateLoader::loadGameStateAsync(const std::shared_ptr<Load>& load) {
    try {
        for (int triesLeft = LOAD_ATTEMPTS + 1;;) {
            if (--triesLeft <= 0) {
                report("LOADING INTO SERVER FAILED: 0 TRIES LEFT");
                load->post([](GameStateLoader& l) { l.abortLoading(); });
                return;
            }
            if (load->attempt() == Load::Attempt::DONE) return;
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

GameStateLoader::Load::Attempt GameStateLoader::Load::attempt() const {
    constexpr int32_t ROUND_BEING_COMPUTED = WebanswerSmall::INROUNDCALC;

    // 1. Earlier loads' file writes first.
    std::vector<std::shared_future<void>> earlier;
    {
        std::lock_guard guard(backgroundTasksLock);
        earlier.swap(backgroundTasks);
    }
    for (auto& task : earlier) task.wait();
    auto state = std::make_shared<State>();

    // 2. Wait until the world server is not computing a round and the next one is far enough away.
    ping(*state);

    // 3. The world.
    {
        const std::string route = "getWorldDetails";
        const WebanswerSmall answer = asserted(route);
        if (answer.responseCode == ROUND_BEING_COMPUTED) return Attempt::AGAIN;
        const json details = answer.parse();
        state->id = readInt32(details, "worldid", route);
        state->minPointFractionToBeAttackable = readFloat(details, "minPointFractionToBeAttackable", route);
        state->endgameroundshold = readInt32(details, "endgameroundshold", route);
        state->nextRoundAt = readInt64(details, "nextroundat", route);
        state->current_GLOBAL_Round = readInt32(details, "currentround", route);
        state->tiles_p_a = readInt32(details, "mapsize", route);
        if (state->tiles_p_a <= 0 || state->tiles_p_a > MAX_MAP_SIZE)
            throw std::runtime_error(route + ": \"mapsize\" " + std::to_string(state->tiles_p_a) +
                                     " is no map size");
        state->lastServerRound = readInt32(details, "lastServerRound", route);
        state->chunks_p_a = state->tiles_p_a / 10;
        state->offsetToServerClock = Utils::Now() - readInt64(details, "timestamp", route) + 100;
    }

    // 4. My standing in the world; a player without one asks for a spawn area.
    int32_t respawnCounter = 0;
    {
        const std::string route = "open/getSpawnStatus";
        const WebanswerSmall answer = asserted(route, Utils::encodeSingle(myPlayerId));
        if (answer.responseCode == ROUND_BEING_COMPUTED) return Attempt::AGAIN;
        const json status = answer.parse();
        const int32_t result = readInt32(status, "result", route);
        if (result < 0 || result > static_cast<int32_t>(RemotePlayerState::SELECTINGSPAWNPOINT))
            throw std::runtime_error(route + ": \"result\" " + std::to_string(result) +
                                     " is no player state");
        state->playerState = static_cast<RemotePlayerState>(result);
        respawnCounter = readInt32(status, "respawnCounter", route);
        if (state->playerState == RemotePlayerState::NOTSPAWNED) {
            const WebanswerSmall area =
                asserted("getSpawnArea", Utils::encodeSingle(friendSpawnCode.value_or("")));
            if (area.responseCode == ROUND_BEING_COMPUTED) return Attempt::AGAIN;
            state->playerState = RemotePlayerState::SELECTINGSPAWNPOINT;
        }
    }

    // 5. A respawn on the server: this world's files are stale.
    if (respawnCounter > worldSettingInt("respawnCounter")) {
        post([respawnCounter](GameStateLoader& l) { l.respawnCounterChanged(respawnCounter); });
        return Attempt::DONE;
    }

    // 6. The rules: from memory, from the cached document, or downloaded.
    {
        const WebanswerSmall answer = asserted("getConfigFileHash");
        if (answer.responseCode == ROUND_BEING_COMPUTED) return Attempt::AGAIN;
        state->config_hash = readInt32(answer.parse(), "Item1", "getConfigFileHash");
    }
    if (!haveRules(state->config_hash)) {
        const WebanswerSmall answer = asserted("getConfigFile");
        if (answer.responseCode == ROUND_BEING_COMPUTED) return Attempt::AGAIN;
        const std::string text = answer.text.value_or("");
        const json document = json::parse(text);
        if (!document.is_object())
            throw std::runtime_error("getConfigFile: the document is not a JSON object");
        std::string error;
        if (!ConfigManager::initWorldConfig(document, state->config_hash, &error))
            throw std::runtime_error("getConfigFile: " + error);
        // Kept for the next load; this load does not wait for the write.
        const std::string path = worldPath + CACHED_CONFIG;
        addBackgroundTask(std::async(std::launch::async, [path, text] {
                              try {
                                  DiskUtils::writeFileWhole(path, text);
                              } catch (const std::exception& e) {
                                  // The stored hash would vouch for an older document: drop the file.
                                  std::error_code ec;
                                  std::filesystem::remove(path, ec);
                                  report(std::string("CACHED CONFIG NOT WRITTEN: ") + e.what());
                              }
                          }).share());
    }
    show(std::nullopt, PROGRESS_RULES);

    // 7. Players.
    {
        const WebanswerSmall answer = asserted("getAllPlayers");
        if (answer.responseCode == ROUND_BEING_COMPUTED) return Attempt::AGAIN;
        const auto players = Player::playerJsonSerializerSettings.readList(answer.parse(), jsonread::Path{});
        state->players.reserve(players.size());
        for (const auto& p : players)
            if (!state->players.insert(p->playerId, p))
                throw std::runtime_error("getAllPlayers: the player id " + std::to_string(p->playerId) +
                                         " twice");
    }

    // 8. Alliances.
    {
        const WebanswerSmall answer = asserted("getAllClans");
        if (answer.responseCode == ROUND_BEING_COMPUTED) return Attempt::AGAIN;
        const auto clans = Clan::readList(answer.parse(), jsonread::Path{});
        state->clans.reserve(clans.size());
        for (const auto& c : clans)
            if (!state->clans.insert(c->tag, c))
                throw std::runtime_error("getAllClans: the alliance tag \"" + c->tag + "\" twice");
    }

    // 9. My settings in this world, as text.
    {
        const WebanswerSmall answer = asserted("getSettings");
        if (answer.responseCode == ROUND_BEING_COMPUTED) return Attempt::AGAIN;
        state->worldRemoteSettings = answer.text.value_or("");
    }

    // 10. The rounds I know, with their tick counts.
    {
        const std::string route = "getPlayerSpecificInformation";
        const WebanswerSmall answer = asserted(route);
        if (answer.responseCode == ROUND_BEING_COMPUTED) return Attempt::AGAIN;
        const json rounds = answer.parse();
        if (!rounds.is_array()) throw std::runtime_error(route + ": the answer is not a JSON array");
        for (const json& entry : rounds) {
            const int32_t round = readInt32(entry, "Item1", route);
            const int32_t ticks = readInt32(entry, "Item2", route);
            if (ticks < 0) throw std::runtime_error(route + ": a negative tick count");
            if (!state->ticksperRound.emplace(round, ticks).second)
                throw std::runtime_error(route + ": the round " + std::to_string(round) + " twice");
        }
    }
    show(std::nullopt, PROGRESS_RECORDS);

    // 11. The tiles known so far: carried over from the last load, else cached, else none.
    TileStore fromDisk;
    TileStore* store = &fromDisk;
    if (carry) {
        store = &carry->tileStore;
    } else if (auto cached = DiskUtils::readBinary<TileStore>(worldPath + CACHED_TILES)) {
        fromDisk = std::move(*cached);
    } else {
        fromDisk = TileStore::getNew();
    }

    // 12. What was seen since.
    if (store->cumulatedTillRound < state->current_GLOBAL_Round) {
        show(std::nullopt, PROGRESS_TILES);
        const std::string route = "v1/getMiniMapTiles";
        const std::string body = Utils::encodeSingle(int64_t{store->cumulatedTillRound} + 1);
        auto answer =
            counted([&] { return net->requestBinary<TileStore::Partial>(false, route, body, true); });
        answer.setAcceptableResponseCodes(std::vector<int32_t>{WebanswerSmall::INROUNDCALC});
        answer.assert_();
        if (answer.responseCode == ROUND_BEING_COMPUTED) return Attempt::AGAIN;
        if (!answer.content) throw std::runtime_error(route + ": no tiles in the answer");
        store->cumulatedTillRound = state->current_GLOBAL_Round;
        show(std::nullopt, PROGRESS_DONE);
        mergeTileDelta(*store, *answer.content, state->ticksperRound);
    }

    // 13. Done.
    state->tileStore = std::move(*store);
    post([state](GameStateLoader& l) { l.finishLoading(state); });
    return Attempt::DONE;
}

void GameStateLoader::Load::ping(State& state) const {
    for (;;) {
        const WebanswerSmall answer =
            counted([&] { return net->request(false, "open/ping", std::nullopt, false); });
        if (answer.responseCode == 200) {
            const json status = answer.parse();
            const int32_t serverStatus = readInt32(status, "serverStatus", "open/ping");
            const int64_t nextRoundAt = readInt64(status, "nextroundat", "open/ping");
            state.serverState = static_cast<GameServerStatus>(serverStatus);
            // The device clock here: no in-game scene corrects it yet.
            if (state.serverState != GameServerStatus::ROUND_CALCULATION &&
                nextRoundAt - Utils::Now() > MIN_TIME_BEFORE_NEXT_ROUND_MS) {
                show(LoadingState::LOADING_INTO_GAME, PROGRESS_PINGED);
                return;
            }
            show(LoadingState::WAITING_FOR_ROUND_CALC, std::nullopt);
        }
        // A failed ping is no failure: ask again.
        waitEngineMs(PING_INTERVAL_MS);
    }
}

// Whether the rules of this hash are in memory now (already, or read from the cached document). A
// cached document that does not read is reported and counts as missing.
bool GameStateLoader::Load::haveRules(int32_t configHash) const {
    const std::string path = worldPath + CACHED_CONFIG;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec) || worldSettingInt("config_hash") != configHash) return false;
    if (ConfigManager::isInitialized(configHash)) return true;
    try {
        const json document = json::parse(readWholeFile(path));
        if (!document.is_object()) throw std::runtime_error("not a JSON object");
        std::string error;
        if (!ConfigManager::initWorldConfig(document, configHash, &error)) throw std::runtime_error(error);
        return true;
    } catch (const std::exception& e) {
        report(std::string("CORRUPTED CONFIG FILE: ") + path + ": " + e.what());
        return false;
    }
}

void GameStateLoader::mergeTileDelta(TileStore& store, const TileStore::Partial& delta,
                                     const std::map<int32_t, int32_t>& ticksperRound) {
    store.tiles.reserve(store.tiles.size() + delta.tileCount());
    for (const auto& [round, ticks] : delta.tilesPerRoundAndTick) {
        const auto known = ticksperRound.find(round);
        const int32_t roundIndex = known == ticksperRound.end()
                                       ? -1
                                       : static_cast<int32_t>(std::distance(ticksperRound.begin(), known));
        for (size_t i = 0; i < ticks.size(); ++i) {
            for (HexTile tile : ticks[i]) {
                // A code whose vision bits were 0 decodes to fT -1: seen with full vision at this tick.
                if (tile.fT == -1) {
                    tile.fR = roundIndex;
                    tile.fT = static_cast<int32_t>(i);
                } else {
                    tile.fR = -1;
                    tile.fT = -1;
                }
                if (!store.tiles.insert(tile.p, tile) && tile.fR != -1)
                    store.tiles.insert_or_assign(tile.p, tile);
            }
        }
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
        TutorialManager::init();
        MapView::init(state->playerState == RemotePlayerState::SELECTINGSPAWNPOINT ||
                      !TutorialManager::tutorialFinished(0));
        UnitCommandManager::init();
        if (G::S->reportingSetup) G::S->reportingSetup->reqPushTokenSet();
        firstEntryInThisSession = true;
        // 10 and 11: what the next load starts from.
        SettingsManager::writeGlobalDiskSetting("last_played_server_instance_id", worldId);
        SettingsManager::writeWorldDiskSetting("config_hash", state->config_hash);
        DiskUtils::writeBinary(state->tileStore, DiskUtils::getWorldFilesPath(worldId, me) + CACHED_TILES);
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

    auto* loader = engine.createObject("GameStateLoader", canvas)->addComponent<GameStateLoader>();
    loader->versionText = version->label();
    loader->progressBarValueText = percent->label();
    loader->waitingForRoundCalcParent = waiting;
    loader->loadingGameParent = loading;
    loader->loadingBar = bar;
    return loader;
}
