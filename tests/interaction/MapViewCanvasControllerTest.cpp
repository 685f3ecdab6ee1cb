/*
 * Presses the buttons of the map canvas and checks the resulting toasts, pop-ups and orders sent
 * to the test server. The fixture places one spearman and one settler that also stand in the
 * player's record, so orders for them can be planned, sent, refused and withdrawn. A press changes
 * local state at once while the server's answer comes later, so tests call waitForAnswers() before
 * they read what arrived. The static hooks replace calls that leave the canvas, such as opening a
 * profile, and are put back after each test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/net/NetworkManager.h"
#include "core/ui/SmartButton.h"
#include "core/ui/StackedActivate.h"
#include "engine/VideoPlayer.h"
#include "interaction/KeepOrDestroyElement.h"
#include "interaction/MapCanvasFixture.h"
#include "map/views/MapView.h"
#include "world/model/City.h"
#include "world/model/CivilUnit.h"
#include "world/model/Ruine.h"

namespace {

constexpr int64_t SPEARMAN = 70002;
constexpr int64_t SETTLER = 70004;

class MapViewCanvasControllerTest : public MapCanvasFixture {
protected:
    void SetUp() override {
        MapCanvasFixture::SetUp();
        record = myRecord(eng->nowMs());
        // The ids and hexes repeat those of the entities placed below: "12-9" in the record is the
        // hex {12, 9} on the map. Both sides must agree for an order to find its unit.
        record["units"] = {{{"Item1", SPEARMAN}, {"Item2", "12-9"}, {"Item3", nullptr}, {"Item4", 3}},
                           {{"Item1", SETTLER}, {"Item2", "20-12"}, {"Item3", nullptr}, {"Item4", 0}}};
        useRecord(record);
        UnitCommandManager::init();
        spearman = &place<MilitaryUnit>({12, 9}, SPEARMAN, MY_ID, PlayerEntityType::SPEARMAN);
        settler = &place<CivilUnit>({20, 12}, SETTLER, MY_ID, PlayerEntityType::SETTLER);
    }
    void TearDown() override {
        // The hooks are static, and tests store lambdas in them that capture locals by reference.
        // Left in place, they would refer to variables that are gone.
        MapViewCanvasController::hooks = savedHooks;
        MapCanvasFixture::TearDown();
    }

    void select(PlayerEntity& e) { input->selectEntities({&e}, -1); }
    // Bodies of the order requests sent so far; tests read them by index, so a refused order keeps
    // its place in the list.
    std::vector<nlohmann::json> orders() const { return bodies("setUnitCommand"); }

    nlohmann::json record;
    MilitaryUnit* spearman = nullptr;
    CivilUnit* settler = nullptr;
    MapViewCanvasController::Hooks savedHooks = MapViewCanvasController::hooks;
};

TEST_F(MapViewCanvasControllerTest, TheWinningAlliancePopUpOpensNearTheEndOfTheWorld) {
    struct Case {
        const char* what;
        GameServerInstance::GameServerType type;
        int32_t roundsLeft, endgameroundshold;
        bool tutorialDone, opens;
    };
    // HARDCORE goes by the rounds left: 50 - 30 = 20 opens the pop-up and 51 - 30 = 21 does not.
    // CASUAL goes by endgameroundshold, where 1 opens it even 100 rounds before the end and 0
    // keeps it shut in the last round. The last row meets both conditions and is held back by the
    // tutorial alone.
    const Case cases[] = {
        {"20 rounds before the end", GameServerInstance::GameServerType::HARDCORE, 20, 0, true, true},
        {"21 rounds before the end", GameServerInstance::GameServerType::HARDCORE, 21, 0, true, false},
        {"casual, threshold held", GameServerInstance::GameServerType::CASUAL, 100, 1, true, true},
        {"casual, near the end only", GameServerInstance::GameServerType::CASUAL, 0, 0, true, false},
        {"first tutorial unfinished", GameServerInstance::GameServerType::HARDCORE, 0, 1, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GameServerInstanceElement::GameServerInstance world = *net->getCurrentGameServerInstance();
        world.gameServerType = c.type;
        net->setGameServer(world, "world-token");
        auto& state = *GameStateLoader::currState;
        state.current_GLOBAL_Round = 30;
        state.lastServerRound = 30 + c.roundsLeft;
        state.endgameroundshold = c.endgameroundshold;
        int opened = 0;
        MapViewCanvasController::hooks.tutorialFinished = [&](int32_t id) {
            return id == 0 && c.tutorialDone;
        };
        MapViewCanvasController::hooks.openWinningVellmarkInfoPopup = [&] { ++opened; };
        // The pop-up is decided while a new canvas starts up, so each case builds its own and
        // steps once before counting.
        HandOwnedCanvas* fresh = buildCanvas();
        eng->step(0);
        EXPECT_EQ(opened, c.opens ? 1 : 0);
        // Expected in all the cases, so the highlight does not depend on the pop-up.
        EXPECT_TRUE(fresh->buildCityButton->isHighlighted());
    }
}

TEST_F(MapViewCanvasControllerTest, TheModeFollowsTheShownTick) {
    auto& state = *GameStateLoader::currState;
    // Pairs of round and tick count: rounds 4, 5 and 6 have 5, 3 and 4 ticks. Index 2 with tick 3,
    // counted from zero, is therefore the newest tick and reads 6/6 4/4.
    state.ticksperRound = {{4, 5}, {5, 3}, {6, 4}};
    state.current_GLOBAL_Round = 6;
    MapView::currentRoundIndex = 2;
    MapView::currentTick = 3;
    canvas = buildCanvas();
    ig->mapViewCanvasController = canvas;
    eng->step(0);
    StackedActivate* piece = canvas->deactivateInReplayMode.at(0);
    auto labels = [&] { return text(canvas->currentRoundReplayMode) + " " + text(canvas->currentTickText); };
    EXPECT_TRUE(canvas->isInPlayMode());
    EXPECT_EQ(labels(), "6/6 4/4");

    canvas->decreaseCurrentTick();
    EXPECT_EQ(heard(&SoundStorage::selectTickButton), 1);
    EXPECT_FALSE(canvas->isInPlayMode());
    EXPECT_EQ(labels(), "6/6 3/4");
    EXPECT_FALSE(piece->gameObject().activeSelf());
    // Two steps lead from 3/4 to 1/4, and the third crosses into round 5 at its last tick, 3 of 3.
    for (int k = 0; k < 3; ++k) canvas->decreaseCurrentTick();
    EXPECT_EQ(labels(), "5/6 3/3");
    EXPECT_FALSE(canvas->isInPlayMode());

    // Back to the newest tick, which switches back by itself.
    canvas->modeChangeButtonClicked(false);
    EXPECT_TRUE(canvas->isInPlayMode());
    EXPECT_EQ(labels(), "6/6 4/4");

    // Replay at the newest tick; one step forward only leaves it.
    canvas->modeChangeButtonClicked(true);
    EXPECT_FALSE(canvas->isInPlayMode());
    canvas->increaseCurrentTick();
    EXPECT_TRUE(canvas->isInPlayMode());
    EXPECT_EQ(labels(), "6/6 4/4");

    // Replay is entered twice and left once on purpose. A piece counts its deactivations, so a
    // second one for the same mode would leave the count above zero and the piece hidden in play
    // mode.
    for (int trip = 0; trip < 3; ++trip) {
        canvas->modeChangeButtonClicked(true);
        canvas->modeChangeButtonClicked(true);
        canvas->modeChangeButtonClicked(false);
        canvas->onTickChange();
    }
    for (const StackedActivate* p : canvas->deactivateInReplayMode) {
        EXPECT_EQ(p->getDeactivateCount(), 0);
        EXPECT_TRUE(p->gameObject().activeSelf());
    }
}

TEST_F(MapViewCanvasControllerTest, UpgradeAndDeleteNeedMyTerritoryForAMilitaryUnit) {
    select(*spearman);
    // Allied land is not enough; the hex has to be the player's own.
    input->owners[{12, 9}] = DiplomacyStatus::ALLY;
    canvas->upgradeUnit();
    EXPECT_EQ(warningText(), "unitmustbeinownterritory");
    EXPECT_FALSE(ig->unitUpgradePopup->isOpen());
    // The delete button gives the same warning, so the first toast must be gone for the next check
    // to mean anything.
    hideToasts();
    canvas->deleteUnitButtonPressed();
    EXPECT_EQ(warningText(), "unitmustbeinownterritory");
    EXPECT_FALSE(UnitCommandManager::getCurrentCommand(SPEARMAN));

    input->owners[{12, 9}] = DiplomacyStatus::MINE;
    canvas->deleteUnitButtonPressed();
    EXPECT_EQ(warningText(), "unitwillbedeletednextround");
    ASSERT_TRUE(waitForAnswers("setUnitCommand", 1));
    // The number under which the delete order travels to the server.
    EXPECT_EQ(orders().at(0).at("commandType"), 3);
    canvas->upgradeUnit();
    EXPECT_TRUE(ig->unitUpgradePopup->isOpen());
}

TEST_F(MapViewCanvasControllerTest, AShiningUpgradeButtonCancelsThePlannedUpgrade) {
    select(*spearman);
    input->owners[{12, 9}] = DiplomacyStatus::MINE;
    input->planUnitUpgrade();
    ASSERT_TRUE(waitForAnswers("setUnitCommand", 1));
    // The button's second child is its shine. While it is active, a press withdraws the planned
    // upgrade instead of opening the pop-up.
    canvas->upgradeButton->child(1)->setActive(true);
    canvas->upgradeUnit();
    EXPECT_FALSE(ig->unitUpgradePopup->isOpen());
    // The local order is gone at once, before the server has answered the withdrawal.
    EXPECT_FALSE(UnitCommandManager::getCurrentCommand(SPEARMAN));
    EXPECT_FALSE(canvas->upgradeButton->child(1)->activeSelf());
    ASSERT_TRUE(waitForAnswers("deleteUnitCommand", 1));
}

TEST_F(MapViewCanvasControllerTest, FoundingACityChecksTheSiteAndCelebratesOnlyTheAcceptance) {
    select(*settler);
    // Two hexes from the settler at {20, 12}, which is still too close. Each obstacle is removed
    // before the next is set up, so each warning has a single cause.
    City& city = place<City>({20, 14}, 900, ENEMY_ID, PlayerEntityType::CITY);
    canvas->doUnitAbility();
    EXPECT_EQ(warningText(), "cities_must_be_x_fields_apart 2");
    input->players[city.p].clear();

    Ruine ruin;
    input->ruins[{20, 12}] = {&ruin};
    canvas->doUnitAbility();
    EXPECT_EQ(warningText(), "cities_cannot_be_on_ruin");
    input->ruins.clear();

    input->owners[{20, 12}] = DiplomacyStatus::ENEMY;
    canvas->doUnitAbility();
    EXPECT_EQ(warningText(), "cities_cannot_be_in_claimed_territory");
    input->owners.clear();
    hideToasts();
    // The three refused sites were turned down locally; no request was sent for them.
    EXPECT_TRUE(orders().empty());

    // A refusal shows nothing and restores the previous order.
    servers->worldServer().script("setUnitCommand", testserver::RouteScript::answer(429).count(1));
    canvas->doUnitAbility();
    ASSERT_TRUE(waitForAnswers("setUnitCommand", 1));
    EXPECT_EQ(successText(), "");
    EXPECT_FALSE(UnitCommandManager::getCurrentCommand(SETTLER));

    canvas->doUnitAbility();
    // The order is on its way, but the success text has to wait for the answer.
    EXPECT_EQ(successText(), "");
    ASSERT_TRUE(waitForAnswers("setUnitCommand", 2));
    EXPECT_EQ(successText(), "cityfound_successmessage");
    // Index 0 is the order the server refused; the accepted one follows it.
    EXPECT_EQ(orders().at(1).at("commandType"), 1);
}

TEST_F(MapViewCanvasControllerTest, KeepClosesTheDialogAndDestroySendsTheMoveAgain) {
    select(*spearman);
    auto move = std::make_shared<UnitCommand>();
    move->commandType = UnitCommand::CommandType::MOVE;
    move->uniqueid = SPEARMAN;
    move->startpoint = {12, 9};
    move->moveTo = std::vector<Int2D>{{12, 10}};
    UnitCommandManager::sendNewUnitCommand(move);
    ASSERT_TRUE(waitForAnswers("setUnitCommand", 1));
    City& city = place<City>({12, 11}, 900, ENEMY_ID, PlayerEntityType::CITY);
    city.name = "Ember";

    canvas->showConquerOrDestroyDialog(city);
    EXPECT_TRUE(canvas->keepOrDestroyElement->isOpen());
    EXPECT_EQ(text(canvas->keepOrDestroyElement->keepOrDestroyText), "keep_or_destroy<color=#FFE228>\nEmber");
    canvas->closeConquerOrDestroyDialog();
    EXPECT_FALSE(canvas->keepOrDestroyElement->isOpen());
    settle();  // shows nothing is sent: a request sent now would reach the server within this
    // The move sent earlier already keeps the city, so closing the dialog needs no further
    // request.
    EXPECT_EQ(orders().size(), 1u);

    canvas->showConquerOrDestroyDialog(city);
    canvas->changeToDestroyCommandSettler();
    EXPECT_FALSE(canvas->keepOrDestroyElement->isOpen());
    ASSERT_TRUE(waitForAnswers("setUnitCommand", 2));
    EXPECT_EQ(orders().at(1).at("destroy"), true);
    // The path is unchanged from the first order and only destroy is new. The braces around one
    // text make a JSON list of one element.
    EXPECT_EQ(orders().at(1).at("moveTo"), (nlohmann::json{"12-10"}));
}

TEST_F(MapViewCanvasControllerTest, TheOwnerNameOpensTheProfileOrThePiratesSpeech) {
    int64_t profile = 0;
    MapViewCanvasController::hooks.openPlayerProfile = [&](int64_t id, bool stacked) {
        profile = id;
        EXPECT_FALSE(stacked);
    };
    MilitaryUnit& enemy = place<MilitaryUnit>({14, 9}, 800, ENEMY_ID, PlayerEntityType::SPEARMAN);
    select(enemy);
    canvas->selectedUnitUIplayerNameClicked();
    EXPECT_EQ(profile, ENEMY_ID);

    // Cleared so that a profile opened for the pirate, whose owner id is -1, would show up in the
    // check.
    profile = 0;
    MilitaryUnit& pirate = place<MilitaryUnit>({15, 9}, 801, -1, PlayerEntityType::PIRATESHIPSMALL);
    select(pirate);
    // Made visible by hand so that the click can be seen to hide it when the speech starts.
    canvas->pirateHead->gameObject().setActive(true);
    canvas->selectedUnitUIplayerNameClicked();
    EXPECT_EQ(profile, 0);
    EXPECT_TRUE(canvas->piratePlayer2->isPlaying());
    EXPECT_EQ(canvas->piratePlayer2->targetTextureFill, engine::Color::clear);
    EXPECT_FALSE(canvas->pirateHead->gameObject().activeSelf());
}

}  // namespace
