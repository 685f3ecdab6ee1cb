// The rankings' player list (RankingMenu::redisplay in player mode: the win-condition line over all
// alliances, the sort of every living player, one page of 50 rows built and filled) for a world of
// 5,000 players and 1,000 alliances, on its first and its last page, beside an anchor in the same run
// that only sorts those players as the list does.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "FixtureDocument.h"
#include "account/GlobalMeManager.h"
#include "account/G.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/RectTransform.h"
#include "guidance/IG.h"
#include "menus/social/RankingMenu.h"
#include "world/loading/GameStateLoader.h"
#include "world/model/Clan.h"
#include "world/model/Player.h"
#include "world/model/PlayerManager.h"
#include "world/rules/ConfigManager.h"

namespace {

using nlohmann::json;

constexpr int64_t MY_ID = 7;
constexpr int PLAYERS = 5'000, ALLIANCES = 1'000;

using bench::fixtureDocument;

// Players 0..4,999 (me among them) with scattered points, every fifth without alliance; alliances of
// four members each.
struct Scene {
    Scene() {
        std::string error;
        if (!ConfigManager::initWorldConfig(fixtureDocument(), 1, &error)) throw std::runtime_error(error);
        auto* keep = eng.createObject("KeepAlive_G");
        g = keep->addComponent<G>();
        g->globalMeManager = keep->addComponent<GlobalMeManager>();
        g->globalMeManager->setPlayerId(MY_ID);
        GameStateLoader::currState = std::make_shared<GameStateLoader::State>();
        auto& s = *GameStateLoader::currState;
        for (int i = 0; i < PLAYERS; ++i) {
            json record = {{"playerId", i},
                           {"username", "player" + std::to_string(i)},
                           {"pointsFromLastRound", (i * 7'919) % 6'000},
                           {"civ", i % 3},
                           {"profilepic", i % 16}};
            if (i == MY_ID) record["$type"] = "YOU";
            if (i % 5 != 0) record["clan"] = "T" + std::to_string(i % ALLIANCES);
            auto p = Player::playerJsonSerializerSettings.tryRead(record, &error);
            if (!p) throw std::runtime_error(error);
            s.players.insert_or_assign(i, p);
        }
        for (int a = 0; a < ALLIANCES; ++a) {
            auto c = std::make_shared<Clan>();
            c->tag = "T" + std::to_string(a);
            c->name = "Alliance " + std::to_string(a);
            c->leader = a;
            c->rank_points = (a * 104'729) % 20'000;
            s.clans.insert_or_assign(c->tag, c);
        }
        auto* scene = eng.createObject("InGameScene");
        ig = scene->addComponent<IG>();
        canvas = eng.createObject("Canvas");
        canvas->addComponent<engine::RectTransform>();
        menu = RankingMenu::build(*canvas);
        menu->gameObject().setActive(true);
    }
    ~Scene() { GameStateLoader::currState.reset(); }
    engine::Engine eng;
    G* g = nullptr;
    IG* ig = nullptr;
    engine::GameObject* canvas = nullptr;
    RankingMenu* menu = nullptr;
};

// Page 0 and the last page (99); the rows of the last redisplay go at the frame between iterations.
void BM_RedisplayPlayers(benchmark::State& state) {
    Scene s;
    s.menu->mode = RankingMenu::PLAYERS;
    s.menu->currentPagePlayer = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        s.menu->redisplay();
        state.PauseTiming();
        s.eng.step(0);
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(s.menu->listParent->childCount());
}
BENCHMARK(BM_RedisplayPlayers)->Arg(0)->Arg(PLAYERS / 50 - 1)->Unit(benchmark::kMicrosecond);

// The anchor: the living players taken and sorted as the list takes them.
void BM_SortPlayers(benchmark::State& state) {
    Scene s;
    for (auto _ : state) {
        auto players = RankingMenu::sortedPlayers();
        benchmark::DoNotOptimize(players.data());
    }
}
BENCHMARK(BM_SortPlayers)->Unit(benchmark::kMicrosecond);

}  // namespace
