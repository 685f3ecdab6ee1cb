/*
 * Looks up players and alliances in the loaded world, derives diplomacy and points from them, and
 * replaces single records from server answers. A refetch sends a request whose callback parses the
 * answer and passes it to setPlayer or setClan, which change the shared state first and raise
 * events afterwards. An alliance's member list and the clan tag on each player describe the same
 * membership, so setClan updates both. Plain lookups cope with an unloaded world, while functions
 * built on getMyself throw.
 */
#include "world/model/PlayerManager.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "account/GlobalMeManager.h"
#include "account/G.h"
#include "core/geometry/Utils.h"
#include "core/net/JsonRecordReader.h"
#include "core/net/MyTaskManager.h"
#include "world/actions/InGameControllers.h"
#include "world/model/LoadedWorld.h"
#include "world/rules/ConfigManager.h"

namespace {

LoadedWorld::State* state() {
    return LoadedWorld::state();
}

// The leader is stored apart from the player list, so both places have to be checked.
bool isInClan(const Clan& clan, int64_t id) {
    return clan.leader == id || std::find(clan.players.begin(), clan.players.end(), id) != clan.players.end();
}

// The exception object is handed over, not thrown, so a callback can report a bad answer and
// return with the loaded records unchanged.
void reportAnswer(const std::string& route, const std::string& what) {
    MyTaskManager::reportException(std::runtime_error(route + ": " + what));
}

}  // namespace

int64_t PlayerManager::myPlayerId() {
    if (!G::S || !G::S->globalMeManager) return 0;
    return G::S->globalMeManager->getMyPlayerId();
}

std::shared_ptr<Player> PlayerManager::tryGetPlayer(int64_t id) {
    if (auto* s = state()) {
        // A null pointer stored under the id counts as unknown too. The dummy returned below is
        // not added to the loaded players, so changes made to it do not reach the world.
        if (const auto* record = s->players.tryGet(id); record && *record) return *record;
    }
    return Player::getDummy(id);
}

LocalMe* PlayerManager::findMyself() {
    auto* s = state();
    if (!s) return nullptr;
    const auto* record = s->players.tryGet(myPlayerId());
    // A null record and one that is not a LocalMe both end as null. The pointer is borrowed from
    // the map: do not keep it across a setPlayer for my id, which may destroy the record.
    return record ? dynamic_cast<LocalMe*>(record->get()) : nullptr;
}

LocalMe& PlayerManager::getMyself() {
    auto* s = state();
    if (!s) throw std::runtime_error("getMyself: no world loaded");
    const auto* record = s->players.tryGet(myPlayerId());
    if (!record || !*record)
        throw std::runtime_error("getMyself: my record " + std::to_string(myPlayerId()) + " is missing");
    auto* me = dynamic_cast<LocalMe*>(record->get());
    if (!me) throw std::runtime_error("getMyself: my record was not tagged \"YOU\"");
    return *me;
}

std::shared_ptr<Clan> PlayerManager::getMyClan() {
    return tryGetClan(getMyself().clan);
}

std::shared_ptr<Clan> PlayerManager::tryGetClan(const std::optional<std::string>& tag) {
    auto* s = state();
    if (!s || !tag) return nullptr;
    const auto* clan = s->clans.tryGet(*tag);
    return clan ? *clan : nullptr;
}

std::vector<std::shared_ptr<Clan>> PlayerManager::getAllClans() {
    auto* s = state();
    if (!s) return {};
    return s->clans.values();
}

std::vector<std::shared_ptr<Player>> PlayerManager::getAllAliveHumanPlayers() {
    auto* s = state();
    if (!s) return {};
    return s->players.FindAll([](const std::shared_ptr<Player>& p) {
        return p && p->pointsFromLastRound != -1 && p->playerId != -1;
    });
}

std::vector<std::shared_ptr<Player>> PlayerManager::getAlliesAndMyself() {
    LocalMe& me = getMyself();
    auto clan = tryGetClan(me.clan);
    // The loaded record itself, so that callers see the same object as everywhere else.
    const auto myRecord = tryGetPlayer(me.playerId);
    if (!clan) return {myRecord};
    std::vector<std::shared_ptr<Player>> out;
    out.reserve(clan->players.size() + 1);
    out.push_back(tryGetPlayer(clan->leader));
    for (int64_t id : clan->players) out.push_back(tryGetPlayer(id));
    return out;
}

DiplomacyStatus PlayerManager::getUserStatus(int64_t userId, int64_t perspectiveId) {
    // ME is replaced before the comparison; otherwise my own id would be compared with -10 and
    // never give MINE.
    if (perspectiveId == ME) perspectiveId = myPlayerId();
    if (userId == perspectiveId) return DiplomacyStatus::MINE;
    // Membership is judged by the perspective player's alliance alone; the clan tag on userId's
    // record plays no part.
    auto clan = tryGetClan(tryGetPlayer(perspectiveId)->clan);
    if (!clan) return DiplomacyStatus::ENEMY;
    return isInClan(*clan, userId) ? DiplomacyStatus::ALLY : DiplomacyStatus::ENEMY;
}

void PlayerManager::recalcMyPoints() {
    LocalMe& me = getMyself();
    // The sum runs in 64 bits and is clamped to the int32_t range at the end, so a large total
    // cannot wrap.
    int64_t points = 0;
    for (const auto& [id, city] : me.realtimeCities) points += city.pt;
    for (size_t r = 0; r < me.scienceLevel.size(); ++r) {
        // The bound is inclusive and starts at 0: level 2 adds the points of levels 0, 1 and 2,
        // and level -1 adds nothing.
        for (int32_t k = 0; k <= me.scienceLevel[r]; ++k) {
            points += ConfigManager::getPointsForResearch(static_cast<int32_t>(r), k);
        }
    }
    me.rank_points = static_cast<int32_t>(std::clamp<int64_t>(points, std::numeric_limits<int32_t>::min(),
                                                              std::numeric_limits<int32_t>::max()));
    if (InGameControllers::hooks.updateRankPointDisplay) InGameControllers::hooks.updateRankPointDisplay();
}

void PlayerManager::updateBuildingStatistics(int64_t cityId) {
    LocalMe& me = getMyself();
    const auto* city = me.realtimeCities.tryGet(cityId);
    if (!city) return;
    for (const auto& building : city->buildings) {
        // Entries of the building list can be null and are skipped.
        if (building) me.statistic.updateMaxReachedBuildingLevel(building->buildingType, building->level);
    }
}

void PlayerManager::refetchMyself() {
    reFetchPlayer(myPlayerId());
}

void PlayerManager::reFetchPlayer(int64_t id) {
    if (!InGameControllers::current) return;
    InGameControllers::current->requestWithCallbackOnMe(
        false, "getPlayer",
        [](const WebanswerSmall& answer) {
            if (!answer.asExpected() || !answer.text) return;
            const auto doc = nlohmann::json::parse(*answer.text, nullptr, false);
            // This text stands when parsing fails; otherwise tryRead supplies the reason.
            std::string error = "not JSON";
            auto record =
                doc.is_discarded() ? nullptr : Player::playerJsonSerializerSettings.tryRead(doc, &error);
            if (!record) return reportAnswer("getPlayer", error);
            setPlayer(std::move(record));
        },
        Utils::encodeSingle(id));
}

void PlayerManager::setPlayer(std::shared_ptr<Player> record) {
    auto* s = state();
    if (!s || !record) return;
    // The id is copied before the record is moved, because the pointer is empty afterwards and the
    // event still needs it. Listeners run after the insertion and so find the new record.
    const int64_t id = record->playerId;
    s->players.insert_or_assign(id, std::move(record));
    playerUpdatedEvent.invoke(id);
}

void PlayerManager::reFetchClan(const std::string& tag) {
    if (!InGameControllers::current) return;
    // The tag is captured by value, since the callback can run after the caller's string is gone.
    InGameControllers::current->requestWithCallbackOnMe(
        false, "getClan",
        [tag](const WebanswerSmall& answer) {
            if (!answer.asExpected() || !answer.text) return;
            const auto doc = nlohmann::json::parse(*answer.text, nullptr, false);
            // A body that is not JSON at all is a broken answer, not the news that the alliance is gone.
            if (doc.is_discarded()) return reportAnswer("getClan", "not JSON");
            // Stays null for valid JSON without a "tag", which setClan takes as a removal. An
            // object that has a tag but cannot be read is reported and leaves the alliance alone.
            std::shared_ptr<Clan> record;
            if (doc.is_object() && doc.contains("tag")) {
                try {
                    record = Clan::fromJson(doc, jsonread::Path{});
                } catch (const std::exception& e) {
                    return reportAnswer("getClan", e.what());
                }
            }
            setClan(tag, std::move(record));
        },
        Utils::encodeSingle(tag));
}

void PlayerManager::setClan(const std::string& tag, std::shared_ptr<Clan> record) {
    auto* s = state();
    if (!s) return;
    const int64_t me = myPlayerId();
    const LocalMe* myself = findMyself();
    // Has to be determined before the tags are reset below, which would erase my own. findMyself
    // is used so that a missing own record does not throw here.
    const bool wasMine = myself && myself->clan && *myself->clan == tag;

    std::shared_ptr<Clan> old;
    if (const auto* loaded = s->clans.tryGet(tag)) {
        old = *loaded;
        if (old) {
            // Old tags are cleared before new ones are set: if members 8, 9 become 8, 10, then 8
            // gets its tag back, 9 ends without one and 10 gains it.
            tryGetPlayer(old->leader)->clan.reset();
            for (int64_t id : old->players) tryGetPlayer(id)->clan.reset();
        }
        s->clans.remove(tag);
    }

    bool isMine = false;
    if (record) {
        tryGetPlayer(record->leader)->clan = record->tag;
        for (int64_t id : record->players) tryGetPlayer(id)->clan = record->tag;
        isMine = isInClan(*record, me);
        // Stored under the record's own tag, which may differ from the one asked for; the event
        // below carries the requested tag.
        s->clans.insert_or_assign(record->tag, record);
    }

    clanUpdatedEvent.invoke(tag);
    if (!wasMine && !isMine) return;
    myClanUpdatedEvent.invoke();

    const auto& allies = isMine ? record : old;
    if (!allies) return;
    if (allies->leader != me) reFetchPlayer(allies->leader);
    for (int64_t id : allies->players) {
        if (id != me) reFetchPlayer(id);
    }
}
