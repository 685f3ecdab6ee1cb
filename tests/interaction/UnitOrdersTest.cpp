#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "interaction/MapInputFixture.h"
#include "interaction/UnitCommandManager.h"
#include "world/model/ResourceManager.h"

namespace {

constexpr int64_t SPEARMAN = 70002;
constexpr int64_t OTHER = 70003;

// My record with two spearmen on 12-9 and 12-10, without orders; the same on the server.
class UnitOrdersTest : public MapInputFixture {
protected:
    void SetUp() override {
        MapInputFixture::SetUp();
        record = myRecord(eng->nowMs());
        record["units"] = {{{"Item1", SPEARMAN}, {"Item2", "12-9"}, {"Item3", nullptr}, {"Item4", 3}},
                           {{"Item1", OTHER}, {"Item2", "12-10"}, {"Item3", nullptr}, {"Item4", 3}}};
        useRecord(record);
        UnitCommandManager::init();
    }

    static std::shared_ptr<UnitCommand> order(UnitCommand::CommandType type, int64_t id = SPEARMAN,
                                              Int2D start = {12, 9}) {
        auto c = std::make_shared<UnitCommand>();
        c->commandType = type;
        c->uniqueid = id;
        c->startpoint = start;
        return c;
    }
    static std::shared_ptr<UnitCommand> move(std::vector<Int2D> path, Int2D start = {12, 9}) {
        auto c = order(UnitCommand::CommandType::MOVE, SPEARMAN, start);
        c->moveTo = std::move(path);
        return c;
    }
    nlohmann::json serverOrder(int64_t id) const {
        const nlohmann::json units = routes->record().at("units");
        for (const auto& u : units)
            if (u.at("Item1") == id) return u.at("Item3");
        return nullptr;
    }
    static float wood() { return ResourceManager::getGlobalResStorage(static_cast<GlobalResource>(0)); }

    nlohmann::json record;
};

TEST_F(UnitOrdersTest, AcceptedOrdersAreSentAsRecordedAndStoredOnTheServer) {
    UnitCommandManager::sendNewUnitCommand(move({{12, 10}, {12, 11}}));
    UnitCommandManager::sendNewUnitCommand(order(UnitCommand::CommandType::SLEEPING, OTHER, {12, 10}));
    ASSERT_TRUE(waitForAnswers("setUnitCommand", 2));
    auto sent = servers->worldServer().requests("setUnitCommand");
    if (sent[0].body.find("70002") == std::string::npos) std::swap(sent[0], sent[1]);
    EXPECT_EQ(sent[0].body,
              R"({"commandType":2,"uniqueid":70002,"startpoint":"12-9","destination":"0-0",)"
              R"("moveTo":["12-10","12-11"],"speedOverride":0.0,"destroy":false})");
    EXPECT_EQ(sent[1].body.find("moveTo"), std::string::npos);
    EXPECT_EQ(serverOrder(SPEARMAN).at("moveTo"), (nlohmann::json{"12-10", "12-11"}));
    EXPECT_EQ(UnitCommandManager::getCurrentCommand(SPEARMAN)->moveTo->size(), 2u);
    EXPECT_FALSE(UnitCommandManager::getCurrentCommand(12345));
}

TEST_F(UnitOrdersTest, RefusalsRestoreThePreviousOrder) {
    auto kept = move({{12, 10}});
    UnitCommandManager::sendNewUnitCommand(kept);
    ASSERT_TRUE(waitForAnswers("setUnitCommand", 1));
    struct Case {
        const char* what;
        std::shared_ptr<UnitCommand> command;
    };
    auto farShot = order(UnitCommand::CommandType::RANGEATTACK);
    farShot->destination = {20, 20};
    const Case cases[] = {
        {"not on its hex", move({{12, 12}}, {12, 11})},
        {"path jumps", move({{12, 10}, {12, 12}})},
        {"out of range", farShot},
    };
    size_t n = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UnitCommandManager::sendNewUnitCommand(c.command);
        EXPECT_EQ(UnitCommandManager::getCurrentCommand(SPEARMAN), c.command);
        ASSERT_TRUE(waitForAnswers("setUnitCommand", ++n));
        EXPECT_EQ(UnitCommandManager::getCurrentCommand(SPEARMAN), kept);
    }
    UnitCommandManager::deleteUnitCommand({12, 11}, SPEARMAN);  // not its hex: refused
    EXPECT_FALSE(UnitCommandManager::getCurrentCommand(SPEARMAN));
    ASSERT_TRUE(waitForAnswers("deleteUnitCommand", 1));
    EXPECT_EQ(UnitCommandManager::getCurrentCommand(SPEARMAN), kept);
    EXPECT_EQ(serverOrder(SPEARMAN).at("moveTo"), (nlohmann::json{"12-10"}));
}

TEST_F(UnitOrdersTest, ALateRefusalNeverUndoesANewerOrder) {
    servers->worldServer().script("setUnitCommand", testserver::RouteScript::answer(429).after(300).count(1));
    UnitCommandManager::sendNewUnitCommand(move({{12, 10}}));
    ASSERT_TRUE(servers->worldServer().waitForRequests("setUnitCommand", 1, std::chrono::seconds(5)));
    auto second = order(UnitCommand::CommandType::SLEEPING);
    UnitCommandManager::sendNewUnitCommand(second);
    ASSERT_TRUE(waitForAnswers("setUnitCommand", 2));
    settle(std::chrono::milliseconds(600));
    EXPECT_EQ(UnitCommandManager::getCurrentCommand(SPEARMAN), second);
}

TEST_F(UnitOrdersTest, AnUpgradePaysAndItsDeletionRefundsAsTheServerAnswers) {
    const float before = wood();
    UnitCommandManager::sendNewUnitCommand(order(UnitCommand::CommandType::UPGRADE));
    ASSERT_TRUE(waitForAnswers("setUnitCommand", 1));
    const float paid = routes->record().at("playerResources").at("global_resource_storage")[0].get<float>();
    EXPECT_LT(paid, before);
    EXPECT_FLOAT_EQ(wood(), paid);
    UnitCommandManager::deleteUnitCommand({12, 9}, SPEARMAN);
    ASSERT_TRUE(waitForAnswers("deleteUnitCommand", 1));
    EXPECT_FLOAT_EQ(wood(), before);

    servers->worldServer().script("setUnitCommand", testserver::RouteScript::answer(200, R"({"Item1":1})").count(1));
    UnitCommandManager::sendNewUnitCommand(order(UnitCommand::CommandType::UPGRADE));
    ASSERT_TRUE(waitForAnswers("setUnitCommand", 2));
    EXPECT_FLOAT_EQ(wood(), before);  // a malformed answer changes no storage
}

TEST_F(UnitOrdersTest, FreeUnitsAreFoundInTurn) {
    EXPECT_EQ(UnitCommandManager::getNextFreeUnit()->i, OTHER);  // index 1 first after a load
    EXPECT_EQ(UnitCommandManager::getNextFreeUnit()->i, SPEARMAN);
    UnitCommandManager::sendNewUnitCommand(order(UnitCommand::CommandType::SLEEPING));
    UnitCommandManager::sendNewUnitCommand(order(UnitCommand::CommandType::SLEEPING, OTHER, {12, 10}));
    EXPECT_EQ(UnitCommandManager::getNextFreeUnit(), nullptr);
    UnitCommandManager::deleteUnitCommand({12, 9}, SPEARMAN);
    EXPECT_EQ(UnitCommandManager::getNextFreeUnit()->i, SPEARMAN);
    ASSERT_TRUE(waitForAnswers("deleteUnitCommand", 1));
}

}  // namespace
