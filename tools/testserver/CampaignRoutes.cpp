/*
 * Serves a small campaign over HTTP from fixture files, with one running simulation per player.
 * Starting a level loads its file, gives the placeholder entities to the caller and builds a
 * CampaignSim from that same answer; the two round routes then feed posted bodies to it. Each
 * successful round reply passes through finishRound, which adds loot to a win and credits the
 * account. All handlers share one State, whose mutex guards what changes while the server runs, so
 * a level must be started before its rounds can be played.
 */
#include "testserver/CampaignRoutes.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <mutex>
#include <numeric>
#include <sstream>
#include <stdexcept>

#include "testserver/CampaignSim.h"
#include "testserver/AccountRoutes.h"
#include "testserver/WorldStateRoutes.h"

namespace testserver {

using json = nlohmann::json;

namespace {

constexpr const char* TEXT = "text/plain; charset=utf-8";

// Throws when the file cannot be opened or is not valid JSON, so a broken fixture shows up as an
// exception and not as an empty level.
json readFixture(const std::string& name) {
    const std::string path = std::string(TESTSERVER_DATA_DIR) + "/worldconfig/campaign/" + name;
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("test server: cannot read the campaign fixture " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return json::parse(text.str());
}

Reply ok(const json& body) { return Reply{200, body.dump()}; }

// Rewrites owners in place and goes down into each entity's "a" list, so entities nested in
// another one change owner too. Owners other than the placeholder stay as they are.
void ownEntities(json& entities, int64_t playerId) {
    for (json& e : entities) {
        if (!e.is_object()) continue;
        if (e.contains("o") && e["o"] == CampaignRoutes::PLAYER_PLACEHOLDER) e["o"] = playerId;
        if (e.contains("a") && e["a"].is_array()) ownEntities(e["a"], playerId);
    }
}

}  // namespace

// Held by shared_ptr and captured by each handler, so it lives on in the server even when the
// CampaignRoutes object that installed it is gone.
struct CampaignRoutes::State {
    // The simulate member is copied from settings, not from s, which has been moved from by then;
    // this relies on settings being declared before simulate.
    explicit State(Settings s) : settings(std::move(s)), simulate(settings.simulateRound) {}
    std::optional<int64_t> caller(const RecordedRequest& r) const {
        const auto token = r.bearerToken();
        if (!token || !settings.verifyToken) return std::nullopt;
        return settings.verifyToken(*token);
    }
    const Settings settings;
    // Built once with the state and const afterwards, so handlers read it without the mutex.
    const json document = campaignDocument();
    std::mutex mutex;
    // The campaign document's rules for every level's fights, read with the first level started (most
    // servers never start one); never the published tables. Under mutex.
    std::shared_ptr<const ConfigManager::Tables> rules;
    std::map<int64_t, int32_t> startedLevel;                 // by player
    std::map<int64_t, std::unique_ptr<CampaignSim>> levels;  // by player: the level last started

    // The caller's simulation of the level in its start answer; none, the reason in *error, when the
    // rules or the level's files do not read. Under mutex.
    std::unique_ptr<CampaignSim> startLevel(int32_t levelId, const json& startAnswer, int64_t playerId,
                                            std::string* error);
    // A round route on the caller's level, as its simulation answers it.
    Reply playLevelRound(const RoundRequest& request);

    static constexpr int32_t RULES_HASH = 0;  // the tables are published nowhere, so no hash is checked
    std::function<Reply(const RoundRequest&)> simulate;  // under the mutex
    AccountRoutes* accounts = nullptr;                   // credited with won rounds when set

    std::vector<int32_t> starsOf(int64_t player) const {
        return settings.stars ? settings.stars(player) : std::vector<int32_t>{};
    }
    // The simulation's reply, a WON round completed and credited.
    Reply finishRound(const RoundRequest& request, Reply reply) const {
        // Refusals and errors pass through untouched; their bodies are plain text and not round
        // records.
        if (reply.status != 200) return reply;
        json answer = json::parse(reply.body, nullptr, false);
        const json& levels = document["campaignLevels"];
        if (!answer.is_object() || answer.value("fightStatus", 0) != 1 || request.levelId < 0 ||
            static_cast<size_t>(request.levelId) >= levels.size())
            return reply;
        std::vector<int32_t> stars = starsOf(request.playerId);
        const auto level = static_cast<size_t>(request.levelId);
        // The stars list may be shorter than the level list for a player who has not come that
        // far; a missing entry counts as 0.
        const int32_t earlier = level < stars.size() ? stars[level] : 0;
        const size_t flagTypes = document.contains("flags") ? document["flags"].size() : 0;
        const int32_t gems = applyWonRound(answer, levels[level], earlier, flagTypes);
        if (accounts) {
            // Grown before the write below, so that the index of the level is inside the list.
            if (stars.size() < levels.size()) stars.resize(levels.size(), 0);
            // A replay never lowers the record: with 2 earlier stars and 1 earned now, 2 is
            // stored, and applyWonRound has found no new loot.
            stars[level] = std::max(earlier, std::clamp(answer.value("earnedStars", 0), 0, 3));
            const json record = accounts->record(request.playerId).value_or(json::object());
            // The whole stars list is written back, and the gems are added to the diamonds read
            // just before.
            accounts->patchRecord(request.playerId, {{"campaignProgress", stars},
                                                     {"diamonds", record.value("diamonds", 0) + gems}});
        }
        // Serialised again because applyWonRound changed the parsed answer, not the reply text.
        reply.body = answer.dump();
        return reply;
    }
};

std::unique_ptr<CampaignSim> CampaignRoutes::State::startLevel(int32_t levelId, const json& startAnswer,
                                                               int64_t playerId, std::string* error) {
    // Read once and shared by later simulations. A failed read leaves rules null, so the next
    // start tries again and reports its own error.
    if (!rules) rules = ConfigManager::readWorldConfig(document, RULES_HASH, error);
    if (!rules) return nullptr;
    const ConfigManager::CampaignLevel* config = nullptr;
    if (rules->campaignLevels)
        for (const auto& l : *rules->campaignLevels)
            if (l.id == levelId) config = &l;
    if (!config) {
        *error = "the campaign document has no level " + std::to_string(levelId);
        return nullptr;
    }
    const json* entities = nullptr;
    try {
        // The first entity tick of the start round serves as the simulation's opening position.
        // at() throws when a step of the path is missing, which the catch turns into an error
        // text.
        entities = &startAnswer.at("Item2").at("activity").at("entityticks").at(0);
    } catch (const json::exception& e) {
        *error = std::string("the level's start round has no first tick: ") + e.what();
        return nullptr;
    }
    std::optional<CampaignSim::Level> level =
        CampaignSim::readLevel(startAnswer["Item1"], *entities, *config, error);
    if (!level) return nullptr;
    try {
        // The constructor looks up hit points in the rules and may throw for an entity they do not
        // hold; the caller then gets the reason in *error.
        return std::make_unique<CampaignSim>(rules, std::move(*level), playerId);
    } catch (const std::exception& e) {
        *error = e.what();
        return nullptr;
    }
}

Reply CampaignRoutes::State::playLevelRound(const RoundRequest& request) {
    // Held for the whole round, so two requests cannot play on the same simulation at once. A
    // caller that already holds the mutex would deadlock here.
    std::lock_guard lock(mutex);
    const auto it = levels.find(request.playerId);
    if (it == levels.end() || !it->second) return Reply{429, "no level started", TEXT};
    const std::string body = request.body.dump();
    // The simulation gets the body as text again and does its own checking of the entries.
    const CampaignSim::Answer a =
        request.route == "v1/spawnCampaignUnits" ? it->second->spawnUnits(body) : it->second->playRound(body);
    return a.status == 200 ? Reply{200, a.body} : Reply{a.status, a.body, TEXT};
}

CampaignRoutes::CampaignRoutes(Settings settings) : state(std::make_shared<State>(std::move(settings))) {}

CampaignRoutes::CampaignRoutes(AccountRoutes& accounts, Settings settings) {
    // The routes keep this pointer in the callbacks and in the state, so the accounts object must
    // outlive the state and with it the installed handlers.
    AccountRoutes* held = &accounts;
    // Only callbacks the settings leave empty are filled in, and this must happen before the
    // settings are moved into the state, where they are const.
    if (!settings.verifyToken)
        settings.verifyToken = [held](std::string_view token) { return held->verifyToken(token); };
    if (!settings.stars)
        settings.stars = [held](int64_t player) {
            std::vector<int32_t> stars;
            const auto record = held->record(player);
            if (!record || !record->contains("campaignProgress")) return stars;
            // An entry that is not an integer becomes 0 and is not skipped, because the position
            // in the list is the level id.
            for (const auto& v : (*record)["campaignProgress"])
                stars.push_back(v.is_number_integer() ? v.get<int32_t>() : 0);
            return stars;
        };
    state = std::make_shared<State>(std::move(settings));
    state->accounts = held;
}

void CampaignRoutes::setSimulateRound(std::function<Reply(const RoundRequest&)> simulateRound) {
    // Safe while the server runs, as the handlers copy the function under the same mutex; a
    // request that has already copied it finishes with the old one.
    std::lock_guard lock(state->mutex);
    state->simulate = std::move(simulateRound);
}

int32_t CampaignRoutes::applyWonRound(json& answer, const json& level, int32_t earlierStars,
                                      size_t flagTypes) {
    // The status 1 is the won state here; finishRound tests for the same value.
    if (!answer.is_object() || answer.value("fightStatus", 0) != 1) return 0;
    const int32_t earned = std::clamp(answer.value("earnedStars", 0), 0, 3);
    const json perStar = level.is_object() ? level.value("lootPerStar", json::array()) : json::array();
    json loot = json::array(), opened = json::array();
    int32_t gems = 0, drawn = 0;
    // Star n has its loot at index n - 1: with 1 earlier star and 3 earned, entries 1 and 2 are
    // paid. The loop also stops at the end of the level's list.
    for (int32_t star = std::max(earlierStars, 0);
         star < earned && static_cast<size_t>(star) < perStar.size(); ++star) {
        const json& entry = perStar[static_cast<size_t>(star)];
        loot.push_back(entry);
        gems += entry.value("gems", 0);
        const json chest = entry.value("flagChest", json());
        // An entry without a chest still gives its gems, which were added above.
        if (!chest.is_object()) continue;
        const int32_t count = chest.value("Item1", 0), tier = chest.value("Item2", 0);
        for (int32_t c = 0; c < count; ++c) {
            // The draw counter runs on across chests: with 5 flag types, two chests hold types 0,
            // 1, 2 and then 3, 4, 0. Without flag types the chests open empty.
            json flags = json::array();
            // The flags are drawn in turn over the flag types, all of the chest's tier.
            for (int32_t f = 0; f < FLAGS_PER_CHEST && flagTypes > 0; ++f, ++drawn)
                flags.push_back({{"Item1", static_cast<int32_t>(static_cast<size_t>(drawn) % flagTypes)},
                                 {"Item2", tier}});
            opened.push_back({{"Item1", tier}, {"Item2", flags}});
        }
    }
    // With nothing new the fields become null, not empty lists.
    answer["earnedLoot"] = loot.empty() ? json() : loot;
    answer["openedFlagPacks"] = opened.empty() ? json() : opened;
    return gems;
}

json CampaignRoutes::campaignDocument() {
    json doc = json::parse(WorldStateRoutes::fixtureConfigDocument());
    // Replaces whatever levels the world fixture's document may hold.
    doc["campaignLevels"] = readFixture("campaignlevels.json").at("campaignLevels");
    return doc;
}

std::optional<json> CampaignRoutes::levelFile(int32_t levelId) {
    // The range check comes first because readFixture throws for a file that is not there.
    if (levelId < 0 || levelId >= LEVEL_COUNT) return std::nullopt;
    return readFixture("level" + std::to_string(levelId) + ".json");
}

bool CampaignRoutes::isUnlocked(const json& levels, const std::vector<int32_t>& stars, int32_t levelId) {
    if (!levels.is_array() || levelId < 0 || static_cast<size_t>(levelId) >= levels.size()) return false;
    if (levelId == 0) return true;
    const auto starsOf = [&stars](int32_t id) {
        return id >= 0 && static_cast<size_t>(id) < stars.size() ? stars[static_cast<size_t>(id)] : 0;
    };
    const int32_t total = std::accumulate(stars.begin(), stars.end(), 0);
    const int32_t needed = levels[static_cast<size_t>(levelId)].value("minTotalStars", 0);
    // For example, level 2 with minTotalStars 4 stays locked at stars 3 and 0, since level 1 has
    // none, and opens at 3 and 1.
    return starsOf(levelId - 1) >= 1 && total >= needed;
}

void CampaignRoutes::install(TestServer& server) const {
    auto s = state;
    const auto unauthorized = [] { return Reply{401, "no valid bearer token", TEXT}; };

    server.handle("getConfigFile", [s, unauthorized](const RecordedRequest& r) {
        if (!s->caller(r)) return unauthorized();
        return ok(s->document);
    });

    server.handle("v1/startCampaignLevel", [s, unauthorized](const RecordedRequest& r) {
        const auto caller = s->caller(r);
        if (!caller) return unauthorized();
        const json body = json::parse(r.body, nullptr, false);
        if (r.method != "POST" || !body.is_object() || !body.contains("Item1") ||
            !body["Item1"].is_number_integer())
            return Reply{400, "expected {\"Item1\": level id}", TEXT};
        // Read as 64 bits and compared with the range before it is narrowed, so a huge id cannot
        // wrap round to a valid level.
        const auto id = body["Item1"].get<int64_t>();
        const std::vector<int32_t> stars = s->starsOf(*caller);
        if (id < 0 || id >= LEVEL_COUNT || !isUnlocked(s->document["campaignLevels"], stars, static_cast<int32_t>(id)))
            return Reply{429, "unknown or locked level", TEXT};
        std::optional<json> level = levelFile(static_cast<int32_t>(id));
        if (!level) return Reply{429, "unknown level", TEXT};
        // Done before the simulation is built, so it and the client see the same owners in the
        // start round.
        for (json& tick : (*level)["Item2"]["activity"]["entityticks"]) ownEntities(tick, *caller);
        {
            std::lock_guard lock(s->mutex);
            std::string error;
            std::unique_ptr<CampaignSim> sim =
                s->startLevel(static_cast<int32_t>(id), *level, *caller, &error);
            // The maps are written only after the simulation was built, so a failed start leaves
            // the player's earlier level playable.
            if (!sim) return Reply{500, "the level does not read: " + error, TEXT};
            s->startedLevel[*caller] = static_cast<int32_t>(id);
            s->levels[*caller] = std::move(sim);
        }
        return ok(*level);
    });

    // Both routes take a list and share one handler; the route name in the request tells placement
    // and orders apart later on.
    for (const char* route : {"v1/spawnCampaignUnits", "roundCampaignLevel"}) {
        server.handle(route, [s, unauthorized, route](const RecordedRequest& r) {
            const auto caller = s->caller(r);
            if (!caller) return unauthorized();
            json body = json::parse(r.body, nullptr, false);
            if (r.method != "POST" || !body.is_array()) return Reply{400, "expected a JSON list", TEXT};
            RoundRequest request{*caller, -1, route, std::move(body)};
            std::function<Reply(const RoundRequest&)> simulate;
            {
                std::lock_guard lock(s->mutex);
                if (auto it = s->startedLevel.find(*caller); it != s->startedLevel.end())
                    request.levelId = it->second;
                // Copied out so that the call below runs without the mutex: playLevelRound locks
                // it itself, and a scripted simulation may take its time.
                simulate = s->simulate;
            }
            // A simulation given for the run (tests script rounds so) takes the place of the level's own.
            Reply reply = simulate ? simulate(request) : s->playLevelRound(request);
            // Scripted and simulated rounds both end here, so loot and credit work the same for
            // either.
            return s->finishRound(request, std::move(reply));
        });
    }
}

}  // namespace testserver
