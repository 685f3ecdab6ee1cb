#include "world/loading/WorldStateFetch.h"

#include <chrono>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/geometry/Utils.h"
#include "core/net/JsonRecordReader.h"
#include "core/net/MyTaskManager.h"
#include "core/net/ResponsibleBehaviour.h"
#include "platform/CrashReporter.h"
#include "world/loading/TileDeltaMerge.h"
#include "world/loading/WorldStateAnswers.h"
#include "world/loading/WorldStateCache.h"
#include "world/model/Clan.h"
#include "world/model/Player.h"
#include "world/rules/ConfigManager.h"

namespace {

using json = nlohmann::json;
using LoadingState = WorldStateFetch::LoadingState;

constexpr size_t MAX_REPORTED_BODY_BYTES = ResponsibleBehaviour::MAX_REPORTED_BODY_BYTES;

// The record a reader made, or the reader's reason as the error that ends the load.
template <class T>
T orThrow(std::optional<T> record, const std::string& error) {
    if (!record) throw std::runtime_error(error);
    return std::move(*record);
}

}  // namespace

WorldStateFetch::WorldStateFetch(WorldServer server, Progress progress, int64_t myPlayerId,
                                 std::optional<std::string> friendSpawnCode)
    : server(std::move(server)),
      progress(std::move(progress)),
      myPlayerId(myPlayerId),
      friendSpawnCode(std::move(friendSpawnCode)) {}

WorldStateFetch::Outcome WorldStateFetch::attempt(const WorldStateCache& cache, TileStore* carried) const {
    try {
        return steps(cache, carried);
    } catch (const RoundBeingComputed&) {
        return Outcome{Outcome::Kind::ROUND_BEING_COMPUTED, nullptr, 0};
    }
}

WorldStateFetch::Outcome WorldStateFetch::steps(const WorldStateCache& cache, TileStore* carried) const {
    std::string error;

    // 1. Earlier loads' file writes first.
    LoadedWorld::awaitBackgroundTasks();
    auto state = std::make_shared<State>();

    // 2. Wait until the world server is not computing a round and the next one is far enough away.
    ping(*state);

    // 3. The world.
    {
        const auto details =
            orThrow(worldstate::readWorldDetails(fetchJson("getWorldDetails"), &error), error);
        state->id = details.worldid;
        state->minPointFractionToBeAttackable = details.minPointFractionToBeAttackable;
        state->endgameroundshold = details.endgameroundshold;
        state->nextRoundAt = details.nextroundat;
        state->current_GLOBAL_Round = details.currentround;
        state->tiles_p_a = details.mapsize;
        state->lastServerRound = details.lastServerRound;
        state->chunks_p_a = state->tiles_p_a / 10;
        // The device clock, read after the answer arrived: no in-game scene corrects it yet.
        state->offsetToServerClock = Utils::Now() - details.timestamp + 100;
    }

    // 4. My standing in the world; a player without one asks for a spawn area.
    const auto spawn = orThrow(worldstate::readSpawnStatus(
                                   fetchJson("open/getSpawnStatus", Utils::encodeSingle(myPlayerId)), &error),
                               error);
    state->playerState = spawn.result;
    if (state->playerState == RemotePlayerState::NOTSPAWNED) {
        fetch("getSpawnArea", Utils::encodeSingle(friendSpawnCode.value_or("")));
        state->playerState = RemotePlayerState::SELECTINGSPAWNPOINT;
    }

    // 5. A respawn on the server: this world's files are stale.
    if (spawn.respawnCounter > worldSettingInt("respawnCounter"))
        return Outcome{Outcome::Kind::RESPAWN_COUNTER_RAISED, nullptr, spawn.respawnCounter};

    // 6. The rules: from memory, from the cached document, or downloaded.
    state->config_hash = orThrow(worldstate::readConfigHash(fetchJson("getConfigFileHash"), &error), error);
    if (!cache.haveRules(state->config_hash)) {
        std::string text = fetch("getConfigFile").text.value_or("");
        const json document = json::parse(text);
        if (!document.is_object())
            throw std::runtime_error("getConfigFile: the document is not a JSON object");
        if (!ConfigManager::initWorldConfig(document, state->config_hash, &error))
            throw std::runtime_error("getConfigFile: " + error);
        cache.keepConfigDocument(std::move(text));
    }
    showProgress(PROGRESS_RULES);

    // 7. Players.
    {
        const auto players =
            Player::playerJsonSerializerSettings.readList(fetchJson("getAllPlayers"), jsonread::Path{});
        state->players.reserve(players.size());
        for (const auto& p : players)
            if (!state->players.insert(p->playerId, p))
                throw std::runtime_error("getAllPlayers: the player id " + std::to_string(p->playerId) +
                                         " twice");
    }

    // 8. Alliances.
    {
        const auto clans = Clan::readList(fetchJson("getAllClans"), jsonread::Path{});
        state->clans.reserve(clans.size());
        for (const auto& c : clans)
            if (!state->clans.insert(c->tag, c))
                throw std::runtime_error("getAllClans: the alliance tag \"" + c->tag + "\" twice");
    }

    // 9. My settings in this world, read now so that a malformed text cannot fail the entry into the
    // world: it is reported and the defaults are used, as for a damaged settings file.
    {
        const WebanswerSmall answer = fetch("getSettings");
        const std::string_view text = answer.text ? std::string_view(*answer.text) : std::string_view();
        if (worldstate::readRemoteSettingsText(text, &error)) {
            state->worldRemoteSettings = std::string(text);
        } else {
            MyTaskManager::reportException(std::runtime_error(
                platform::CrashReporter::scrub(error, MAX_REPORTED_BODY_BYTES) + "; the defaults are used"));
        }
    }

    // 10. The rounds I know, with their tick counts.
    state->ticksperRound =
        orThrow(worldstate::readTicksPerRound(fetchJson("getPlayerSpecificInformation"), &error), error);
    showProgress(PROGRESS_RECORDS);

    // 11. The tiles known so far: carried over from the last load, else cached, else none.
    TileStore fromDisk;
    TileStore* store = carried;
    if (!store) {
        fromDisk = cache.readTileStore();
        store = &fromDisk;
    }

    // 12. What was seen since.
    if (store->cumulatedTillRound < state->current_GLOBAL_Round) {
        showProgress(PROGRESS_TILES);
        const TileStore::Partial delta = fetchTileDelta(int64_t{store->cumulatedTillRound} + 1);
        store->cumulatedTillRound = state->current_GLOBAL_Round;
        showProgress(PROGRESS_DONE);
        mergeTileDelta(*store, delta, state->ticksperRound);
    }

    // 13. Done.
    state->tileStore = std::move(*store);
    return Outcome{Outcome::Kind::LOADED, std::move(state), 0};
}

void WorldStateFetch::ping(State& state) const {
    std::string error;
    for (;;) {
        const WebanswerSmall answer = server.request("open/ping", std::nullopt, false);
        if (answer.responseCode == 200) {
            const auto ping = orThrow(worldstate::readPing(answer.parse(), &error), error);
            state.serverState = ping.serverStatus;
            // The device clock here: no in-game scene corrects it yet.
            if (state.serverState != GameServerStatus::ROUND_CALCULATION &&
                ping.nextroundat - Utils::Now() > MIN_TIME_BEFORE_NEXT_ROUND_MS) {
                showLoadingState(LoadingState::LOADING_INTO_GAME);
                showProgress(PROGRESS_PINGED);
                return;
            }
            showLoadingState(LoadingState::WAITING_FOR_ROUND_CALC);
        }
        // A failed ping is no failure: ask again.
        if (progress.wait)
            progress.wait(PING_INTERVAL_MS);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(PING_INTERVAL_MS));
    }
}

TileStore::Partial WorldStateFetch::fetchTileDelta(int64_t firstRound) const {
    const std::string route = "v1/getMiniMapTiles";
    auto answer = server.requestTiles(route, Utils::encodeSingle(firstRound));
    answer.setAcceptableResponseCodes(std::vector<int32_t>{WebanswerSmall::INROUNDCALC});
    answer.assert_();
    if (answer.responseCode == WebanswerSmall::INROUNDCALC) throw RoundBeingComputed{};
    if (!answer.content) throw std::runtime_error(route + ": no tiles in the answer");
    return std::move(*answer.content);
}

WebanswerSmall WorldStateFetch::fetch(const std::string& route,
                                      const std::optional<std::string>& body) const {
    WebanswerSmall answer = server.request(route, body, true);
    answer.setAcceptableResponseCodes(std::vector<int32_t>{WebanswerSmall::INROUNDCALC});
    if (!answer.asExpected()) {
        // The same failure, with no more of the body than any report may carry.
        const WebanswerSmall cut(
            answer.route, platform::CrashReporter::scrub(answer.text.value_or(""), MAX_REPORTED_BODY_BYTES),
            answer.responseCode);
        cut.assert_();
    }
    if (answer.responseCode == WebanswerSmall::INROUNDCALC) throw RoundBeingComputed{};
    return answer;
}

json WorldStateFetch::fetchJson(const std::string& route, const std::optional<std::string>& body) const {
    return fetch(route, body).parse();
}

void WorldStateFetch::showLoadingState(LoadingState state) const {
    if (progress.loadingState) progress.loadingState(state);
}

void WorldStateFetch::showProgress(float target) const {
    if (progress.progress) progress.progress(target);
}
