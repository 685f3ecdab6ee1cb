/*
 * Converts wedges, the wire form with lists of entities, actions and claims per tick, into rounds
 * keyed by entity id or hex, and checks what the conversion keeps, merges, drops, reports or
 * refuses. The helpers at the top build the wire JSON and turn a converted tick back into one line
 * of text, so that a whole tick can be compared at once. The last test then writes a round in its
 * replay form and reads it back.
 */
#include "map/replay/ActivityRound.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/net/ErrorSink.h"
#include "core/net/JsonRecordReader.h"
#include "map/replay/ReportLog.h"
#include "world/model/IUnit.h"
#include "world/model/PlayerEntitySerializationNameBinder.h"

namespace {

using json = nlohmann::json;

// Wire numbers for the aT field; describe prints the matching enum names, such as RANGEATTACK for
// 0 and HEALING for 7.
constexpr int RANGE = 0, MELEE = 1, MOVE = 3, HEAL = 7;

// One action in the wire form; a counterpart goes nested under "c".
json act(int64_t i, int type, bool source, const char* hex, json counterpart = nullptr, bool visible = true,
         bool killed = false, float amount = 0) {
    json a = {{"i", i},   {"aT", type},   {"s", source}, {"t", 4},     {"l", 1},
              {"p", hex}, {"v", visible}, {"k", killed}, {"a", amount}};
    // Without a counterpart the key is left out altogether instead of being written as null.
    if (!counterpart.is_null()) a["c"] = std::move(counterpart);
    return a;
}

json unit(int64_t i, const char* hex, const char* tag = "MU") {
    return {{"$type", tag}, {"i", i}, {"p", hex}, {"t", 3}, {"o", 7}};
}

// Each argument is a list with one entry per tick, and that entry is itself a list.
ActivityRound::ActivityRoundWedge wedge(json entities, json actions, json claims) {
    return ActivityRound::ActivityRoundWedge::fromJson({{"entityticks", std::move(entities)},
                                                        {"actionticks", std::move(actions)},
                                                        {"claimedbyticks", std::move(claims)}},
                                                       jsonread::Path{});
}

// The tick's chosen actions in map order: "id TYPE [s] [k] a=.. d=.. [c=id]".
std::string describe(const ActivityRound::ActionTick& tick) {
    std::string out;
    for (const auto& [id, a] : tick) {
        if (!out.empty()) out += "; ";
        char amounts[64];
        std::snprintf(amounts, sizeof amounts, " a=%g d=%g", a->a, a->d);
        out += std::to_string(id) + " " + enumName(a->aT) + (a->s ? " s" : "") + (a->k ? " k" : "") + amounts;
        // The two capital marks appear in no expected text, so they make a case fail: LOOP when a
        // counterpart has a counterpart of its own, and the other when an action is filed under an
        // id that is not its own.
        if (a->c) out += " c=" + std::to_string(a->c->i) + (a->c->c ? " LOOP" : "");
        if (a->i != id) out += " UNDER ANOTHER ID";
    }
    return out;
}

TEST(ActivityRound, ChoosesOneActionPerEntityAndReports) {
    struct Case {
        const char* name;
        std::vector<json> actions;  // one tick
        std::optional<Int2D> chunk;
        std::string want;
        std::vector<std::string> reports;
    };
    // The amounts show what is merged. Three hits of 1, 2 and 4 give a=7, with k from the second
    // and the counterpart of the first. An own attack after a hit keeps its target 9 but takes
    // over a=5, k and d=2, the distance to the attacker at 3-1. Of two own attacks the first stays
    // and a report is made. In chunk {0, 0} hex 9-1 is inside and 10-1 outside. A move is filed
    // under its source, so a target half of 1 coming from 5 yields an entry for 5.
    const Case cases[] = {
        {"no actions", {}, std::nullopt, "", {}},
        {"a single action twice",
         {act(1, HEAL, false, "1-1", nullptr, true, false, 3), act(1, HEAL, false, "1-1")},
         std::nullopt,
         "1 HEALING a=3 d=0",
         {"GOT SINGLE ACTIONS MULTIPLE TIMES!!!"}},
        {"hit before own attack: the attack carries the hit",
         {act(1, RANGE, false, "1-1", act(2, RANGE, true, "3-1"), true, true, 5),
          act(1, RANGE, true, "1-1", act(9, RANGE, false, "5-1"))},
         std::nullopt,
         "1 RANGEATTACK s k a=5 d=2 c=9",
         {}},
        {"three hits on one target",
         {act(1, RANGE, false, "1-1", act(2, RANGE, true, "5-1"), true, false, 1),
          act(1, RANGE, false, "1-1", act(3, RANGE, true, "2-1"), true, true, 2),
          act(1, RANGE, false, "1-1", act(4, RANGE, true, "4-1"), true, false, 4)},
         std::nullopt,
         "1 RANGEATTACK k a=7 d=1 c=2",
         {}},
        {"two own ranged attacks",
         {act(1, RANGE, true, "1-1", act(2, RANGE, false, "3-1")),
          act(1, RANGE, true, "1-1", act(3, RANGE, false, "4-1"))},
         std::nullopt,
         "1 RANGEATTACK s a=0 d=0 c=2",
         {"KANN NICHT SEIN: ZWEI MAL ATTACKER RANGED ATTACK ACTION BEKOMMEN!!!"}},
        {"hit by an attacker that ends invisible: its copy takes its own later slot",
         {act(1, RANGE, false, "1-1", act(2, RANGE, true, "3-1", nullptr, false), true, false, 2),
          act(2, RANGE, true, "3-1", act(1, RANGE, false, "1-1"), false)},
         std::nullopt,
         "2 RANGEATTACK s a=0 d=0 c=1; 1 RANGEATTACK a=2 d=2 c=2",
         {}},
        {"melee twice",
         {act(1, MELEE, true, "1-1", act(2, MELEE, false, "2-1")),
          act(1, MELEE, true, "1-1", act(3, MELEE, false, "2-2"))},
         std::nullopt,
         "1 MELEEATTACK s a=0 d=0 c=2",
         {"KANN NICHT SEIN 2 ACTIONS 2"}},
        {"melee on a defender that dies outside the chunk: the other chunk shows it",
         {act(1, MELEE, true, "9-1", act(2, MELEE, false, "10-1", nullptr, true, true))},
         Int2D{0, 0},
         "",
         {}},
        {"the same without a chunk",
         {act(1, MELEE, true, "9-1", act(2, MELEE, false, "10-1", nullptr, true, true))},
         std::nullopt,
         "1 MELEEATTACK s a=0 d=0 c=2",
         {}},
        {"killed by an attacker outside the chunk: the attacker is shown here",
         {act(1, MELEE, false, "9-1", act(2, MELEE, true, "10-1"), true, true)},
         Int2D{0, 0},
         "1 MELEEATTACK k a=0 d=0 c=2; 2 MELEEATTACK s a=0 d=0 c=1",
         {}},
        {"melee by an attacker that ends invisible",
         {act(1, MELEE, false, "1-1", act(2, MELEE, true, "2-1", nullptr, false))},
         std::nullopt,
         "2 MELEEATTACK s a=0 d=0 c=1; 1 MELEEATTACK a=0 d=0 c=2",
         {}},
        {"move: the target half alone gives the source half",
         {act(1, MOVE, false, "2-1", act(5, MOVE, true, "1-1"))},
         std::nullopt,
         "5 MOVE s a=0 d=0 c=1",
         {}},
        {"move: a killed target half alone gives nothing",
         {act(1, MOVE, false, "2-1", act(5, MOVE, true, "1-1"), true, true)},
         std::nullopt,
         "",
         {}},
        {"move: a source whose target stays visible gives nothing",
         {act(1, MOVE, true, "1-1", act(5, MOVE, false, "2-1"))},
         std::nullopt,
         "",
         {}},
        {"move: a source whose target vanishes",
         {act(1, MOVE, true, "1-1", act(5, MOVE, false, "2-1", nullptr, false))},
         std::nullopt,
         "1 MOVE s a=0 d=0 c=5",
         {}},
        {"move: both halves of one entity",
         {act(1, MOVE, false, "2-1", act(5, MOVE, true, "1-1")),
          act(1, MOVE, true, "2-1", act(6, MOVE, false, "3-1"))},
         std::nullopt,
         "5 MOVE s a=0 d=0 c=1",
         {}},
        {"move three times",
         {act(1, MOVE, true, "1-1", act(5, MOVE, false, "2-1")),
          act(1, MOVE, true, "1-1", act(6, MOVE, false, "2-1")),
          act(1, MOVE, true, "1-1", act(7, MOVE, false, "2-1"))},
         std::nullopt,
         "",
         {"KANN NICHT SEIN; ACTIONS 3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Created before the conversion so that it catches what is reported there. The lists are
        // compared whole, so a row with no reports also demands silence.
        ReportLog reports;
        // json::array is spelled out because an empty pair of braces would not give an empty
        // array. Entities and claims get one empty tick to match the single tick of actions.
        auto w =
            wedge(json::array({json::array()}), json::array({json(c.actions)}), json::array({json::array()}));
        ActivityRound round = w.toActivityRound(c.chunk);
        ASSERT_EQ(round.actionticks.size(), 1u);
        EXPECT_EQ(describe(round.actionticks[0]), c.want);
        EXPECT_EQ(reports.texts(), c.reports);
    }
}

TEST(ActivityRound, FlagsUnitsSharingAHexAndKeepsClaims) {
    auto w = wedge({{unit(1, "2-2"),
                     unit(2, "2-2", "CU"),
                     unit(3, "4-4"),
                     {{"$type", "C"}, {"i", 4}, {"p", "4-4"}, {"t", 17}, {"o", 7}}}},
                   json::array({json::array()}),
                   {{{{"Item1", "2-2"}, {"Item2", 7}}, {{"Item1", "11-2"}, {"Item2", 8}}}});
    ActivityRound round = w.toActivityRound(Int2D{0, 0});
    auto shares = [&](int64_t id) {
        // The cast to a reference throws for anything that is not a unit, so the city with id 4
        // must not be asked.
        return dynamic_cast<IUnit&>(*round.entityticks[0].at(id)).isOtherUnitOnSameField();
    };
    EXPECT_TRUE(shares(1));
    EXPECT_TRUE(shares(2));
    EXPECT_FALSE(shares(3));  // a city on the hex does not count
    EXPECT_TRUE(round.actionticks[0].empty());
    // Claims are not cut down to the chunk: 11-2 lies outside {0, 0} and is still there, in the
    // order in which it was sent.
    EXPECT_EQ(round.claimedbyticks[0].keys(), (std::vector<Int2D>{{2, 2}, {11, 2}}));
    EXPECT_EQ(round.claimedbyticks[0].at(Int2D{11, 2}), 8);
}

TEST(ActivityRound, FailsOnABrokenTickWithoutChangingIt) {
    struct Case {
        const char* name;
        json entities, actions, claims;
    };
    // Ids and hexes become map keys, so a duplicate cannot be converted, and a move cannot be
    // resolved without its other half.
    const Case cases[] = {
        {"entity id twice",
         {{unit(1, "1-1"), unit(1, "2-1")}},
         json::array({json::array()}),
         json::array({json::array()})},
        {"hex claimed twice",
         json::array({json::array()}),
         json::array({json::array()}),
         {{{{"Item1", "1-1"}, {"Item2", 7}}, {{"Item1", "1-1"}, {"Item2", 8}}}}},
        {"paired action without counterpart", json::array({json::array()}),
         json::array({json::array({act(1, MOVE, true, "1-1")})}), json::array({json::array()})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = wedge(c.entities, c.actions, c.claims);
        // Taken before the attempt, so the comparison after the throw would show a wedge that was
        // changed halfway.
        const json before = w.toJson();
        EXPECT_THROW(w.toActivityRound(std::nullopt), ActivityRound::ConversionError);
        EXPECT_EQ(w.toJson(), before);
    }
}

TEST(ActivityRound, ReplayFormRoundTrips) {
    // Each list has a second, empty tick, which must survive the round trip for the tick count to
    // be 2. Unit 13 travels inside entity 12 and so must not turn up among the tick's own ids.
    auto w = wedge({{unit(30, "1-1"),
                     unit(4, "2-1", "CU"),
                     {{"$type", "TU"},
                      {"i", 12},
                      {"p", "3-1"},
                      {"t", 12},
                      {"o", 7},
                      {"a", json::array({unit(13, "3-1")})}}},
                    json::array()},
                   {{act(30, RANGE, false, "1-1", act(4, RANGE, true, "2-1", nullptr, false), true, true, 2),
                     act(12, MOVE, false, "3-1", act(5, MOVE, true, "2-2"))},
                    json::array()},
                   {{{{"Item1", "9-9"}, {"Item2", 7}}, {{"Item1", "1-1"}, {"Item2", -1}}}, json::array()});
    ActivityRound round = w.toActivityRound(std::nullopt);
    const auto written = round.toJson();
    // Map order stays as converted: 30 before 4, though "30" sorts after "4".
    EXPECT_EQ(written.dump().rfind("{\"entityticks\":[{\"30\":", 0), 0u);
    // Parsed as ordered_json because the plain json type sorts its keys, which would bring the ids
    // back as 12, 30, 4.
    ActivityRound back =
        ActivityRound::fromJson(nlohmann::ordered_json::parse(written.dump()), jsonread::Path{});
    EXPECT_EQ(back.toJson(), written);
    EXPECT_EQ(back.tickCount(), std::optional<size_t>(2));
    EXPECT_EQ(describe(back.actionticks[0]), describe(round.actionticks[0]));
    EXPECT_EQ(back.entityticks[0].keys(), (std::vector<int64_t>{30, 4, 12}));
    // The counterpart is written one level deep: the action has a c, and the object under it has
    // none.
    EXPECT_EQ(written["actionticks"][0].begin().value().count("c"), 1u);
    EXPECT_EQ(written["actionticks"][0].begin().value()["c"].count("c"), 0u);
}

}  // namespace
