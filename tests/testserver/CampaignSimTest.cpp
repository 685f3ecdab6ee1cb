/*
 * Plays small hand-built campaign levels through CampaignSim and checks its answers and the state
 * it is left in. A level is built from tiles, entities and kill targets, handed to a sim with the
 * fixture's rules, and driven by JSON text passed to spawnUnits or playRound. Each answer holds a
 * status and, when accepted, a round record, which is compared with expected numbers and with what
 * entity() reports afterwards. A sim keeps its state from round to round, so table cases build a
 * new one each time. The last test reads a level from JSON and checks that it starts like the
 * level it came from.
 */
#include "testserver/CampaignSim.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "core/net/JsonRecordReader.h"
#include "map/replay/ActivityRound.h"
#include "map/replay/ReportLog.h"
#include "world/model/UnitCommand.h"

namespace {

using json = nlohmann::json;
using testserver::CampaignSim;
using Type = PlayerEntityType;

// Entities are looked up by id alone, whoever owns them, so the ids in one level have to differ.
constexpr int64_t ME = 7;
constexpr int64_t ENEMY = 99;
constexpr int64_t SPEARMAN_ID = 100, ARCHER_ID = 101, OTHER_ID = 102, HORSEMAN_ID = 500, CITY_ID = 600;

// Reads the rules from the test data directory. If the file cannot be opened the text is empty and
// json::parse throws; if the rules are rejected, the expectation prints the reader's error and the
// null pointer is still returned.
std::shared_ptr<const ConfigManager::Tables> fixtureRules() {
    std::ifstream in(std::string(TEST_DATA_DIR) + "/worldconfig/worldconfig.json", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string error;
    auto rules = ConfigManager::readWorldConfig(json::parse(ss.str()), 1, &error);
    EXPECT_TRUE(rules) << error;
    return rules;
}

// An hp of 0 stands for full health, not for a dead entity: the horseman is made without hp and
// the tests count its damage down from 50, and a spearman's from 40.
CampaignSim::Entity unit(int64_t id, int64_t owner, Type type, Int2D hex, int32_t hp = 0) {
    CampaignSim::Entity e;
    e.id = id;
    e.owner = owner;
    e.type = type;
    e.hex = hex;
    e.hp = hp;
    return e;
}

// A 7 x 7 plain of flat land with water at 1-3 and a mountain at 1-5; the enemy's horseman (level 0)
// at 3-2 is the level's target. No placement unless a test adds spawn places.
CampaignSim::Level handBuiltLevel() {
    CampaignSim::Level level;
    for (int32_t y = 0; y < 7; ++y)
        for (int32_t x = 0; x < 7; ++x) level.tiles[{x, y}] = CampaignSim::Tile{};
    level.tiles[{1, 3}].terrain = HexTerrain::WATER;
    level.tiles[{1, 5}].terrain = HexTerrain::MOUNTAIN;
    // The horseman has to stay the first entity, because OutcomesAndCounts sets its hit points
    // through entities[0].
    level.entities.push_back(unit(HORSEMAN_ID, ENEMY, Type::HORSEMAN, {3, 2}));
    level.killTargets = {{HORSEMAN_ID}};
    // The limit also sets when a level is lost: with 3 here, an undecided fight ends in round 6.
    level.maxTurnsForStar = 3;
    return level;
}

// Builds one order in the form that playRound takes and that a record's unitCommands hold. Only a
// MOVE carries the path; for other kinds the path argument is dropped.
json order(UnitCommand::CommandType type, int64_t id, Int2D start, std::vector<Int2D> path = {},
           Int2D destination = {}) {
    UnitCommand c;
    c.commandType = type;
    c.uniqueid = id;
    c.startpoint = start;
    c.destination = destination;
    if (type == UnitCommand::CommandType::MOVE) c.moveTo = std::move(path);
    // Going through text gives a plain parsed value, so an order built here can be compared with
    // == to one taken from a parsed record.
    return json::parse(c.toJson().dump());
}

json move(int64_t id, Int2D start, std::vector<Int2D> path) {
    return order(UnitCommand::CommandType::MOVE, id, start, std::move(path));
}

json shoot(int64_t id, Int2D start, Int2D target) {
    return order(UnitCommand::CommandType::RANGEATTACK, id, start, {}, target);
}

// Plays a round that must be accepted; its record.
json play(CampaignSim& sim, const json& orders) {
    const CampaignSim::Answer a = sim.playRound(orders.dump());
    EXPECT_EQ(a.status, 200) << a.body;
    // After a refused round this is a null value, and the caller's first at() on it throws, so the
    // test stops there instead of checking an empty record.
    return a.status == 200 ? json::parse(a.body) : json();
}

// Gives -1 for an entity that is no longer in the sim, which keeps it apart from one that stands
// at 0 hit points.
int32_t hpOf(const CampaignSim& sim, int64_t id) {
    const CampaignSim::Entity* e = sim.entity(id);
    return e ? e->hp : -1;
}

// The actions of one kind in a round record: (entity id, source side, damage, killed).
std::vector<std::tuple<int64_t, bool, float, bool>> actionsOf(const json& record, int32_t type) {
    // Flattens the ticks in playing order, so a comparison with the result also checks the order
    // of the actions.
    std::vector<std::tuple<int64_t, bool, float, bool>> out;
    for (const auto& tick : record.at("activity").at("actionticks"))
        for (const auto& a : tick)
            if (a.at("aT") == type) out.emplace_back(a.at("i"), a.at("s"), a.at("a"), a.at("k"));
    return out;
}

// Checks each fight twice: fightTotals must give the expected pair, and playing the same attack
// must then take exactly those hit points and write them into the record.
TEST(CampaignSimFight, DamageIsTheFightPreviewsTotalsOnTheLevel) {
    // The spearman's rows against the horseman: +0.5 and +0.1 of 12 (6 and 1.2 -> 1); the horseman's
    // -0.3 of 15 is 15 x double(-0.3f) = -4.50000018, which rounds to -5 (a float product would round
    // -4.5 to -4), and its defence on flat land +0.1 of 15 = 1.5 -> 2.
    struct Case {
        const char* name;
        std::vector<CampaignSim::Entity> mine;
        int64_t attacker;
        bool ranged;
        std::pair<int32_t, int32_t> totals;  // dealt, taken
    };
    // Each bonus is rounded by itself before it is added. The spearman deals 12 + 6 + 1 = 19 and
    // takes 15 - 5 + 2 = 12; with -4 in place of -5 it would take 13. Lost health lowers what the
    // spearman deals, 19 to 14, but not what it takes. A shot draws no damage back, and one unit
    // of mine beside the target raises it from 10 to 11.
    const Case cases[] = {
        {"spearman onto the horseman",
         {unit(SPEARMAN_ID, ME, Type::SPEARMAN, {2, 2})},
         SPEARMAN_ID,
         false,
         {19, 12}},
        {"spearman at 20 of 40",
         {unit(SPEARMAN_ID, ME, Type::SPEARMAN, {2, 2}, 20)},
         SPEARMAN_ID,
         false,
         {14, 12}},
        {"archer alone", {unit(ARCHER_ID, ME, Type::ARCHER, {1, 2})}, ARCHER_ID, true, {10, 0}},
        {"archer with my unit beside the target",
         {unit(ARCHER_ID, ME, Type::ARCHER, {1, 2}), unit(SPEARMAN_ID, ME, Type::SPEARMAN, {4, 2})},
         ARCHER_ID,
         true,
         {11, 0}},
        // The flank counts only my units: an enemy's beside the target adds nothing.
        {"archer with the enemy's unit beside the target",
         {unit(ARCHER_ID, ME, Type::ARCHER, {1, 2}), unit(OTHER_ID, ENEMY, Type::SPEARMAN, {4, 2})},
         ARCHER_ID,
         true,
         {10, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CampaignSim::Level level = handBuiltLevel();
        level.entities.insert(level.entities.end(), c.mine.begin(), c.mine.end());
        CampaignSim sim(fixtureRules(), level, ME);
        // The preview has to be asked before the round is played, since the totals depend on hit
        // points that the round changes.
        EXPECT_EQ(sim.fightTotals(*sim.entity(c.attacker), {3, 2}, c.ranged), c.totals);

        const CampaignSim::Entity& attacker = *sim.entity(c.attacker);
        // Copied now because attacker refers to what entity() returned, and the round may change
        // that entity's hit points.
        const int32_t attackerHp = attacker.hp;
        const json record = play(sim, json::array({c.ranged ? shoot(c.attacker, attacker.hex, {3, 2})
                                                            : move(c.attacker, attacker.hex, {{3, 2}})}));
        // For the first case this is 50 - 19 = 31 for the horseman and 40 - 12 = 28 for the
        // spearman.
        EXPECT_EQ(hpOf(sim, HORSEMAN_ID), 50 - c.totals.first);
        EXPECT_EQ(hpOf(sim, c.attacker), attackerHp - c.totals.second);
        // The horseman lives: the attacker stays where it stood.
        EXPECT_NE(sim.entity(c.attacker)->hex, (Int2D{3, 2}));
        // Ranged actions are recorded as kind 0 and melee actions as kind 1.
        const int32_t kind = c.ranged ? 0 : 1;
        using A = std::tuple<int64_t, bool, float, bool>;
        // A fight makes two actions, the attacker's on the source side first and then the
        // target's. In melee the target's entry holds what it dealt back, 19 and then 12; for a
        // shot both entries hold the damage of the shot, 10 and 10.
        EXPECT_EQ(actionsOf(record, kind),
                  (std::vector<A>{{c.attacker, true, c.totals.first, false},
                                  {HORSEMAN_ID, false, c.ranged ? c.totals.first : c.totals.second, false}}));
        // Status 0 means the fight goes on; the tests below see 1 for a win and 2 for a loss.
        EXPECT_EQ(record.at("fightStatus"), 0);
        EXPECT_EQ(record.at("round"), 1);
    }
}

// Plays an order longer than one round's movement, then sends the remainder back exactly as the
// record returned it.
TEST(CampaignSimFight, AMoveWalksAsFarAsItsMovementAndKeepsTheRest) {
    // The spearman moves 2 a round; a forest costs 2 of it.
    struct Case {
        const char* name;
        std::optional<Int2D> forest;
        Int2D stop;
        std::vector<Int2D> rest;
    };
    // A path lists the hexes to enter, so it begins beside the unit's own hex 0-4 and not with it.
    const std::vector<Int2D> path = {{1, 4}, {2, 4}, {3, 4}, {4, 4}};
    // On open land two hexes use up the movement of 2. A forest on 1-4 uses all of it at the first
    // step. A forest on 3-4 changes nothing in this round, because the movement is already spent
    // at 2-4.
    const Case cases[] = {
        {"open land", std::nullopt, {2, 4}, {{3, 4}, {4, 4}}},
        {"a forest first", Int2D{1, 4}, {1, 4}, {{2, 4}, {3, 4}, {4, 4}}},
        {"a forest as the third hex", Int2D{3, 4}, {2, 4}, {{3, 4}, {4, 4}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CampaignSim::Level level = handBuiltLevel();
        if (c.forest) level.tiles[*c.forest].forest = true;
        level.entities.push_back(unit(SPEARMAN_ID, ME, Type::SPEARMAN, {0, 4}));
        CampaignSim sim(fixtureRules(), level, ME);
        const json record = play(sim, json::array({move(SPEARMAN_ID, {0, 4}, path)}));
        EXPECT_EQ(sim.entity(SPEARMAN_ID)->hex, c.stop);
        // One tick per hex walked.
        const size_t walked =
            static_cast<size_t>(std::find(path.begin(), path.end(), c.stop) - path.begin() + 1);
        // A stop at 2-4 has index 1 in the path and so makes 2 ticks; the forest on 1-4 leaves a
        // single tick.
        EXPECT_EQ(record.at("activity").at("entityticks").size(), walked);
        // The kept order must start at the hex where the unit now stands, because an order that
        // starts elsewhere is refused when it is sent back.
        EXPECT_EQ(record.at("unitCommands"), json::array({move(SPEARMAN_ID, c.stop, c.rest)}));

        // The kept order, sent back, walks on; an order walked to its end is gone.
        const json next = play(sim, record.at("unitCommands"));
        EXPECT_EQ(next.at("round"), 2);
        // Only the open path ends in the second round. With a forest on 1-4 the unit gets from
        // there to 3-4, and with one on 3-4 the second round's movement goes into that hex, so 4-4
        // is still ahead in both cases.
        if (!c.forest) {
            EXPECT_EQ(sim.entity(SPEARMAN_ID)->hex, (Int2D{4, 4}));
            EXPECT_EQ(next.at("unitCommands"), json::array());
        }
    }
}

// Each block has its own level and sim and ends a fight in a different way: a kill, the loss of my
// last military unit, the round limit, and a captured city.
TEST(CampaignSimFight, OutcomesAndCounts) {
    // A round on the target until it dies: the spearman then takes the hex, and the enemy's settler
    // there is lost.
    {
        CampaignSim::Level level = handBuiltLevel();
        level.entities.push_back(unit(OTHER_ID, ENEMY, Type::SETTLER, {3, 2}));
        level.entities.push_back(unit(SPEARMAN_ID, ME, Type::SPEARMAN, {2, 2}));
        // 19 is just what a healthy spearman deals here, so the horseman drops to exactly 0 and
        // has to count as dead.
        level.entities[0].hp = 19;
        CampaignSim sim(fixtureRules(), level, ME);
        // The path leads through the defender's hex. The kill frees 3-2, and the movement of 2
        // then carries the spearman on to 4-2 in the same round.
        const json record = play(sim, json::array({move(SPEARMAN_ID, {2, 2}, {{3, 2}, {4, 2}})}));
        // Dead and lost entities are removed from the sim, so entity() gives null for them and
        // does not return an entry at 0 hit points.
        EXPECT_EQ(sim.entity(HORSEMAN_ID), nullptr);
        EXPECT_EQ(sim.entity(OTHER_ID), nullptr);
        EXPECT_EQ(sim.entity(SPEARMAN_ID)->hex, (Int2D{4, 2}));  // over the dead defender and on
        EXPECT_EQ(record.at("fightStatus"), 1);
        // Round 1 is within the limit of 3, so the star for speed is included. The city block
        // below has a limit of 0 and gets two.
        EXPECT_EQ(record.at("earnedStars"), 3);
        EXPECT_EQ(record.at("ownUnitsDied"), 0);
        EXPECT_EQ(sim.playRound("[]").status, 429);  // the level is over
    }
    // My only military unit dies on the horseman: lost, one unit died.
    {
        CampaignSim::Level level = handBuiltLevel();
        // With 5 hit points the spearman cannot survive the 12 that the horseman deals back.
        level.entities.push_back(unit(SPEARMAN_ID, ME, Type::SPEARMAN, {2, 2}, 5));
        CampaignSim sim(fixtureRules(), level, ME);
        const json record = play(sim, json::array({move(SPEARMAN_ID, {2, 2}, {{3, 2}})}));
        EXPECT_EQ(record.at("fightStatus"), 2);
        EXPECT_EQ(record.at("ownUnitsDied"), 1);
        EXPECT_EQ(record.at("earnedStars"), 0);
        // Both sides' damage counts even though the attacker dies: at 5 hit points the spearman
        // deals 11, which leaves the horseman at 39.
        EXPECT_EQ(hpOf(sim, HORSEMAN_ID), 50 - 11);  // the wounded spearman still struck
    }
    // Nothing done: lost at twice maxTurnsForStar (3), rounds counted 1, 2, ...
    {
        CampaignSim::Level level = handBuiltLevel();
        // The spearman never moves or fights, so the loss can only come from the number of rounds.
        level.entities.push_back(unit(SPEARMAN_ID, ME, Type::SPEARMAN, {0, 0}));
        CampaignSim sim(fixtureRules(), level, ME);
        EXPECT_EQ(sim.startRound().at("round"), 0);
        for (int32_t r = 1; r <= 6; ++r) {
            const json record = play(sim, json::array());
            EXPECT_EQ(record.at("round"), r);
            // Twice the limit of 3 is 6, so rounds 1 to 5 leave the fight open and round 6 itself
            // loses it.
            EXPECT_EQ(record.at("fightStatus"), r < 6 ? 0 : 2);
            // A round in which nothing happens still writes one tick with the entities.
            EXPECT_EQ(record.at("activity").at("entityticks").size(), 1u);
        }
    }
    // A city at 0 hit points is taken, with its claims; taking the target wins with two stars after
    // the round star's limit.
    {
        CampaignSim::Level level = handBuiltLevel();
        // Round 1 is already past a limit of 0, and past twice that limit too, so the win below
        // also shows that a win in the same round comes before the loss on rounds.
        level.maxTurnsForStar = 0;
        CampaignSim::Entity city = unit(CITY_ID, ENEMY, Type::CITY, {5, 5}, 4);
        city.claims = {{5, 5}, {6, 5}};
        level.entities.push_back(city);
        // Replaces the horseman as the target; it stays alive on 3-2 and must not hold up the win.
        level.killTargets = {{CITY_ID}};
        level.entities.push_back(unit(SPEARMAN_ID, ME, Type::SPEARMAN, {4, 5}));
        CampaignSim sim(fixtureRules(), level, ME);
        const json record = play(sim, json::array({move(SPEARMAN_ID, {4, 5}, {{5, 5}})}));
        // A captured city stays in the sim under its old id and changes its owner, and for a kill
        // target that counts as much as a death.
        EXPECT_EQ(sim.entity(CITY_ID)->owner, ME);
        EXPECT_EQ(sim.entity(SPEARMAN_ID)->hex, (Int2D{5, 5}));
        // The last tick names both claimed hexes with their new owner, the city's own hex among
        // them.
        EXPECT_EQ(record.at("activity").at("claimedbyticks").back(),
                  json::array({{{"Item1", "5-5"}, {"Item2", ME}}, {{"Item1", "6-5"}, {"Item2", ME}}}));
        EXPECT_EQ(record.at("fightStatus"), 1);
        EXPECT_EQ(record.at("earnedStars"), 2);
    }
}

// A level with placement: land spawn places 0-1 to 3-1 (3-1 held by the enemy's archer), water at
// 1-3, a mountain at 1-5; rows of 2 spearmen, a ship and a warlord; 3 units in all.
CampaignSim placementLevel() {
    // The last two spawn places lie on water and on the mountain, and the archer stands on 3-1, so
    // each placement rule has a hex on which it can be broken.
    CampaignSim::Level level = handBuiltLevel();
    for (int32_t x = 0; x < 4; ++x) level.spawnPlaces.push_back({{x, 1}, 60});
    level.spawnPlaces.push_back({{1, 3}, 0});
    level.spawnPlaces.push_back({{1, 5}, 0});
    level.entities.push_back(unit(OTHER_ID, ENEMY, Type::ARCHER, {3, 1}));
    // A row is a type, how many of it may be placed, and the level its units get.
    level.rows = {{Type::SPEARMAN, 2, 0}, {Type::TRANSPORTSHIP, 1, 0}, {Type::WARLORD, 1, 0}};
    // The rows add up to 4 units, one more than the total allows, so the total can be exceeded
    // without exceeding any row.
    level.maxUnitCount = 3;
    return CampaignSim(fixtureRules(), level, ME);
}

// Types are given as their numbers: 3 is the spearman, 2 the warlord and 12 the ship. Starting
// from an array makes an empty placement come out as [] and not as null.
json place(std::vector<std::pair<const char*, int>> units) {
    json out = json::array();
    for (const auto& [hex, type] : units) out.push_back({{"Item1", hex}, {"Item2", type}});
    return out;
}

// A body that cannot be read as a placement or a list of orders gets 400; one that reads well but
// breaks a rule or comes in the wrong phase gets 429. Both must leave the sim as it was.
TEST(CampaignSimRequests, MalformedBodiesAre400AndRuleBreakersAre429AndChangeNothing) {
    enum Route { SPAWN, ROUND };
    struct Case {
        const char* name;
        Route route;
        std::string body;
        int status;
    };
    // One order as an object: used bare it is the body that is not a list, and written twice
    // between brackets it gives one unit two orders.
    const std::string spearmanMove = move(SPEARMAN_ID, {2, 2}, {{3, 2}}).dump();
    // The rule breakers are built to fail on one rule at a time. Three spearmen keep to the total
    // of 3 but exceed their row of 2; two spearmen, a warlord and a ship keep to every row but
    // make 4 units. The two units on 0-1 have different types, so no row is exceeded there.
    const Case cases[] = {
        {"placement: not JSON", SPAWN, "[{", 400},
        {"placement: not a list", SPAWN, R"({"Item1":"0-1","Item2":3})", 400},
        {"placement: hex not x-y", SPAWN, R"([{"Item1":"a-b","Item2":3}])", 400},
        {"placement: type as text", SPAWN, R"([{"Item1":"0-1","Item2":"3"}])", 400},
        {"placement: no such type", SPAWN, R"([{"Item1":"0-1","Item2":99}])", 400},
        {"placement: not a spawn place", SPAWN, place({{"4-4", 3}}).dump(), 429},
        {"placement: a spawn place held by an entity", SPAWN, place({{"3-1", 3}}).dump(), 429},
        {"placement: two on one hex", SPAWN, place({{"0-1", 3}, {"0-1", 2}}).dump(), 429},
        {"placement: a land unit on water", SPAWN, place({{"1-3", 3}}).dump(), 429},
        {"placement: a land unit on a mountain", SPAWN, place({{"1-5", 3}}).dump(), 429},
        {"placement: a ship on land", SPAWN, place({{"0-1", 12}}).dump(), 429},
        {"placement: over the row", SPAWN, place({{"0-1", 3}, {"1-1", 3}, {"2-1", 3}}).dump(), 429},
        {"placement: a type without a row", SPAWN, place({{"0-1", 4}}).dump(), 429},
        {"placement: over the total", SPAWN, place({{"0-1", 3}, {"1-1", 3}, {"2-1", 2}, {"1-3", 12}}).dump(),
         429},
        {"orders during placement", ROUND, "[]", 429},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CampaignSim sim = placementLevel();
        // startRound describes the current entities without playing anything, so it serves as a
        // snapshot to compare with after the refused request.
        const json before = sim.startRound();
        const CampaignSim::Answer a = c.route == SPAWN ? sim.spawnUnits(c.body) : sim.playRound(c.body);
        EXPECT_EQ(a.status, c.status) << a.body;
        EXPECT_FALSE(a.body.empty());
        EXPECT_EQ(sim.startRound(), before);
        EXPECT_EQ(sim.phase(), CampaignSim::Phase::PLACEMENT);
    }

    // These cases keep each order otherwise well formed, for example a real unit with a path that
    // jumps from 2-3 to 2-5, so that the refusal comes from the named rule.
    const Case orderCases[] = {
        {"orders: not JSON", ROUND, "x", 400},
        {"orders: not a list", ROUND, spearmanMove, 400},
        {"orders: an entry that is no order", ROUND, "[5]", 400},
        {"orders: a bad field", ROUND, R"([{"commandType":"MOVE","uniqueid":100,"startpoint":"2-2"}])", 400},
        {"orders: the enemy's unit", ROUND, json::array({move(HORSEMAN_ID, {3, 2}, {{2, 2}})}).dump(), 429},
        {"orders: no such unit", ROUND, json::array({move(4711, {2, 2}, {{2, 3}})}).dump(), 429},
        {"orders: from another hex", ROUND, json::array({move(SPEARMAN_ID, {2, 3}, {{2, 4}})}).dump(), 429},
        {"orders: a path that jumps", ROUND,
         json::array({move(SPEARMAN_ID, {2, 2}, {{2, 3}, {2, 5}})}).dump(), 429},
        {"orders: a path not starting beside the unit", ROUND,
         json::array({move(SPEARMAN_ID, {2, 2}, {{4, 2}})}).dump(), 429},
        {"orders: a move without a path", ROUND, json::array({move(SPEARMAN_ID, {2, 2}, {})}).dump(), 429},
        {"orders: a target out of range", ROUND, json::array({shoot(ARCHER_ID, {0, 2}, {3, 2})}).dump(), 429},
        {"orders: a unit that does not shoot", ROUND,
         json::array({shoot(SPEARMAN_ID, {2, 2}, {3, 2})}).dump(), 429},
        {"orders: two for one unit", ROUND, "[" + spearmanMove + "," + spearmanMove + "]", 429},
        {"placement during the fight", SPAWN, place({{"0-1", 3}}).dump(), 429},
    };
    for (const auto& c : orderCases) {
        SCOPED_TRACE(c.name);
        // Without spawn places the sim begins in the fight, which is why a placement is refused
        // here and orders are not.
        CampaignSim::Level level = handBuiltLevel();
        level.entities.push_back(unit(SPEARMAN_ID, ME, Type::SPEARMAN, {2, 2}));
        // From 0-2 the horseman is three hexes away and out of range; the archers whose shots are
        // accepted stand on 1-2, two hexes away.
        level.entities.push_back(unit(ARCHER_ID, ME, Type::ARCHER, {0, 2}));
        CampaignSim sim(fixtureRules(), level, ME);
        const json before = sim.startRound();
        const CampaignSim::Answer a = c.route == SPAWN ? sim.spawnUnits(c.body) : sim.playRound(c.body);
        EXPECT_EQ(a.status, c.status) << a.body;
        EXPECT_EQ(sim.startRound(), before);
        // A refused round is not counted.
        EXPECT_EQ(sim.round(), 0);
    }
}

// Follows one accepted placement into the fight. Its three units use the whole total and include a
// ship on the water place.
TEST(CampaignSimRequests, APlacementIsRoundZeroWithTheArmyThenTheFightBegins) {
    CampaignSim sim = placementLevel();
    const CampaignSim::Answer a = sim.spawnUnits(place({{"0-1", 3}, {"1-3", 12}, {"1-1", 2}}).dump());
    ASSERT_EQ(a.status, 200) << a.body;
    const json record = json::parse(a.body);
    EXPECT_EQ(record.at("round"), 0);
    EXPECT_EQ(record.at("fightStatus"), 0);
    EXPECT_EQ(sim.phase(), CampaignSim::Phase::FIGHT);
    // In placing order, with the rows' levels, full health and the spawn places' facing.
    std::vector<std::tuple<std::string, int, int, int, float>> army;  // hex, type, level, hp, facing
    // The tick also lists the enemy's entities, so only mine are collected. A missing "h" is
    // turned into -1, as expected for the warlord, whose entry has no hit points.
    for (const auto& e : record.at("activity").at("entityticks").at(0))
        if (e.at("o") == ME) army.emplace_back(e.at("p"), e.at("t"), e.at("l"), e.value("h", -1), e.at("pR"));
    EXPECT_EQ(army, (std::vector<std::tuple<std::string, int, int, int, float>>{
                        {"0-1", 3, 0, 40, 60.f}, {"1-3", 12, 0, 40, 0.f}, {"1-1", 2, 0, -1, 60.f}}));
    // A placement is accepted once. From then on the sim takes orders, and an empty list of them
    // is a valid round.
    EXPECT_EQ(sim.spawnUnits(place({{"2-1", 3}}).dump()).status, 429);
    EXPECT_EQ(sim.playRound("[]").status, 200);
}

// The records read with the client's own readers: the activity converts into the replay's ticks
// without a report, the standing orders read as orders.
TEST(CampaignSimRequests, RoundRecordsReadAsTheClientReadsThem) {
    CampaignSim::Level level = handBuiltLevel();
    CampaignSim::Entity city = unit(CITY_ID, ENEMY, Type::CITY, {5, 5});
    city.claims = {{5, 5}, {6, 5}};
    city.name = "Ember";
    level.entities.push_back(city);
    level.entities.push_back(unit(SPEARMAN_ID, ME, Type::SPEARMAN, {2, 2}));
    level.entities.push_back(unit(ARCHER_ID, ME, Type::ARCHER, {1, 2}));
    level.entities.push_back(unit(OTHER_ID, ME, Type::TRANSPORTSHIP, {1, 3}));
    // The ship starts on 1-3 and needs a second water hex to have somewhere to move.
    level.tiles[{1, 4}].terrain = HexTerrain::WATER;
    CampaignSim sim(fixtureRules(), level, ME);
    // The entries of a braced list are evaluated from first to last, and each play changes the
    // sim, so their order here is the order of the rounds. The horseman survives the archer's 11
    // and the spearman's 19 of its 50, so the spearman still stands on 2-2 when round 2 orders it
    // away.
    const json records[] = {
        sim.startRound(),
        play(sim, json::array({shoot(ARCHER_ID, {1, 2}, {3, 2}), move(SPEARMAN_ID, {2, 2}, {{3, 2}}),
                               move(OTHER_ID, {1, 3}, {{1, 4}})})),
        play(sim, json::array({move(SPEARMAN_ID, {2, 2}, {{2, 3}, {2, 4}, {2, 5}})})),
    };
    ReportLog reports;
    for (const json& record : records) {
        SCOPED_TRACE(record.at("round").get<int>());
        auto wedge = ActivityRound::ActivityRoundWedge::fromJson(record.at("activity"), jsonread::Path{});
        const std::optional<size_t> ticks = wedge.tickCount();
        ASSERT_TRUE(ticks);
        const ActivityRound round = wedge.toActivityRound(std::nullopt);
        EXPECT_EQ(round.tickCount(), ticks);
        // The two hexes claimed by the city have to come through the conversion.
        EXPECT_EQ(round.claimedbyticks.back().size(), 2u);
        for (const auto& c : record.at("unitCommands")) UnitCommand::fromJson(c, jsonread::Path{});
    }
    // The message is evaluated only when the expectation fails, so front() is called only when
    // there is at least one text.
    EXPECT_TRUE(reports.texts().empty()) << reports.texts().front();
    // Ranged first (tick 0), then the melee and the ship's move together, one tick.
    EXPECT_EQ(records[1].at("activity").at("entityticks").size(), 2u);
    // The path has three hexes and the spearman walks two, which leaves one order standing.
    EXPECT_EQ(records[2].at("unitCommands").size(), 1u);
}

}  // namespace

namespace {

// A level read from the client's forms starts as it was written: the start round's entities of one
// level make the same start round again.
TEST(CampaignSimLevel, ReadsTheClientsFormsAndRejectsDamagedOnes) {
    // The hit points 30 and 20 are set on purpose: a reader that dropped them would start both
    // entities at full health, and the comparison of the start rounds would fail.
    CampaignSim::Level level = handBuiltLevel();
    CampaignSim::Entity city = unit(CITY_ID, ENEMY, Type::CITY, {5, 5}, 30);
    city.claims = {{5, 5}, {6, 5}};
    city.name = "Ember";
    level.entities.push_back(city);
    level.entities.push_back(unit(SPEARMAN_ID, ME, Type::SPEARMAN, {2, 2}, 20));
    const CampaignSim written(fixtureRules(), level, ME);
    // Taking the entities from a start round gives readLevel the same form that the sim writes.
    const json entities = written.startRound().at("activity").at("entityticks").at(0);

    const json details = {{"tiles",
                           {{"2-2", {{"p", "2-2"}, {"t", 1}, {"h", 2}, {"f", true}, {"fR", 0}}},
                            {"3-2", {{"p", "3-2"}, {"t", 1}, {"h", 2}, {"fR", 0}}},
                            {"1-3", {{"p", "1-3"}, {"t", 0}, {"h", 2}, {"fR", 0}}},
                            {"9-9", {{"p", "9-9"}, {"t", 1}, {"h", 2}, {"fR", -1}}}}},
                          {"allowedSpawnPlaces", json::array({{{"Item1", "1-3"}, {"Item2", 30.0}}})},
                          {"killTargets", json::array({json::array({HORSEMAN_ID}), json::array({CITY_ID})})}};
    // The unit limits and the star limit come from the configuration, while tiles, spawn places
    // and targets come from the details.
    ConfigManager::CampaignLevel config;
    config.id = 1;
    config.maxUnitCount = 2;
    config.maxTurnsForStar = 8;
    config.maxUnitCounts = {{Type::TRANSPORTSHIP, 1, 0}};
    std::string error;
    const auto read = CampaignSim::readLevel(details, entities, config, &error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->tiles.size(), 3u);  // the tile outside the playable map shapes the terrain only
    EXPECT_TRUE(read->tiles.at({2, 2}).forest);
    EXPECT_EQ(read->tiles.at({1, 3}).terrain, HexTerrain::WATER);
    ASSERT_EQ(read->spawnPlaces.size(), 1u);
    EXPECT_EQ(read->spawnPlaces[0].facing, 30.f);
    EXPECT_EQ(read->killTargets, (std::vector<std::vector<int64_t>>{{HORSEMAN_ID}, {CITY_ID}}));
    ASSERT_EQ(read->rows.size(), 1u);
    EXPECT_EQ(read->rows[0].type, Type::TRANSPORTSHIP);
    EXPECT_EQ(read->maxTurnsForStar, 8);
    // The start round covers owner, hex, hit points, name and claims at once, so equal entities
    // show that none of them was lost in reading.
    CampaignSim again(fixtureRules(), *read, ME);
    EXPECT_EQ(again.startRound().at("activity").at("entityticks").at(0), entities);
    // The single spawn place is enough to make the level begin with placement.
    EXPECT_EQ(again.phase(), CampaignSim::Phase::PLACEMENT);

    struct Case {
        const char* pointer;
        json value;
    };
    // Each case replaces one value in a copy of the good details: a list where an object belongs,
    // a terrain number that is refused, a hex that is not x-y, and a bare id where a list of ids
    // belongs.
    const Case damaged[] = {
        {"/tiles", json::array()},
        {"/tiles/2-2/t", 7},
        {"/allowedSpawnPlaces/0/Item1", "nowhere"},
        {"/killTargets/0", HORSEMAN_ID},
    };
    for (const auto& c : damaged) {
        SCOPED_TRACE(c.pointer);
        json doc = details;
        doc[json::json_pointer(c.pointer)] = c.value;
        // Cleared so that a message left by an earlier case cannot satisfy the check below.
        error.clear();
        EXPECT_FALSE(CampaignSim::readLevel(doc, entities, config, &error));
        EXPECT_FALSE(error.empty());
    }
    // The same entity twice means the same id twice, which must be refused.
    json twice = entities;
    twice.push_back(entities.at(0));
    EXPECT_FALSE(CampaignSim::readLevel(details, twice, config, &error));
    // An entity with only an id and a hex has no owner or type and is refused too.
    EXPECT_FALSE(CampaignSim::readLevel(details, json::array({{{"i", 1}, {"p", "1-1"}}}), config, &error));
}

}  // namespace
