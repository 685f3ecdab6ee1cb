/*
 * Tests the player and alliance records and the lookups over them, without a server. One part
 * feeds JSON text to the player reader and checks the resulting record or the error. The rest
 * fills the fixture's loaded world with players, alliances and cities and then asks PlayerManager
 * or the records themselves, which find that world through the static GameStateLoader::currState.
 * Ranks, allies and points are therefore worked out from whatever a test has put there, and
 * changing or resetting that state halfway through changes later answers.
 */
#include <gtest/gtest.h>
#include <typeinfo>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "WorldModelFixture.h"
#include "core/ui/SmartText.h"
#include "engine/ui/RichText.h"
#include "interaction/SharedCanvasController.h"
#include "world/model/LoadedWorld.h"
#include "world/model/PlayerManager.h"

namespace {
// The dynamic type of an object reached through a call, outside typeid's operand.
template <class T>
const std::type_info& dynamicType(const T& object) {
    return typeid(object);
}
}  // namespace

namespace {

// Returns the base type whichever record was read; a test that needs the own player's fields casts
// the result to LocalMe.
std::shared_ptr<Player> readPlayer(const std::string& text) {
    return Player::playerJsonSerializerSettings.read(nlohmann::json::parse(text), jsonread::Path{});
}

// Expects the read to fail and returns the message. If the read succeeds, the EXPECT reports the
// text, and the message normally stays empty, so callers also check that it is not.
std::string readError(const std::string& text) {
    std::string error;
    EXPECT_EQ(Player::playerJsonSerializerSettings.tryRead(nlohmann::json::parse(text), &error), nullptr)
        << text;
    return error;
}

std::vector<std::string> names(const std::vector<std::shared_ptr<Player>>& players) {
    std::vector<std::string> out;
    for (const auto& p : players) out.push_back(p->username);
    return out;
}

}  // namespace

using PlayerRecords = WorldModelTest;
using PlayerManagerLookups = WorldModelTest;
using ClanUpdates = WorldModelTest;

TEST_F(PlayerRecords, TheOwnRecordIsTaggedYou) {
    const auto mine = readPlayer(R"({
        "$type": "YOU", "playerId": 7, "username": "me", "civ": 2, "clan": "AB", "pointsFromLastRound": 50,
        "equippedItems": [{"Item1": 3, "Item2": 1}],
        "units": [{"Item1": 100, "Item2": "4-5", "Item3": {"commandType": 2, "moveTo": ["4-6", "4-7"]}, "Item4": 3},
                  {"Item1": 101, "Item2": "6-5", "Item3": null, "Item4": 0}],
        "chestmatrix": [[[1, 0], [2, 1]], [[0, 3], [0, 0]]],
        "tuppi": [{"id": 1, "xp": 20, "level": 2, "finishAt": 1700000000000, "destination": "9-9", "chestLoot": [0, 1]},
                  {"id": 2, "destination": "1-1", "chestLoot": null}],
        "items": [[0, 2], [1]], "scienceLevel": [0, -1, 2], "capitalPosition": "4-5",
        "lootedPirateBases": [{"Item1": 3, "Item2": 18}],
        "runningResearch": [{"Item1": 4, "Item2": 1700000000000, "Item3": 1}],
        "pass": {"Item1": 1, "Item2": 2, "Item3": 300, "Item4": 4, "Item5": 90},
        "flags": [[{"Item1": 0, "Item2": 2}]],
        "statistic": {"totalUnitsBuilt": 9, "maxReachedBuildingLevel": [1, 2]}
    })");
    auto* me = dynamic_cast<LocalMe*>(mine.get());
    ASSERT_NE(me, nullptr);
    EXPECT_EQ(me->playerId, 7);
    EXPECT_EQ(me->clan, "AB");
    EXPECT_EQ(me->equippedItems, (Player::EquippedItems{{3, 1}}));
    // The chest counts are sums over all rows of all matrices, one per column: 1+2+0+0 = 3 and
    // 0+1+3+0 = 4.
    EXPECT_EQ(me->chests, (std::vector<int32_t>{3, 4}));
    ASSERT_TRUE(me->units);
    ASSERT_EQ(me->units->size(), 2u);
    const auto& walker = me->units->at(100);
    EXPECT_EQ(walker.p, (Int2D{4, 5}));
    EXPECT_EQ(walker.t, PlayerEntityType::SPEARMAN);
    ASSERT_TRUE(walker.command);
    EXPECT_EQ(walker.command->commandType, UnitCommand::CommandType::MOVE);
    EXPECT_EQ(walker.command->moveTo->back(), (Int2D{4, 7}));
    // Item3 is null for unit 101, which means a unit without a command, not an error.
    EXPECT_FALSE(me->units->at(101).command);
    ASSERT_EQ(me->tuppi.size(), 2u);
    EXPECT_EQ(me->tuppi[0].destination, (Int2D{9, 9}));
    EXPECT_EQ(me->tuppi[0].chestLoot, (std::vector<int32_t>{0, 1}));
    // A null chestLoot stays unset, so it can be told apart from a list of loot.
    EXPECT_FALSE(me->tuppi[1].chestLoot);
    EXPECT_EQ(me->items[0][1], 2);
    EXPECT_EQ(me->scienceLevel, (std::vector<int32_t>{0, -1, 2}));
    EXPECT_EQ(me->lootedPirateBases.at(0).second, PlayerEntityType::PIRATEBASELAND);
    EXPECT_EQ(std::get<1>(me->runningResearch.at(0)), 1700000000000);
    EXPECT_EQ(std::get<2>(me->pass), 300);
    EXPECT_EQ(me->flags.at(0).at(0).second, 2);
    EXPECT_EQ(me->statistic.totalUnitsBuilt, 9);
    // The record holds no cities, which gives an empty map instead of a failure.
    EXPECT_TRUE(me->realtimeCities.empty());

    // Without a tag: a plain player, without units when the record has none.
    const auto other =
        readPlayer(R"({"playerId": 8, "username": "bob", "clan": null, "chestmatrix": [[[1]]]})");
    // The chest matrix in this record doesn't make it an own record; the type depends on the tag
    // alone.
    EXPECT_EQ(dynamicType(*other), typeid(Player));
    EXPECT_FALSE(other->units);
    EXPECT_FALSE(other->clan);
    EXPECT_EQ(dynamicType(*readPlayer(R"({"$type": "Player", "playerId": 9})")), typeid(Player));
    // Writing mirrors reading: a LocalMe gets the tag YOU and a plain player gets no tag.
    EXPECT_EQ(PlayerSerializationNameBinder::BindToName(*mine), "YOU");
    EXPECT_FALSE(PlayerSerializationNameBinder::BindToName(*other));
}

// My record and the explorer answers read an explorer alike: without an id it is refused by both.
TEST_F(PlayerRecords, AnExplorerNeedsItsIdInMyRecordAsInTheExplorerAnswer) {
    // The error text must contain "id", so that a failure for another reason doesn't pass
    // unnoticed.
    EXPECT_NE(readError(R"({"$type": "YOU", "playerId": 7, "tuppi": [{"destination": "1-1"}]})").find("id"),
              std::string::npos);
    const auto mine =
        readPlayer(R"({"$type": "YOU", "playerId": 7, "tuppi": [{"id": 4, "destination": "1-1"}]})");
    ASSERT_EQ(dynamic_cast<LocalMe&>(*mine).tuppi.size(), 1u);
    EXPECT_EQ(dynamic_cast<LocalMe&>(*mine).tuppi[0].id, 4);
}

TEST_F(PlayerRecords, ChestMatrixShape) {
    struct Case {
        const char* matrix;
        std::optional<std::vector<int32_t>> chests;
    };
    // The last index of the matrix is the chest type, and everything before it is summed. The
    // number of rows in the first matrix limits how many are read from the others, so in the third
    // case the row of nines is left out and the result is 4 and 4, not 13 and 13. A null matrix
    // leaves chests unset, which is different from a count of zero.
    const Case cases[] = {
        {"[[[1,0],[2,1]],[[0,3],[0,0]]]", std::vector<int32_t>{3, 4}},
        {"[[[5,1,2]]]", std::vector<int32_t>{5, 1, 2}},
        {"[[[1,1],[1,1]],[[1,1],[1,1],[9,9]]]", std::vector<int32_t>{4, 4}},  // rows beyond the first's count
        {"null", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.matrix);
        auto me = std::dynamic_pointer_cast<LocalMe>(
            readPlayer(std::string(R"({"$type":"YOU","chestmatrix":)") + c.matrix + "}"));
        ASSERT_NE(me, nullptr);
        EXPECT_EQ(me->chests, c.chests);
    }
    // These shapes can't be summed: a later matrix with too few rows, a row shorter than the
    // first, again in a later matrix, and a number where a matrix belongs. The last one has a
    // proper shape, but 2147483647 + 1 doesn't fit an int32_t and must be refused instead of
    // wrapping around.
    for (const char* ragged :
         {"[[[1,0],[2,1]],[[0,3]]]", "[[[1,0],[2]]]", "[[[1,0]],[[1]]]", "[1]", "[[[2147483647]],[[1]]]"}) {
        SCOPED_TRACE(ragged);
        EXPECT_FALSE(readError(std::string(R"({"$type":"YOU","chestmatrix":)") + ragged + "}").empty());
    }
}

TEST_F(PlayerRecords, MalformedRecordsFail) {
    // One bad entry fails the whole record; nothing is skipped or half read. The cases with cities
    // and tuppi carry the YOU tag because those lists belong to the own record.
    const char* cases[] = {
        R"({"units": [{"Item1": 1, "Item2": "1-1"}, {"Item1": 1, "Item2": "2-2"}]})",  // a unit id twice
        R"({"units": [{"Item2": "1-1"}]})",                                            // no id
        R"({"units": [{"Item1": 1, "Item2": "-1-1"}]})",
        R"({"units": [{"Item1": 1, "Item2": "1-1", "Item4": 40}]})",
        R"({"units": [{"Item1": 1, "Item2": "1-1", "Item3": {"commandType": 9}}]})",
        R"({"playerId": "seven"})",
        R"({"$type": "YOU", "cities": [{"i": 1}, {"i": 1}]})",
        R"({"$type": "YOU", "tuppi": [{"destination": "x"}]})",
        R"({"$type": 1})",
        R"(["not", "a", "record"])",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(readError(text).empty());
    }
}

TEST_F(PlayerRecords, SortByPointsThenOrdinalName) {
    auto a = addPlayer(1, 100, "anna");
    auto b = addPlayer(2, 100, "bob");
    auto c = addPlayer(3, 100, "Anna");
    auto d = addPlayer(4, 101, "zed");
    std::vector<std::shared_ptr<Player>> all = {a, b, c, d};
    // More points come first, so zed leads with 101. Among equal points the names are compared by
    // character code, which puts the capital in Anna before anna.
    std::sort(all.begin(), all.end(), [](const auto& x, const auto& y) { return x->CompareTo(*y) < 0; });
    EXPECT_EQ(names(all), (std::vector<std::string>{"zed", "Anna", "anna", "bob"}));
    EXPECT_EQ(a->CompareTo(*b), -1);
    // The name comparison gives +1, as zed comes after anna, and the higher points give -10,
    // together -9. The weight of ten lets points outvote the name, so callers should rely on the
    // sign alone.
    EXPECT_EQ(d->CompareTo(*a), -9);  // one name step minus ten point steps
    EXPECT_EQ(a->CompareTo(*a), 0);

    me->pointsFromLastRound = -1;  // not alive: no place
    // The negative id keeps this record out of the ranking. Its 500 points would otherwise push
    // zed from place 0 to place 1.
    addPlayer(-1, 500, "pirates");
    EXPECT_EQ(d->getRankPlace_EXPENSIVE(), 0);
    // Places count from 0: zed, Anna, anna, then bob at 3. A player who isn't ranked gets -1.
    EXPECT_EQ(b->getRankPlace_EXPENSIVE(), 3);
    EXPECT_EQ(me->getRankPlace_EXPENSIVE(), -1);
    // This list is not sorted by rank; here it follows the ids 1 to 4.
    EXPECT_EQ(names(PlayerManager::getAllAliveHumanPlayers()),
              (std::vector<std::string>{"anna", "bob", "Anna", "zed"}));
}

TEST_F(PlayerManagerLookups, UnknownPlayersAndAlliances) {
    // An unknown id never gives null: the caller gets a placeholder record that carries the id
    // asked for, so it can be read without a check.
    const auto unknown = PlayerManager::tryGetPlayer(12345);
    EXPECT_EQ(unknown->playerId, 12345);
    EXPECT_EQ(unknown->username, "UnknownPlayer");
    EXPECT_EQ(unknown->pointsFromLastRound, 0);
    EXPECT_EQ(unknown->civ, 0);
    EXPECT_FALSE(unknown->units);
    EXPECT_FALSE(unknown->clan);
    EXPECT_TRUE(unknown->equippedItems.empty());
    EXPECT_EQ(PlayerManager::tryGetClan(std::nullopt), nullptr);
    EXPECT_EQ(PlayerManager::tryGetClan("nope"), nullptr);
    EXPECT_EQ(PlayerManager::getMyClan(), nullptr);
    EXPECT_EQ(&PlayerManager::getMyself(), me.get());

    // My record missing, or not tagged "YOU".
    state().players.remove(MY_ID);
    EXPECT_THROW(PlayerManager::getMyself(), std::runtime_error);
    // The id matches, but the record is a plain Player, and getMyself needs a LocalMe.
    addPlayer(MY_ID, 0, "plain");
    EXPECT_THROW(PlayerManager::getMyself(), std::runtime_error);
    GameStateLoader::currState.reset();
    EXPECT_THROW(PlayerManager::getMyself(), std::runtime_error);
    // Even with no world loaded, tryGetPlayer still answers with the placeholder, where getMyself
    // throws.
    EXPECT_EQ(PlayerManager::tryGetPlayer(MY_ID)->username, "UnknownPlayer");
}

// Where getMyself throws, findMyself answers null; LoadedWorld is what the loader's currState names.
TEST_F(PlayerManagerLookups, FindMyselfIsNullWhereGetMyselfThrows) {
    EXPECT_EQ(LoadedWorld::state(), GameStateLoader::currState.get());
    EXPECT_EQ(PlayerManager::findMyself(), me.get());
    state().players.remove(MY_ID);
    EXPECT_EQ(PlayerManager::findMyself(), nullptr);
    addPlayer(MY_ID, 0, "plain");
    EXPECT_EQ(PlayerManager::findMyself(), nullptr);
    GameStateLoader::currState.reset();
    EXPECT_EQ(LoadedWorld::state(), nullptr);
    EXPECT_EQ(LoadedWorld::currentRound(), 0);
    EXPECT_EQ(PlayerManager::findMyself(), nullptr);
}

TEST_F(PlayerManagerLookups, DiplomacyAndAllies) {
    addPlayer(8, 0, "leader");
    addPlayer(9, 0, "member");
    addPlayer(10, 0, "loner");
    // Equal ids count as MINE whoever the player is. PlayerManager::ME stands for the own id as
    // the point of view.
    EXPECT_EQ(PlayerManager::getUserStatus(10, 10), DiplomacyStatus::MINE);
    EXPECT_EQ(PlayerManager::getUserStatus(MY_ID, PlayerManager::ME), DiplomacyStatus::MINE);
    EXPECT_EQ(PlayerManager::getUserStatus(10, 9), DiplomacyStatus::ENEMY);
    EXPECT_EQ(names(PlayerManager::getAlliesAndMyself()), (std::vector<std::string>{"me"}));

    auto clan = std::make_shared<Clan>();
    clan->tag = "AB";
    clan->leader = 8;
    clan->players = {9, MY_ID};
    state().clans.insert("AB", clan);
    me->clan = "AB";
    EXPECT_EQ(PlayerManager::getUserStatus(8, PlayerManager::ME), DiplomacyStatus::ALLY);
    EXPECT_EQ(PlayerManager::getUserStatus(9, PlayerManager::ME), DiplomacyStatus::ALLY);
    EXPECT_EQ(PlayerManager::getUserStatus(10, PlayerManager::ME), DiplomacyStatus::ENEMY);
    // Seen from a player whose record names no alliance.
    EXPECT_EQ(PlayerManager::getUserStatus(MY_ID, 9), DiplomacyStatus::ENEMY);
    // The leader comes first although players doesn't contain him, then the members in list order.
    EXPECT_EQ(names(PlayerManager::getAlliesAndMyself()),
              (std::vector<std::string>{"leader", "member", "me"}));
    EXPECT_EQ(PlayerManager::getMyClan(), clan);

    // A tag that names no loaded alliance.
    me->clan = "ZZ";
    EXPECT_EQ(names(PlayerManager::getAlliesAndMyself()), (std::vector<std::string>{"me"}));
}

TEST_F(PlayerManagerLookups, AllianceRankAndMembers) {
    auto add = [&](const char* tag, int32_t points) {
        auto c = std::make_shared<Clan>();
        c->tag = tag;
        c->rank_points = points;
        state().clans.insert(tag, c);
        return c;
    };
    // Added before a with the same points, yet a ranks ahead of it below: ties go by tag, not by
    // the order of adding.
    auto b = add("b", 10);
    auto a = add("a", 10);
    auto top = add("Z", 50);
    EXPECT_EQ(top->getRankPlace_EXPENSIVE(), 0);
    EXPECT_EQ(a->getRankPlace_EXPENSIVE(), 1);
    EXPECT_EQ(b->getRankPlace_EXPENSIVE(), 2);
    Clan gone;
    gone.tag = "gone";
    // An alliance that isn't in the loaded state has no place, hence -1.
    EXPECT_EQ(gone.getRankPlace_EXPENSIVE(), -1);

    a->leader = 8;
    a->players = {MY_ID};
    // Leader 8 has no record here, so the placeholder comes back instead of null.
    EXPECT_EQ(a->getLeader()->username, "UnknownPlayer");
    EXPECT_EQ(a->getMember(0), me);
    // The index runs over players alone. The leader isn't counted, so with one member index 1 is
    // already out of range.
    EXPECT_THROW(a->getMember(1), std::out_of_range);

    const auto read =
        Clan::readList(nlohmann::json::parse(R"([{"tag":"Q","name":"Quick","leader":3,"clanStatus":1,
        "players":[4,5],"invitedPlayers":[6],"rank_points":7,"minPoints":2,"flag":1,"flagBackground":2,"text":"hi"}])"),
                       jsonread::Path{});
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0]->clanStatus, Clan::ClanStatus::INVITE);
    EXPECT_EQ(read[0]->players, (std::vector<int64_t>{4, 5}));
    // Status 1 was read as INVITE just above; 2 is outside the known values and is refused, not
    // stored as a number.
    EXPECT_THROW(Clan::fromJson(nlohmann::json::parse(R"({"tag":"Q","clanStatus":2})"), jsonread::Path{}),
                 jsonread::ReadError);
}

TEST_F(PlayerManagerLookups, MyPointsFromCitiesAndResearch) {
    // No research tree: research adds nothing.
    ConfigManager::editTables([](ConfigManager::Tables& t) { t.researchConfigs.clear(); });
    RealtimeCity a, b;
    a.i = 1;
    a.pt = 30;
    b.i = 2;
    b.pt = 12;
    me->realtimeCities.insert(1, a);
    me->realtimeCities.insert(2, b);
    // A level of 3 could bring points, but with the research table emptied it adds none, which
    // leaves 30 + 12 = 42 from the cities.
    me->scienceLevel = {-1, 3};
    enterInGameScene();
    auto* canvas = SharedCanvasController::build(*engine.createObject("HUD"));
    // The canvas has to be attached before the recalculation, since the new total goes both into
    // the record and onto this label.
    ig->sharedCanvasController = canvas;
    PlayerManager::recalcMyPoints();
    EXPECT_EQ(me->rank_points, 42);
    EXPECT_EQ(canvas->points->label()->text, "42");
}

TEST_F(PlayerManagerLookups, BuildingStatisticsKeepTheHighestLevel) {
    RealtimeCity city;
    city.i = 5;
    city.buildings.resize(3);
    city.buildings[0] = RealtimeCity::Building{BuildingType::FARM, 4, std::nullopt};
    city.buildings[2] = RealtimeCity::Building{BuildingType::STONEMASON, 1, std::nullopt};  // [1] is null
    me->realtimeCities.insert(5, city);
    // The list is indexed by building type and is shorter than needed. The farm's level 4 doesn't
    // lower the 6 already reached, and the stonemason's entry at index 2 makes the list grow to
    // take its 1.
    me->statistic.maxReachedBuildingLevel = {6, 0};
    PlayerManager::updateBuildingStatistics(5);
    PlayerManager::updateBuildingStatistics(99);  // not my city: nothing
    EXPECT_EQ(me->statistic.maxReachedBuildingLevel, (std::vector<int32_t>{6, 0, 1}));
}

TEST_F(ClanUpdates, AnAnswerWithoutTagRemovesMyAllianceAndRaisesBothEvents) {
    auto leader = addPlayer(8, 0, "leader");
    auto member = addPlayer(9, 0, "member");
    auto clan = std::make_shared<Clan>();
    clan->tag = "AB";
    clan->leader = 8;
    clan->players = {9, MY_ID};
    state().clans.insert("AB", clan);
    for (auto* p : {static_cast<Player*>(me.get()), leader.get(), member.get()}) p->clan = "AB";

    std::vector<std::string> clanEvents;
    int myClanEvents = 0;
    auto s1 =
        PlayerManager::clanUpdatedEvent.subscribe([&](const std::string& tag) { clanEvents.push_back(tag); });
    auto s2 = PlayerManager::myClanUpdatedEvent.subscribe([&] { ++myClanEvents; });

    // A null alliance means removal. The tag is cleared on the leader as well as on the listed
    // members and me, so no record keeps pointing to an alliance that is gone.
    PlayerManager::setClan("AB", nullptr);
    EXPECT_EQ(PlayerManager::tryGetClan("AB"), nullptr);
    EXPECT_FALSE(me->clan || leader->clan || member->clan);
    EXPECT_EQ(clanEvents, (std::vector<std::string>{"AB"}));
    EXPECT_EQ(myClanEvents, 1);

    // Somebody else's alliance: only the alliance event.
    auto other = std::make_shared<Clan>();
    other->tag = "CD";
    other->leader = 10;
    PlayerManager::setClan("CD", other);
    EXPECT_EQ(PlayerManager::tryGetClan("CD"), other);
    // Setting an alliance creates no player records: its leader 10 is still unknown.
    EXPECT_EQ(PlayerManager::tryGetPlayer(10)->username, "UnknownPlayer");
    EXPECT_EQ(clanEvents, (std::vector<std::string>{"AB", "CD"}));
    EXPECT_EQ(myClanEvents, 1);

    // Joining: members get the new tag, and the alliance becomes mine.
    auto joined = std::make_shared<Clan>();
    joined->tag = "CD";
    joined->leader = 8;
    joined->players = {MY_ID};
    // Replaces the CD stored above, whose leader was 10. My own tag was empty since AB was
    // removed, so this change raises the second event for my alliance.
    PlayerManager::setClan("CD", joined);
    EXPECT_EQ(me->clan, "CD");
    EXPECT_EQ(leader->clan, "CD");
    EXPECT_EQ(myClanEvents, 2);
    EXPECT_EQ(PlayerManager::getMyClan(), joined);
}
