/*
 * Checks how a unit command is turned into JSON and back, what malformed JSON is refused, and
 * which fields count when two commands are compared. A shared sample command with a two-hex path
 * is the starting point for the tests, which copy it and change one thing at a time.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/net/JsonRecordReader.h"
#include "world/model/UnitCommand.h"

namespace {

UnitCommand move() {
    UnitCommand c;
    c.commandType = UnitCommand::CommandType::MOVE;
    c.uniqueid = 70002;
    c.startpoint = {3, 4};
    c.moveTo = std::vector<Int2D>{{4, 4}, {5, 4}};
    return c;
}

}  // namespace

TEST(UnitCommandBody, KeysInDeclarationOrder) {
    // Compares the whole text, so key order and number format matter as well. Hexes are written as
    // "x-y" strings, and an unset destination still appears as 0-0.
    EXPECT_EQ(move().toJson().dump(),
              R"({"commandType":2,"uniqueid":70002,"startpoint":"3-4","destination":"0-0",)"
              R"("moveTo":["4-4","5-4"],"speedOverride":0.0,"destroy":false})");
    UnitCommand sleep;
    sleep.commandType = UnitCommand::CommandType::SLEEPING;
    sleep.uniqueid = 7;
    sleep.startpoint = {1, 2};
    // Without a path the moveTo key is left out altogether and not written as null.
    EXPECT_EQ(sleep.toJson().dump(),
              R"({"commandType":5,"uniqueid":7,"startpoint":"1-2","destination":"0-0",)"
              R"("speedOverride":0.0,"destroy":false})");
}

TEST(UnitCommandBody, RoundTripsAndRejects) {
    UnitCommand attack;
    attack.commandType = UnitCommand::CommandType::RANGEATTACK;
    attack.uniqueid = 9;
    attack.startpoint = {2, 2};
    attack.destination = {3, 3};
    UnitCommand destroy = move();
    destroy.destroy = true;
    for (const UnitCommand& c : {move(), attack, destroy}) {
        SCOPED_TRACE(c.toString());
        // Goes through text and a fresh parse, as a command sent elsewhere would.
        const UnitCommand back = UnitCommand::fromJson(nlohmann::json::parse(c.toJson().dump()), {});
        EXPECT_TRUE(back.Equals(c));
        // Guards the difference between no path and an empty one: attack has none and must come
        // back without it.
        EXPECT_EQ(back.moveTo.has_value(), c.moveTo.has_value());
    }
    // One fault each: a kind past the last member, text for a number, a malformed hex, a number
    // for a flag, and an array in place of the object.
    for (const char* bad :
         {R"({"commandType":6})", R"({"uniqueid":"x"})", R"({"moveTo":["a"]})", R"({"destroy":1})", "[]"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(UnitCommand::fromJson(nlohmann::json::parse(bad), {}), jsonread::ReadError);
    }
}

TEST(UnitCommandEquals, ComparesAllButSpeed) {
    const UnitCommand base = move();
    struct Case {
        const char* what;
        void (*change)(UnitCommand&);
        bool equal;
    };
    const Case cases[] = {
        {"speed", [](UnitCommand& c) { c.speedOverride = 2.0f; }, true},
        {"kind", [](UnitCommand& c) { c.commandType = UnitCommand::CommandType::SLEEPING; }, false},
        {"id", [](UnitCommand& c) { c.uniqueid = 1; }, false},
        {"start",
         [](UnitCommand& c) {
             c.startpoint = {0, 0};
         },
         false},
        {"destination",
         [](UnitCommand& c) {
             c.destination = {1, 1};
         },
         false},
        {"destroy", [](UnitCommand& c) { c.destroy = true; }, false},
        {"no path", [](UnitCommand& c) { c.moveTo.reset(); }, false},
        {"empty path", [](UnitCommand& c) { c.moveTo->clear(); }, false},
        {"other hex",
         [](UnitCommand& c) {
             // The path keeps its length, so only a comparison hex by hex can notice this change.
             c.moveTo->back() = {5, 5};
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UnitCommand other = base;
        c.change(other);
        EXPECT_EQ(other.Equals(base), c.equal);
    }
    EXPECT_EQ(base.toString(), "MOVE 70002 [ X: 3 - Y: 4 ] [ X: 0 - Y: 0 ]");
}
