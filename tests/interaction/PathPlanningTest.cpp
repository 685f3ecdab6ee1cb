/*
 * Drives the planning of unit orders from the finger to the server and checks each stage on the
 * way. Touches are stepped through the engine one frame at a time, the input controller turns them
 * into a planned path, and lifting the finger confirms it as a setUnitCommand request to the test
 * server. Tests then compare the plan, the drawn pieces, the sounds and warnings, and the request
 * bodies. Units have to be in both the player's record and the map, which addUnit takes care of.
 * Requests are counted from the start of a test, so each wait names the running total.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ui/SmartText.h"
#include "engine/ui/RichText.h"
#include "interaction/KeepOrDestroyElement.h"
#include "interaction/MapInputFixture.h"
#include "interaction/MapViewCanvasController.h"
#include "interaction/UnitCommandManager.h"
#include "world/model/CivilUnit.h"

namespace {

using Mode = UnitInputController::ControlMode;
using Type = UnitCommand::CommandType;

constexpr int64_t SPEARMAN_ID = 70002;

// My record with the units a test adds (the same on the server), the path sounds named, the map's
// canvas for the keep-or-destroy choice, and touches that follow the finger frame by frame.
class PathPlanningTest : public MapInputFixture {
protected:
    void SetUp() override {
        MapInputFixture::SetUp();
        record = myRecord(eng->nowMs());
        // Starts from an empty list, so the record holds just the units that addUnit appends.
        record["units"] = nlohmann::json::array();
        // The two clips get distinct names because heardClip tells them apart by name alone.
        for (auto sound : {&SoundStorage::pathPlanSound, &SoundStorage::pathPlanFightSound})
            (g->soundStorage->*sound).clip_DE =
                engine::AudioClip{sound == &SoundStorage::pathPlanSound ? "pathPlan" : "pathPlanFight", 0.1f};
        canvas =
            MapViewCanvasController::build(*eng->createObject("MapCanvas"), *eng->createObject("MenuCanvas"));
        ig->mapViewCanvasController = canvas;
    }
    void TearDown() override {
        // The hooks are static and a test may have stored lambdas that capture its local variables
        // by reference. Left in place, they would refer to variables that no longer exist.
        MapViewInputController::hooks = {};
        MapInputFixture::TearDown();
    }

    // A unit of mine in my record (with its order) and on the map.
    template <class T>
    T& addUnit(int64_t id, Int2D hex, PlayerEntityType type, std::optional<UnitCommand> order = {}) {
        // The record grows with each call, so units added earlier stay in it. A unit without an
        // order gets a null Item3.
        record["units"].push_back({{"Item1", id},
                                   {"Item2", hex.toText()},
                                   {"Item3", order ? nlohmann::json(order->toJson()) : nlohmann::json()},
                                   {"Item4", static_cast<int32_t>(type)}});
        // The record is put in use before UnitCommandManager::init, so that the manager starts
        // from one that already contains this unit and its order.
        useRecord(record);
        UnitCommandManager::init();
        return place<T>(hex, id, MY_ID, type);
    }
    // The path leaves out the start hex: a unit on 12-8 that walks east begins its path with 13-8.
    static UnitCommand moveOrder(int64_t id, Int2D start, std::vector<Int2D> path) {
        UnitCommand c;
        c.commandType = Type::MOVE;
        c.uniqueid = id;
        c.startpoint = start;
        c.moveTo = std::move(path);
        return c;
    }

    // Each finger helper steps a frame after its touch, so the controller has handled it before
    // the test looks at the plan.
    void fingerDown(Int2D hex) {
        eng->input().touchDown(0, screenOf(hex));
        eng->step(DT);
    }
    void fingerTo(Int2D hex) {
        eng->input().touchMove(0, screenOf(hex));
        eng->step(DT);
    }
    void fingerUp(Int2D hex) {
        eng->advanceClock(500);  // not a tap
        eng->input().touchUp(0, screenOf(hex));
        eng->step(DT);
    }

    // The drawn order of the unit as "piece(child, ...)" texts of its pieces; "-" when undrawn.
    std::string drawn(int64_t id) const {
        // Both a missing entry and a handle whose object is gone give "-". A root that exists but
        // has no pieces gives an empty text instead, so the two cases stay distinct.
        const auto* handle = input->visibleCommands.tryGet(id);
        const engine::GameObject* root = handle ? handle->get() : nullptr;
        if (!root) return "-";
        std::string out;
        for (const engine::GameObject* piece : root->children())
            out += (out.empty() ? "" : " ") + describe(*piece);
        return out;
    }
    static std::string describe(const engine::GameObject& o) {
        // Recurses depth first: the first child opens the bracket and the last closes it, so A
        // with the children B and C, where C holds D, reads "A(B, C(D))". A leaf is just its name.
        std::string out = o.name();
        const auto children = o.children();
        for (size_t k = 0; k < children.size(); ++k)
            out += (k == 0 ? "(" : ", ") + describe(*children[k]) + (k + 1 == children.size() ? ")" : "");
        return out;
    }
    static int heardClip(const std::string& clip) {
        // Counts since the last AudioLog::clear, so clear the log before the action under test.
        int n = 0;
        for (const auto& e : engine::AudioLog::entries()) n += e.clip == clip ? 1 : 0;
        return n;
    }
    void setForest(Int2D hex) {
        // Replaces the whole tile, so anything set earlier for this hex is lost.
        HexTile t = HexTile::getDefault(hex);
        t.t = HexTerrain::LAND;
        t.h = HexHumidity::PLAIN;
        t.f = true;
        t.fR = t.fT = 0;
        GameStateLoader::currState->tileStore.tiles.insert_or_assign(hex, t);
    }
    void playOnCasualWorld() {
        GameServerInstanceElement::GameServerInstance world;
        // The address is still the test server's, so orders arrive there as before; what changes
        // is the type of world the client believes it is on.
        world.ip = "127.0.0.1";
        world.port = servers->worldServer().port();
        world.gameServerType = GameServerInstanceElement::GameServerInstance::GameServerType::CASUAL;
        net->setGameServer(world, "world-token");
    }

    nlohmann::json record;
    MapViewCanvasController* canvas = nullptr;
};

TEST_F(PathPlanningTest, TheFingerDrawsThePathHexByHex) {
    const Int2D unit{12, 9};
    addUnit<MilitaryUnit>(SPEARMAN_ID, unit, PlayerEntityType::SPEARMAN);
    // Water is refused to the spearman unless something stands there for it: the enemy city on
    // 16-9 and my ship on 16-10 make their hexes acceptable, while the empty 15-8 stays refused.
    place<TransportUnit>({16, 10}, 70009, MY_ID, PlayerEntityType::TRANSPORTSHIP);
    place<City>({16, 9}, 600, ENEMY_ID, PlayerEntityType::NONE);
    setTile({14, 8}, HexTerrain::WATER, -1);  // known, never in full vision
    setTile({15, 8}, HexTerrain::WATER, 0);   // seen water, nobody there
    setTile({16, 9}, HexTerrain::WATER, 0);   // a city's hex
    setTile({16, 10}, HexTerrain::WATER, 0);  // my ship's hex
    input->sendOrders = true;
    tap(unit);
    ASSERT_EQ(input->controlMode, Mode::ENTITY_SELECTED);

    // An order to start from; then back onto the unit with one hex planned: lifting keeps it.
    fingerDown(unit);
    fingerTo({13, 9});
    fingerUp({13, 9});
    ASSERT_TRUE(waitForAnswers("setUnitCommand", 1));
    // Kept for comparison, to show that the abandoned drag below leaves the stored order
    // unchanged.
    const auto stored = UnitCommandManager::getCurrentCommand(SPEARMAN_ID);
    ASSERT_TRUE(stored);
    fingerDown(unit);
    fingerTo({13, 9});
    EXPECT_EQ(input->plannedPath, (std::vector<Int2D>{{13, 9}}));
    fingerTo(unit);
    EXPECT_TRUE(input->plannedPath.empty());
    // The stored order is not drawn during a drag, so with an empty plan nothing is left to show.
    // It reappears once the finger is lifted.
    EXPECT_EQ(drawn(SPEARMAN_ID), "-");
    fingerUp(unit);
    settle();  // shows nothing is sent: a request sent now would reach the server within this
    EXPECT_EQ(servers->worldServer().requests("setUnitCommand").size(), 1u);
    EXPECT_EQ(UnitCommandManager::getCurrentCommand(SPEARMAN_ID), stored);
    EXPECT_EQ(drawn(SPEARMAN_ID), "PathLine1Sprite(PathPoint1Sprite)");

    struct Step {
        Int2D finger;
        std::vector<Int2D> path;
    };
    // The rows run within one drag and each starts from the plan the row before it left, so they
    // cannot be reordered. Returning to the hex before the last removes the last one: from 13-9,
    // 14-9 back to 13-9. Going back further is refused: with 13-9, 14-9, 15-9, 16-9 planned, 14-9
    // is two behind the end and changes nothing. In the same way the unit's own hex empties a plan
    // of one hex but not one of two.
    const Step steps[] = {
        {{13, 9}, {{13, 9}}},
        {{14, 9}, {{13, 9}, {14, 9}}},
        {{13, 9}, {{13, 9}}},  // back one hex
        {{14, 9}, {{13, 9}, {14, 9}}},
        {{14, 8}, {{13, 9}, {14, 9}}},  // never in full vision: refused
        {{15, 8}, {{13, 9}, {14, 9}}},  // seen water: refused
        {unit, {{13, 9}, {14, 9}}},     // the unit's own hex
        {{13, 9}, {{13, 9}}},
        {{14, 9}, {{13, 9}, {14, 9}}},
        {{15, 9}, {{13, 9}, {14, 9}, {15, 9}}},  // not in the tile store
        {{16, 9}, {{13, 9}, {14, 9}, {15, 9}, {16, 9}}},
        {{14, 9}, {{13, 9}, {14, 9}, {15, 9}, {16, 9}}},  // a path never crosses itself
        {{16, 10}, {{13, 9}, {14, 9}, {15, 9}, {16, 9}, {16, 10}}},
    };
    fingerDown(unit);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.finger.toText());
        fingerTo(s.finger);
        EXPECT_EQ(input->plannedPath, s.path);
    }
    // The spearman walks 2: the first two pieces within its range.
    EXPECT_EQ(drawn(SPEARMAN_ID),
              "PathLine1Sprite(PathPoint1Sprite) PathLine1Sprite(PathPoint1Sprite) "
              "PathLine2Sprite(PathPoint2Sprite) PathLine2Sprite(PathPoint2Sprite(EnemyTargetCircleDecal)) "
              "PathLine2Sprite(PathPoint2Sprite)");
    fingerUp({16, 10});
    ASSERT_TRUE(waitForAnswers("setUnitCommand", 2));
    // Index 1 because the first drag already sent one request. Hexes travel as "x-y" texts, and
    // the unit's start is not among them.
    EXPECT_EQ(bodies("setUnitCommand")[1].at("moveTo"),
              (nlohmann::json{"13-9", "14-9", "15-9", "16-9", "16-10"}));
    EXPECT_TRUE(input->plannedPath.empty());
}

TEST_F(PathPlanningTest, PiecesTellRangeAndWhoseOrderItIs) {
    constexpr int64_t SETTLER = 70010, NEAR = 70011, AT_NINE = 70012, AT_TEN = 70013, ARCHER = 70014;
    setForest({13, 8});
    place<MilitaryUnit>({15, 10}, 1, ENEMY_ID, PlayerEntityType::SPEARMAN);
    CivilUnit& settler = addUnit<CivilUnit>(SETTLER, {12, 8}, PlayerEntityType::SETTLER,
                                            moveOrder(SETTLER, {12, 8}, {{13, 8}, {14, 8}, {15, 8}}));
    addUnit<MilitaryUnit>(NEAR, {14, 10}, PlayerEntityType::SPEARMAN, moveOrder(NEAR, {14, 10}, {{15, 10}}));
    // The selected settler stands at x 12 in the same row, so this spearman is 21 - 12 = 9 hexes
    // away and the next one 22 - 12 = 10. The first order is expected to be drawn and the second
    // not. The path of the nearer one ends on 22-8, itself 10 away, and is still drawn.
    addUnit<MilitaryUnit>(AT_NINE, {21, 8}, PlayerEntityType::SPEARMAN,
                          moveOrder(AT_NINE, {21, 8}, {{22, 8}}));
    addUnit<MilitaryUnit>(AT_TEN, {22, 8}, PlayerEntityType::SPEARMAN, moveOrder(AT_TEN, {22, 8}, {{23, 8}}));
    // The command type stays at its default, which is drawn as a ranged attack.
    UnitCommand shot;
    shot.uniqueid = ARCHER;
    shot.startpoint = {13, 10};
    shot.destination = {15, 10};
    addUnit<MilitaryUnit>(ARCHER, {13, 10}, PlayerEntityType::ARCHER, shot);

    // Selected after the orders are in place, because the drawing is expected to cover the orders
    // of the other units as well.
    input->selectEntities({&settler}, 0);
    // Forest costs 2 of the settler's 2.
    EXPECT_EQ(drawn(SETTLER),
              "PathLine1Sprite(PathPoint1Sprite) PathLine2Sprite(PathPoint2Sprite) "
              "PathLine2Sprite(PathPoint2Sprite)");
    // A civil unit's path shows no target; another military unit's does.
    EXPECT_EQ(drawn(NEAR), "PathLine3Sprite(PathPoint3Sprite(EnemyTargetCircleDecal))");
    // Pieces numbered 3 belong to units that are not selected; 1 and 2 are the selected unit's
    // hexes within and beyond its range. There is no target circle here because 22-8 holds my own
    // spearman, not an enemy.
    EXPECT_EQ(drawn(AT_NINE), "PathLine3Sprite(PathPoint3Sprite)");
    EXPECT_EQ(drawn(AT_TEN), "-");
    // The arrow's shaft reaches from the shooter to the target.
    EXPECT_EQ(drawn(ARCHER), "EnemyTargetCircleDecal RangedAttackArrow(Shaft)");
    // Child 1 is the arrow, after the target circle, as in the text checked above.
    const engine::GameObject* arrow = input->visibleCommands.tryGet(ARCHER)->get()->child(1);
    EXPECT_FLOAT_EQ(arrow->transform().localScale.z,
                    0.8f * Utils::distanceInTilewidthFractions({13, 10}, {15, 10}));
    // The selected unit's order is drawn last, on top.
    EXPECT_EQ(input->visibleUnitCommandParent->children().back()->name(), "unitcommand-70010");
}

TEST_F(PathPlanningTest, ConfirmationWarnsAndChoosesButAlwaysSends) {
    constexpr int64_t WARLORD = 70020, FIRST_CITY = 600, LAST_CITY = 601;
    // The names have to be "city" plus the id, since the expected dialog text is put together from
    // the id.
    place<City>({13, 9}, FIRST_CITY, ENEMY_ID, PlayerEntityType::NONE).name = "city600";
    place<City>({14, 9}, LAST_CITY, ENEMY_ID, PlayerEntityType::NONE).name = "city601";
    place<MilitaryUnit>({13, 11}, 1, ENEMY_ID, PlayerEntityType::SPEARMAN);
    CivilUnit& warlord = addUnit<CivilUnit>(WARLORD, {12, 9}, PlayerEntityType::WARLORD);
    MilitaryUnit& spearman = addUnit<MilitaryUnit>(SPEARMAN_ID, {12, 11}, PlayerEntityType::SPEARMAN);
    addUnit<MilitaryUnit>(70003, {12, 12}, PlayerEntityType::SPEARMAN);
    // Takes the place of the stored flag behind the two hooks. It is not reset between cases, so
    // once the fourth case sets it the fifth sees it as well; a case added after those has to
    // expect true.
    bool conflicting = false;
    MapViewInputController::hooks.conflictingMovePlanned = [&] { return conflicting; };
    MapViewInputController::hooks.setConflictingMovePlanned = [&] { conflicting = true; };
    input->sendOrders = true;

    // The function in "before" runs just ahead of the selection, and a dialogFor of -1 means that
    // no dialog text is expected.
    struct Case {
        const char* name;
        PlayerEntity* unit;
        std::vector<Int2D> path;
        std::function<void()> before;
        const char* sound;
        const char* warning;
        int64_t dialogFor;
        bool conflict;
    };
    // What a case changes lasts into the later ones: the unconquerable enemy from the second case
    // on, the casual world from the fifth. The casual world therefore comes last, as it would turn
    // the earlier fight into a warning.
    const Case cases[] = {
        {"a warlord through two enemy cities chooses for the last",
         &warlord,
         {{13, 9}, {14, 9}},
         [] {},
         "pathPlan",
         "",
         LAST_CITY,
         false},
        {"an owner that cannot be conquered only warns",
         &warlord,
         {{13, 9}, {14, 9}},
         [&] { me().notConquerablePlayers = {ENEMY_ID}; },
         "pathPlan",
         "not-conquerable-player-warning",
         -1,
         false},
        {"a fight", &spearman, {{13, 11}}, [] {}, "pathPlanFight", "", -1, false},
        {"onto my own spearman", &spearman, {{12, 12}}, [] {}, "pathPlan", "", -1, true},
        {"the casual-world rule protects the enemy",
         &spearman,
         {{13, 11}},
         [&] { playOnCasualWorld(); },
         "pathPlan",
         "casual-world-wont-attack-warning",
         -1,
         true},
    };
    // Running total of requests. Each case waits for one more than the case before, which proves
    // that its order was sent even when it drew a warning or a dialog.
    size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case's sound has ended.
        eng->advanceClock(1000);
        eng->step(DT);
        engine::AudioLog::clear();
        // Hides the toast and empties the dialog text, so that a message from an earlier case is
        // not read as this one's.
        if (engine::GameObject* toast = g->toastManager->messageWarning.get()) toast->setActive(false);
        SmartText* dialog = canvas->keepOrDestroyElement->keepOrDestroyText;
        dialog->label()->text.clear();
        c.before();
        // Skips the drag: the path is set by hand on the selected unit and confirmed directly.
        input->selectEntities({c.unit}, 0);
        input->plannedPath = c.path;
        input->planMoveCommand();
        EXPECT_EQ(heardClip(c.sound), 1);
        // The std::string makes this compare the text rather than two pointers. The sound that
        // does not fit the case has to stay silent.
        EXPECT_EQ(heardClip(c.sound == std::string("pathPlan") ? "pathPlanFight" : "pathPlan"), 0);
        EXPECT_EQ(warningText(), c.warning);
        // For the first case this is "keep_or_destroy<color=#FFE228>\ncity601": the path crosses
        // both cities and the last one is named.
        EXPECT_EQ(
            dialog->label()->text,
            c.dialogFor == -1 ? "" : "keep_or_destroy<color=#FFE228>\ncity" + std::to_string(c.dialogFor));
        EXPECT_EQ(conflicting, c.conflict);
        ASSERT_TRUE(waitForAnswers("setUnitCommand", ++sent));
        EXPECT_EQ(bodies("setUnitCommand").back().at("uniqueid"), c.unit->i);
    }
}

TEST_F(PathPlanningTest, ARangedAttackOnACasualWorldNeedsAFightableTarget) {
    MilitaryUnit& archer = addUnit<MilitaryUnit>(70014, {12, 9}, PlayerEntityType::ARCHER);
    MilitaryUnit& enemy = place<MilitaryUnit>({13, 9}, 1, ENEMY_ID, PlayerEntityType::SPEARMAN);
    input->sendOrders = true;
    input->selectEntities({&archer}, 0);
    playOnCasualWorld();
    input->tryPlanRangedAttack(&enemy);
    EXPECT_EQ(warningText(), "casual-world-wont-attack-warning");
    // Unlike a move, which is sent despite the same warning, a refused ranged attack leaves no
    // confirmed order.
    EXPECT_TRUE(input->confirmed.empty());

    // The same server again with the world type left at its default, so the type alone decides
    // that the same attack now goes out.
    GameServerInstanceElement::GameServerInstance world;
    world.ip = "127.0.0.1";
    world.port = servers->worldServer().port();
    net->setGameServer(world, "world-token");
    input->tryPlanRangedAttack(&enemy);
    ASSERT_TRUE(waitForAnswers("setUnitCommand", 1));
    const nlohmann::json body = bodies("setUnitCommand")[0];
    // A ranged attack is 0 in the request.
    EXPECT_EQ(body.at("commandType"), 0);
    EXPECT_EQ(body.at("startpoint"), "12-9");
    EXPECT_EQ(body.at("destination"), "13-9");
}

TEST_F(PathPlanningTest, SafeWalkingNeedsTerrainAndNoEntityOfTheSameKind) {
    const Int2D hex{20, 20};
    struct Case {
        const char* name;
        PlayerEntityType unitType;
        bool avoidEnemies;
        HexTerrain terrain;
        std::function<void()> occupy;
        bool safe;
    };
    using PT = PlayerEntityType;
    // An occupant of mine blocks only a walker of its own kind: my city stops the spearman but not
    // the settler, and my settler stops another settler. Enemies count only when they are to be
    // avoided, and then even an enemy settler stops a spearman.
    const Case cases[] = {
        {"free land", PT::SPEARMAN, true, HexTerrain::LAND, [] {}, true},
        {"water", PT::SPEARMAN, false, HexTerrain::WATER, [] {}, false},
        {"mountain", PT::SPEARMAN, false, HexTerrain::MOUNTAIN, [] {}, false},
        {"an enemy, avoided", PT::SPEARMAN, true, HexTerrain::LAND,
         [&] { place<CivilUnit>(hex, 1, ENEMY_ID, PT::SETTLER); }, false},
        {"an enemy, ignored", PT::SPEARMAN, false, HexTerrain::LAND,
         [&] { place<MilitaryUnit>(hex, 1, ENEMY_ID, PT::SPEARMAN); }, true},
        {"my own city, for a military unit", PT::SPEARMAN, false, HexTerrain::LAND,
         [&] { place<City>(hex, 1, MY_ID, PT::NONE); }, false},
        {"my own city, for a civil unit", PT::SETTLER, true, HexTerrain::LAND,
         [&] { place<City>(hex, 1, MY_ID, PT::NONE); }, true},
        {"my own settler, for a settler", PT::SETTLER, false, HexTerrain::LAND,
         [&] { place<CivilUnit>(hex, 1, MY_ID, PT::SETTLER); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the occupant of the previous case; this has to come before occupy, which adds
        // the new one.
        input->players.clear();
        setTile(hex, c.terrain, 0);
        c.occupy();
        // The walker is never placed on the map, so it cannot block the hex itself. The check
        // needs an IUnit, which PlayerEntity does not offer directly, hence the dynamic_cast from
        // the base pointer.
        std::unique_ptr<PlayerEntity> walker;
        if (c.unitType == PT::SETTLER)
            walker = std::make_unique<CivilUnit>();
        else
            walker = std::make_unique<MilitaryUnit>();
        walker->t = c.unitType;
        walker->o = MY_ID;
        EXPECT_EQ(input->tileSafelyWalkable(hex, *dynamic_cast<IUnit*>(walker.get()), c.avoidEnemies),
                  c.safe);
    }
    // The hex is free land and enemies are ignored, so its position near the edge is the only
    // thing left to refuse it.
    setTile({2, 20}, HexTerrain::LAND, 0);
    MilitaryUnit walker;
    walker.t = PT::SPEARMAN;
    EXPECT_FALSE(input->tileSafelyWalkable({2, 20}, walker, false));  // the map's border
}

}  // namespace
