#include "world/actions/WorldRulesContext.h"

#include <gtest/gtest.h>

#include "world/actions/ActionFixture.h"
#include "world/model/PlayerEntity.h"
#include "world/rules/ConfigManager.h"

namespace {

using WorldRulesContextTest = ActionFixture;

// The campaign joins a world record marked casual; its levels still let me fight every enemy, and the
// flank counts my own units although no player records are loaded there.
TEST_F(WorldRulesContextTest, TheCampaignIsNotCasualAndAnswersDiplomacyAsItsEntitiesDo) {
    GameServerInstanceElement::GameServerInstance world;
    world.ip = "127.0.0.1";
    world.port = servers->worldServer().port();
    world.gameServerType = GameServerInstanceElement::GameServerInstance::GameServerType::CASUAL;
    net->setGameServer(world, "world-token");
    const auto oldCampaign = PlayerEntity::campaignLoaded;

    RuleEntity enemy;
    enemy.i = 900;
    enemy.o = 4711;
    enemy.isUnit = true;
    enemy.t = PlayerEntityType::HORSEMAN;
    const RulesContext& rules = RulesContext::current();

    struct Case {
        bool campaign;
        bool casual;
        DiplomacyStatus mine, other;
        bool mayFight;
    };
    const Case cases[] = {
        {false, true, DiplomacyStatus::MINE, DiplomacyStatus::ENEMY, false},
        {true, false, DiplomacyStatus::MINE, DiplomacyStatus::ENEMY, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.campaign ? "campaign" : "world");
        PlayerEntity::campaignLoaded = [c] { return c.campaign; };
        if (c.campaign) GameStateLoader::currState.reset();  // the campaign loads no world state
        EXPECT_EQ(rules.isCasualWorld(), c.casual);
        EXPECT_EQ(rules.getDiploStatus(MY_ID), c.mine);
        EXPECT_EQ(rules.getDiploStatus(enemy.o), c.other);
        EXPECT_EQ(ConfigManager::canIFightThisPlayerEntity(enemy), c.mayFight);
    }
    PlayerEntity::campaignLoaded = oldCampaign;
}

}  // namespace
