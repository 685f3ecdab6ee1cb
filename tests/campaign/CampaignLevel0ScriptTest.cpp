// Level 0 as the tutorial's script plays it on the level server: the fixture level and its rules, the
// scripted orders of each round, no client.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "testserver/CampaignRoutes.h"
#include "testserver/CampaignSim.h"
#include "world/model/UnitCommand.h"
#include "world/rules/ConfigManager.h"

namespace {

using json = nlohmann::json;
using testserver::CampaignSim;
using CommandType = UnitCommand::CommandType;

constexpr int64_t ME = 4711;

// Built with the client's own UnitCommand and its writer, then turned to text and back into plain
// json. The path leaves out the hex the unit stands on; that one is the startpoint.
json move(int64_t id, Int2D from, std::vector<Int2D> path) {
    UnitCommand c;
    c.commandType = CommandType::MOVE;
    c.uniqueid = id;
    c.startpoint = from;
    c.moveTo = std::move(path);
    return json::parse(c.toJson().dump());
}

// The target goes into destination and moveTo stays unset, unlike in a move.
json shoot(int64_t id, Int2D from, Int2D at) {
    UnitCommand c;
    c.commandType = CommandType::RANGEATTACK;
    c.uniqueid = id;
    c.startpoint = from;
    c.destination = at;
    return json::parse(c.toJson().dump());
}

// Runs the level in CampaignSim directly, without requests to a server. The rule tables are read
// for this test and shared with the simulation.
class Level0Script : public ::testing::Test {
protected:
    void SetUp() override {
        const json document = testserver::CampaignRoutes::campaignDocument();
        std::string error;
        rules = ConfigManager::readWorldConfig(document, 1, &error);
        ASSERT_TRUE(rules) << error;
        ASSERT_TRUE(rules->campaignLevels && !rules->campaignLevels->empty());
        config = rules->campaignLevels->front();
        ASSERT_EQ(config.id, 0);
        file = *testserver::CampaignRoutes::levelFile(0);
        // The level file gives the player's units a placeholder as owner. This copy of the first
        // tick gets ME instead, the id the simulation is made with; without that no unit would
        // count as mine.
        json entities = file["Item2"]["activity"]["entityticks"][0];
        for (json& e : entities)
            if (e["o"] == testserver::CampaignRoutes::PLAYER_PLACEHOLDER) e["o"] = ME;
        auto level = CampaignSim::readLevel(file["Item1"], entities, config, &error);
        ASSERT_TRUE(level) << error;
        sim = std::make_unique<CampaignSim>(rules, std::move(*level), ME);
    }

    // The round record of orders the level accepts.
    json play(const json& orders) {
        const CampaignSim::Answer a = sim->playRound(orders.dump());
        EXPECT_EQ(a.status, 200) << a.body;
        // A body that is not JSON gives a discarded value here instead of an exception, so the
        // test can still report.
        return json::parse(a.body, nullptr, false);
    }
    // A dead or unknown unit gives (-1, -1), which is on no path, so a comparison fails with a
    // message instead of reading through null.
    Int2D at(int64_t id) const {
        const CampaignSim::Entity* e = sim->entity(id);
        return e ? e->hex : Int2D{-1, -1};
    }
    std::string where() const {
        std::string out;
        for (const auto& e : sim->entities())
            out += std::to_string(e.id) + "@" + e.hex.toText() + " hp " + std::to_string(e.hp) + " owner " +
                   std::to_string(e.owner) + "; ";
        return out;
    }

    std::shared_ptr<const ConfigManager::Tables> rules;
    ConfigManager::CampaignLevel config;
    json file;
    std::unique_ptr<CampaignSim> sim;
};

TEST_F(Level0Script, TheLevelIsShapedForTheScript) {
    EXPECT_TRUE(file["Item1"]["allowedSpawnPlaces"].is_null()) << "no placement";
    // Without spawn places there is nothing to place, so the level starts in the fight phase and
    // takes orders at once.
    EXPECT_EQ(sim->phase(), CampaignSim::Phase::FIGHT);
    const struct {
        int64_t id;
        PlayerEntityType type;
        Int2D hex;
        bool mine;
    } expected[] = {
        {5, PlayerEntityType::SPEARMAN, {13, 10}, true}, {6, PlayerEntityType::SPEARMAN, {12, 10}, true},
        {8, PlayerEntityType::HORSEMAN, {11, 9}, true},  {10, PlayerEntityType::ARCHER, {10, 15}, true},
        {11, PlayerEntityType::ARCHER, {12, 14}, true},  {0, PlayerEntityType::SPEARMAN, {11, 12}, false},
        {12, PlayerEntityType::ARCHER, {12, 12}, false}, {3, PlayerEntityType::CITY, {10, 13}, false},
    };
    for (const auto& e : expected) {
        const CampaignSim::Entity* found = sim->entity(e.id);
        ASSERT_TRUE(found) << e.id;
        EXPECT_EQ(found->type, e.type) << e.id;
        EXPECT_EQ(found->hex, e.hex) << e.id;
        EXPECT_EQ(found->owner == ME, e.mine) << e.id;
    }
    for (Int2D forest : {Int2D{11, 10}, Int2D{10, 11}, Int2D{10, 12}})
        EXPECT_TRUE(sim->level().tiles.at(forest).forest) << forest.toText();
    // The horseman's first path runs over the three forests: 7 points against its movement.
    EXPECT_EQ(rules->getUnitConfig(PlayerEntityType::HORSEMAN, 0).range, 4);
    // The loot of the level holds a flag chest.
    bool chest = false;
    for (const auto& loot : config.lootPerStar) chest = chest || loot.flagChest.has_value();
    EXPECT_TRUE(chest);
}

// The orders the tutorial puts in place of the player's, round by round; each round must end with the
// units exactly where the next round's orders start them (the server checks every startpoint).
TEST_F(Level0Script, TheScriptedOrdersTakeTheCityInTheThirdRoundWithoutALoss) {
    // Units 5 and 6 end on the hexes where enemies 12 and 0 stood, which needs both enemies dead
    // in this round.
    play(json::array({move(5, {13, 10}, {{12, 11}, {12, 12}}), move(6, {12, 10}, {{11, 11}, {11, 12}}),
                      move(8, {11, 9}, {{11, 10}, {10, 11}, {10, 12}, {10, 13}}), shoot(10, {10, 15}, {10, 13}),
                      shoot(11, {12, 14}, {12, 12})}));
    EXPECT_EQ(at(5), (Int2D{12, 12})) << where();
    EXPECT_EQ(at(6), (Int2D{11, 12})) << where();
    EXPECT_EQ(at(8), (Int2D{10, 11})) << where();
    EXPECT_FALSE(sim->entity(0)) << where();
    EXPECT_FALSE(sim->entity(12)) << where();
    ASSERT_EQ(sim->standingOrders().size(), 1u) << "the horseman keeps the rest of its path";
    EXPECT_EQ(sim->standingOrders()[0].uniqueid, 8);
    // The kept order holds the hexes still ahead, without the one the horseman stands on.
    EXPECT_EQ(*sim->standingOrders()[0].moveTo, (std::vector<Int2D>{{10, 12}, {10, 13}}));
    EXPECT_EQ(sim->status(), CampaignSim::FightStatus::RUNNING);

    // Now the three walkers aim for the city on (10, 13) and both archers shoot at it. The city is
    // not beaten yet, so 5 and 8 stop beside it and 6 stays on (11, 12).
    play(json::array({move(5, {12, 12}, {{11, 13}, {10, 13}}), move(6, {11, 12}, {{10, 13}}),
                      move(8, {10, 11}, {{10, 12}, {10, 13}}), shoot(10, {10, 15}, {10, 13}),
                      shoot(11, {12, 14}, {10, 13})}));
    EXPECT_EQ(at(5), (Int2D{11, 13})) << where();
    EXPECT_EQ(at(6), (Int2D{11, 12})) << where();
    EXPECT_EQ(at(8), (Int2D{10, 12})) << where();
    EXPECT_NE(sim->entity(3)->owner, ME) << "the city still stands after round 2: " << where();
    EXPECT_EQ(sim->status(), CampaignSim::FightStatus::RUNNING);

    const json last = play(json::array({move(5, {11, 13}, {{10, 13}}), move(6, {11, 12}, {{10, 13}}), move(8, {10, 12}, {{10, 13}}),
                      shoot(10, {10, 15}, {10, 13}), shoot(11, {12, 14}, {10, 13})}));
    // A taken city keeps its id 3 and changes its owner, so the capture is read from owner, while
    // a killed unit is gone from the simulation.
    EXPECT_EQ(sim->entity(3)->owner, ME) << where();
    EXPECT_EQ(sim->status(), CampaignSim::FightStatus::WON);
    EXPECT_EQ(sim->ownUnitsDied(), 0) << where();
    ASSERT_TRUE(last.is_object());
    // Rounds count from 1, so the third answer says 3; this run without a loss earns three stars.
    EXPECT_EQ(last["round"], 3);
    EXPECT_EQ(last["earnedStars"], 3);
}

}  // namespace
