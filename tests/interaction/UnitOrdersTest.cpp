/*
 * Checks how orders for units travel from the client to the world server and back.
 * UnitCommandManager shows a new order at once, sends it, and on a refusal puts the earlier one
 * back; the tests compare its state with the requests, the server's record and the stored
 * resources. Later tests take the same path through the map input's planning calls and the smart
 * button, and one sends raw bodies to the server. The number given to waitForAnswers is the total
 * for a route since the test began, not since the last wait.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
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
    // The base fixture comes first, and the manager is initialised last, after the record with the
    // two units is in use.
    void SetUp() override {
        MapInputFixture::SetUp();
        record = myRecord(eng->nowMs());
        record["units"] = {{{"Item1", SPEARMAN}, {"Item2", "12-9"}, {"Item3", nullptr}, {"Item4", 3}},
                           {{"Item1", OTHER}, {"Item2", "12-10"}, {"Item3", nullptr}, {"Item4", 3}}};
        useRecord(record);
        UnitCommandManager::init();
    }

    // Builds an order with type, unit and start hex only. The start must be the hex the unit
    // stands on, or the server refuses the order; the defaults fit the first spearman.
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
    // Gives the order the server keeps for a unit. Null means either that the unit has no order or
    // that the record lacks the unit.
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
    // The two orders concern different units and may arrive in either order, so the spearman's
    // request is moved to the front.
    if (sent[0].body.find("70002") == std::string::npos) std::swap(sent[0], sent[1]);
    EXPECT_EQ(sent[0].body, R"({"commandType":2,"uniqueid":70002,"startpoint":"12-9","destination":"0-0",)"
                            R"("moveTo":["12-10","12-11"],"speedOverride":0.0,"destroy":false})");
    // An order that is not a move leaves the field out rather than sending an empty path.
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
    // The spearman stands on 12-9. The first path starts from 12-11, the second leaves out 12-11
    // between 12-10 and 12-12, and the third order shoots at 20-20.
    const Case cases[] = {
        {"not on its hex", move({{12, 12}}, {12, 11})},
        {"path jumps", move({{12, 10}, {12, 12}})},
        {"out of range", farShot},
    };
    size_t n = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UnitCommandManager::sendNewUnitCommand(c.command);
        // The new order is shown before the server has answered. After the refusal the very same
        // object as before must be back, which the pointer comparison checks.
        EXPECT_EQ(UnitCommandManager::getCurrentCommand(SPEARMAN), c.command);
        ASSERT_TRUE(waitForAnswers("setUnitCommand", ++n));
        EXPECT_EQ(UnitCommandManager::getCurrentCommand(SPEARMAN), kept);
    }
    UnitCommandManager::deleteUnitCommand({12, 11}, SPEARMAN);  // not its hex: refused
    // A deletion also takes effect at once and is undone by its refusal.
    EXPECT_FALSE(UnitCommandManager::getCurrentCommand(SPEARMAN));
    ASSERT_TRUE(waitForAnswers("deleteUnitCommand", 1));
    EXPECT_EQ(UnitCommandManager::getCurrentCommand(SPEARMAN), kept);
    EXPECT_EQ(serverOrder(SPEARMAN).at("moveTo"), (nlohmann::json{"12-10"}));
    EXPECT_EQ(warningText(), "");  // refusals restore without a message
}

TEST_F(UnitOrdersTest, ALateRefusalNeverUndoesANewerOrder) {
    servers->worldServer().script("setUnitCommand", testserver::RouteScript::answer(429).after(300).count(1));
    UnitCommandManager::sendNewUnitCommand(move({{12, 10}}));
    // The first order must have reached the server before the second is given, so that the
    // scripted refusal belongs to the first.
    ASSERT_TRUE(servers->worldServer().waitForRequests("setUnitCommand", 1, std::chrono::seconds(5)));
    auto second = order(UnitCommand::CommandType::SLEEPING);
    UnitCommandManager::sendNewUnitCommand(second);
    ASSERT_TRUE(waitForAnswers("setUnitCommand", 2));
    // Restoring what was there before the first order would wipe out the second, so the refusal
    // must change nothing once a newer order exists.
    EXPECT_EQ(UnitCommandManager::getCurrentCommand(SPEARMAN), second);
}

using UnitOrdersThreaded = UnitOrdersTest;

// Orders given in quick succession reach a world server that is slow with the first one: it keeps
// whatever arrives last, so the client must not send the next order about a unit before the answer to
// the previous one.
TEST_F(UnitOrdersThreaded, ASlowServerKeepsTheOrderTheClientShows) {
    struct Server {
        std::mutex mutex;
        std::condition_variable changed;
        int applied = 0;
        nlohmann::json kept;  // the spearman's order as the server keeps it
    };
    // Ownership is shared with the handlers, which the server stores and which must not be left
    // with a dead local.
    auto server = std::make_shared<Server>();
    // Makes the handler for one of the two routes. Both write to the same state, so the request
    // applied last decides what is kept.
    const auto route = [server](bool deletes) {
        return [server, deletes](const testserver::RecordedRequest& r) {
            // The wait below needs a lock it can release, or the other two handlers could not get
            // in to raise applied.
            std::unique_lock lock(server->mutex);
            const nlohmann::json body = nlohmann::json::parse(r.body);
            // Of the three requests just the move carries moveTo. Were they sent at once, the
            // deletion and the sleeping order would raise applied to 2, and the move would be
            // applied last and kept instead of the newest order.
            if (!deletes && body.contains("moveTo")) {
                // The first order is held until the other two are applied, or for 2 s when they do
                // not come (they wait for its answer).
                server->changed.wait_for(lock, std::chrono::seconds(2), [&] { return server->applied == 2; });
            }
            server->kept = deletes ? nlohmann::json() : body;
            ++server->applied;
            server->changed.notify_all();
            return testserver::Reply{200, ""};
        };
    };
    servers->worldServer().handle("setUnitCommand", route(false));
    servers->worldServer().handle("deleteUnitCommand", route(true));
    int accepted = 0;
    auto sub = UnitCommandManager::commandAccepted.subscribe([&](const UnitCommand&) { ++accepted; });

    UnitCommandManager::sendNewUnitCommand(move({{12, 10}, {12, 11}}));
    UnitCommandManager::deleteUnitCommand({12, 9}, SPEARMAN);
    const auto last = order(UnitCommand::CommandType::SLEEPING);
    UnitCommandManager::sendNewUnitCommand(last);
    ASSERT_TRUE(pumpUntil(
        [&] {
            // The handlers change applied, so it is read under their lock. It reaches 3 for the
            // two orders and the deletion, while accepted reaches 2, as the deletion raises no
            // commandAccepted.
            std::lock_guard lock(server->mutex);
            return server->applied == 3 && accepted == 2;
        },
        std::chrono::seconds(30)));
    EXPECT_EQ(UnitCommandManager::getCurrentCommand(SPEARMAN), last);
    std::lock_guard lock(server->mutex);
    // The expected order goes through text and back, as the request did, so both sides are
    // compared in the same parsed form.
    EXPECT_EQ(server->kept, nlohmann::json::parse(last->toJson().dump()));
    // Each went out as it was given.
    const auto sent = servers->worldServer().requests("deleteUnitCommand");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(sent[0].body), (nlohmann::json{{"Item1", "12-9"}, {"Item2", SPEARMAN}}));
}

TEST_F(UnitOrdersTest, AnUpgradePaysAndItsDeletionRefundsAsTheServerAnswers) {
    const float before = wood();
    UnitCommandManager::sendNewUnitCommand(order(UnitCommand::CommandType::UPGRADE));
    ASSERT_TRUE(waitForAnswers("setUnitCommand", 1));
    // The server sets the price: its storage after the order is the expected value, and the client
    // must show the same.
    const float paid = routes->record().at("playerResources").at("global_resource_storage")[0].get<float>();
    EXPECT_LT(paid, before);
    EXPECT_FLOAT_EQ(wood(), paid);
    UnitCommandManager::deleteUnitCommand({12, 9}, SPEARMAN);
    ASSERT_TRUE(waitForAnswers("deleteUnitCommand", 1));
    EXPECT_FLOAT_EQ(wood(), before);
    // Replacing an upgrade refunds it too.
    UnitCommandManager::sendNewUnitCommand(order(UnitCommand::CommandType::UPGRADE));
    ASSERT_TRUE(waitForAnswers("setUnitCommand", 2));
    EXPECT_FLOAT_EQ(wood(), paid);
    UnitCommandManager::sendNewUnitCommand(order(UnitCommand::CommandType::SLEEPING));
    ASSERT_TRUE(waitForAnswers("setUnitCommand", 3));
    EXPECT_FLOAT_EQ(wood(), before);

    // The status says success but the body holds just Item1, so the client must keep the storage
    // it has.
    servers->worldServer().script("setUnitCommand",
                                  testserver::RouteScript::answer(200, R"({"Item1":1})").count(1));
    UnitCommandManager::sendNewUnitCommand(order(UnitCommand::CommandType::UPGRADE));
    ASSERT_TRUE(waitForAnswers("setUnitCommand", 4));
    EXPECT_FLOAT_EQ(wood(), before);  // a malformed answer changes no storage
}

TEST_F(UnitOrdersTest, FreeUnitsAreFoundInTurn) {
    EXPECT_EQ(UnitCommandManager::getNextFreeUnit()->i, OTHER);  // index 1 first after a load
    EXPECT_EQ(UnitCommandManager::getNextFreeUnit()->i, SPEARMAN);
    UnitCommandManager::sendNewUnitCommand(order(UnitCommand::CommandType::SLEEPING));
    UnitCommandManager::sendNewUnitCommand(order(UnitCommand::CommandType::SLEEPING, OTHER, {12, 10}));
    // With both units ordered there is none left to return. The deletion below then frees the
    // spearman at once, before its answer is awaited.
    EXPECT_EQ(UnitCommandManager::getNextFreeUnit(), nullptr);
    UnitCommandManager::deleteUnitCommand({12, 9}, SPEARMAN);
    EXPECT_EQ(UnitCommandManager::getNextFreeUnit()->i, SPEARMAN);
    ASSERT_TRUE(waitForAnswers("deleteUnitCommand", 1));
}

TEST_F(UnitOrdersTest, AShipAndItsCargoNeverBothKeepAnOrder) {
    constexpr int64_t SHIP = 70004, CARGO = 70005;
    const Int2D sea{14, 9};
    // Both units stand on 14-9 in the record, and the extended record is put in use again so that
    // their orders can be accepted.
    record["units"].push_back({{"Item1", SHIP}, {"Item2", "14-9"}, {"Item3", nullptr}, {"Item4", 12}});
    record["units"].push_back({{"Item1", CARGO}, {"Item2", "14-9"}, {"Item3", nullptr}, {"Item4", 3}});
    useRecord(record);
    TransportUnit& ship = place<TransportUnit>(sea, SHIP, MY_ID, PlayerEntityType::TRANSPORTSHIP);
    auto cargo = std::make_shared<MilitaryUnit>();
    cargo->p = sea;
    cargo->i = CARGO;
    cargo->o = MY_ID;
    cargo->b = true;
    ship.a.push_back(cargo);

    // The first cargo order meets no order of the ship and causes no warning. Next the ship's
    // order removes the cargo's, and then a new cargo order removes the ship's; each removal
    // leaves its own warning.
    UnitCommandManager::sendNewUnitCommand(order(UnitCommand::CommandType::SLEEPING, CARGO, sea));
    ASSERT_TRUE(waitForAnswers("setUnitCommand", 1));
    EXPECT_EQ(warningText(), "");
    UnitCommandManager::sendNewUnitCommand(order(UnitCommand::CommandType::SLEEPING, SHIP, sea));
    ASSERT_TRUE(waitForAnswers("setUnitCommand", 2));
    EXPECT_FALSE(UnitCommandManager::getCurrentCommand(CARGO));
    EXPECT_EQ(warningText(), "warning-loaded-commands-aborted");
    UnitCommandManager::sendNewUnitCommand(order(UnitCommand::CommandType::SLEEPING, CARGO, sea));
    ASSERT_TRUE(waitForAnswers("setUnitCommand", 3));
    EXPECT_FALSE(UnitCommandManager::getCurrentCommand(SHIP));
    EXPECT_TRUE(UnitCommandManager::getCurrentCommand(CARGO));
    EXPECT_EQ(warningText(), "warning-transportship-command-aborted");
}

TEST_F(UnitOrdersTest, OneTapOrdersForTheSelectedUnit) {
    MilitaryUnit& unit = place<MilitaryUnit>({12, 9}, SPEARMAN, MY_ID, PlayerEntityType::SPEARMAN);
    input->selectEntities({&unit}, 0);
    input->planCitySpawn();
    EXPECT_EQ(UnitCommandManager::getCurrentCommand(SPEARMAN)->commandType,
              UnitCommand::CommandType::CITYSPAWN);
    ASSERT_FALSE(analytics().empty());
    EXPECT_EQ(analytics().back().name, "cityFoundCommand");
    // Each call replaces the order before it. planUnitDelete gives an order of type DELETE through
    // setUnitCommand and does not take an order back, hence four answers on that route.
    input->planUnitUpgrade();
    input->planUnitSleep();
    input->planUnitDelete();
    EXPECT_EQ(UnitCommandManager::getCurrentCommand(SPEARMAN)->commandType, UnitCommand::CommandType::DELETE);
    ASSERT_TRUE(waitForAnswers("setUnitCommand", 4));
}

TEST_F(UnitOrdersTest, TheDestroyChoiceResendsACopyOfTheStoredMove) {
    MilitaryUnit& unit = place<MilitaryUnit>({12, 9}, SPEARMAN, MY_ID, PlayerEntityType::WARLORD);
    input->selectEntities({&unit}, 0);
    input->changeToDestroyCommand();  // nothing stored: nothing sent
    auto conquer = move({{12, 10}});
    UnitCommandManager::sendNewUnitCommand(conquer);
    ASSERT_TRUE(waitForAnswers("setUnitCommand", 1));
    // The resend is refused, which puts the stored order back. Its flag must still be false, as
    // the change belongs on a copy; the resent request, at index 1 after the original move,
    // carries true.
    servers->worldServer().script("setUnitCommand", testserver::RouteScript::answer(429).count(1));
    input->changeToDestroyCommand();
    EXPECT_TRUE(UnitCommandManager::getCurrentCommand(SPEARMAN)->destroy);
    ASSERT_TRUE(waitForAnswers("setUnitCommand", 2));
    EXPECT_EQ(UnitCommandManager::getCurrentCommand(SPEARMAN), conquer);
    EXPECT_FALSE(conquer->destroy);
    EXPECT_TRUE(bodies("setUnitCommand")[1].at("destroy").get<bool>());
}

TEST_F(UnitOrdersTest, CitiesNeedRoomAsFarAsASettlerSees) {
    // The cases are built on a vision range of 2, so the test stops here if the tables say
    // otherwise.
    ASSERT_EQ(ConfigManager::getUnitConfig(PlayerEntityType::SETTLER, 0).visionrange, 2);
    place<City>({10, 10}, 1, ENEMY_ID, PlayerEntityType::NONE);
    struct Case {
        Int2D pos;
        bool far;
    };
    // The city is on 10-10. A hex two steps away is too close, one three steps away is far enough,
    // and the city's own hex is refused too.
    for (const Case& c :
         {Case{{12, 10}, false}, Case{{13, 10}, true}, Case{{10, 10}, false}, Case{{30, 30}, true}}) {
        SCOPED_TRACE(c.pos.toText());
        EXPECT_EQ(input->farEnoughFromOtherCitiesToSpawn(c.pos), c.far);
    }
}

TEST_F(UnitOrdersTest, TheServerRefusesWhatCannotBeOrdered) {
    record["units"][1]["Item5"] = 8;  // the spearman's last level
    record["playerResources"]["global_resource_storage"] = {30, 5000, 5000, 5000, 500, 0};
    // The changed record is given to the server's routes, which judge the raw requests below
    // without the client's manager in between.
    routes->setRecord(record);
    struct Case {
        const char* body;
        int status;
    };
    // The status tells two kinds apart. 429 is for a readable order the server will not take, such
    // as an empty path, an unknown unit or an upgrade past the last level; 400 is for a body that
    // is no valid order, such as an unknown type, a missing start hex or an array.
    const Case cases[] = {
        {R"({"commandType":2,"uniqueid":70002,"startpoint":"12-9","destination":"0-0","moveTo":["12-10"]})",
         200},
        {R"({"commandType":2,"uniqueid":70002,"startpoint":"12-9","destination":"0-0","moveTo":[]})", 429},
        {R"({"commandType":5,"uniqueid":99,"startpoint":"12-9","destination":"0-0"})", 429},
        {R"({"commandType":4,"uniqueid":70003,"startpoint":"12-10","destination":"0-0"})", 429},
        // 62 x 0.5 = 31 wood for the next level, 30 stored
        {R"({"commandType":4,"uniqueid":70002,"startpoint":"12-9","destination":"0-0"})", 429},
        {R"({"commandType":9,"uniqueid":70002,"startpoint":"12-9","destination":"0-0"})", 400},
        {R"({"commandType":5,"uniqueid":70002,"destination":"0-0"})", 400},
        {"[1]", 400},
    };
    // Zero stands for an answer that has not come, and the pump below runs until none is left. The
    // answers may come in any order, as each callback writes to its own index.
    std::vector<int> got(std::size(cases), 0);
    for (size_t k = 0; k < std::size(cases); ++k)
        ig->requestWithCallbackOnMe(
            false, "setUnitCommand", [&got, k](const WebanswerSmall& a) { got[k] = a.responseCode; },
            std::string(cases[k].body), true, std::vector<int32_t>{400, 429});
    ASSERT_TRUE(pumpUntil([&] { return std::count(got.begin(), got.end(), 0) == 0; }));
    for (size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(cases[k].body);
        EXPECT_EQ(got[k], cases[k].status);
    }
}

TEST_F(UnitOrdersTest, TheSmartButtonGoesToFreeUnitsThenToTheCitiesInTurn) {
    place<MilitaryUnit>({12, 9}, SPEARMAN, MY_ID, PlayerEntityType::SPEARMAN);
    // The ship is not in the record and so is not offered as a free unit. It carries the second
    // spearman, who is not placed on the map separately, so the button has to find that unit
    // through the ship.
    TransportUnit& ship = place<TransportUnit>({12, 10}, 70009, MY_ID, PlayerEntityType::TRANSPORTSHIP);
    auto cargo = std::make_shared<MilitaryUnit>();
    cargo->p = {12, 10};
    cargo->i = OTHER;
    cargo->o = MY_ID;
    cargo->b = true;
    ship.a.push_back(cargo);
    place<City>({12, 7}, CAPITAL, MY_ID, PlayerEntityType::NONE);  // the town's hex is not loaded
    // Clears the sound log first, so heard counts the sounds of this press only, and gives the
    // selected entity's id or -1. A press that selects nothing new gives the id selected before.
    auto press = [&] {
        engine::AudioLog::clear();
        input->onSmartButtonPressed();
        const PlayerEntity* e = input->getSelectedEntity();
        return e ? e->i : -1;
    };
    // Runs frames until the camera has arrived, at most 600, so that a camera that never arrives
    // fails the check instead of hanging the test.
    auto focusedHex = [&] {
        for (int k = 0; k < 600 && !camera->reachedTransitionTarget(); ++k) eng->step(DT);
        return Utils::vecToCoord(camera->getFocusPoint());
    };

    EXPECT_EQ(press(), OTHER);  // the second unit first after a load; carried by the ship
    EXPECT_EQ(press(), SPEARMAN);
    EXPECT_EQ(focusedHex(), Int2D(12, 9));
    UnitCommandManager::sendNewUnitCommand(order(UnitCommand::CommandType::SLEEPING));
    UnitCommandManager::sendNewUnitCommand(order(UnitCommand::CommandType::SLEEPING, OTHER, {12, 10}));
    // Every unit ordered: the cities in turn.
    EXPECT_EQ(press(), SPEARMAN);  // the town's hex holds nothing loaded: only the sound
    EXPECT_EQ(heard(&SoundStorage::standardButton), 1);
    EXPECT_EQ(focusedHex(), Int2D(20, 21));
    EXPECT_EQ(press(), CAPITAL);
    EXPECT_EQ(focusedHex(), Int2D(12, 7));
    EXPECT_EQ(press(), CAPITAL);  // the town again
    EXPECT_EQ(focusedHex(), Int2D(20, 21));
    // A free unit comes before the cities again as soon as its order is deleted.
    UnitCommandManager::deleteUnitCommand({12, 9}, SPEARMAN);
    EXPECT_EQ(press(), SPEARMAN);
    ASSERT_TRUE(waitForAnswers("setUnitCommand", 2));
    ASSERT_TRUE(waitForAnswers("deleteUnitCommand", 1));

    // Without cities: my capital's hex.
    me().realtimeCities.clear();
    me().capitalPosition = {20, 15};
    // The spearman is still selected from the press before; this press just moves the camera and
    // plays the sound.
    EXPECT_EQ(press(), SPEARMAN);
    EXPECT_EQ(heard(&SoundStorage::standardButton), 1);
    EXPECT_EQ(focusedHex(), Int2D(20, 15));
    // While a tutorial holds the camera nothing moves.
    camera->setDirectInputEnabled(false);
    // The position is changed so that a camera that followed it would show up; it has to stay on
    // 20-15.
    me().capitalPosition = {12, 9};
    press();
    EXPECT_EQ(focusedHex(), Int2D(20, 15));
}

}  // namespace
