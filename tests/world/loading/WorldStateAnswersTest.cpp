/*
 * Feeds JSON answers to the world state readers and checks that each one either gives a value or
 * refuses with a reason naming the misfit. The first test wraps five readers in one signature and
 * runs them over a table of answers. The second gives the same settings texts to the reader and to
 * SettingsManager and demands the same verdict from both.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/storage/SettingsManager.h"
#include "world/loading/WorldStateAnswers.h"

using json = nlohmann::json;

TEST(WorldStateAnswers, TheSmallAnswersReadOrNameTheirMisfit) {
    using Reader = std::function<bool(const json&, std::string*)>;
    // The wrappers drop the value and keep only whether there was one, so readers with different
    // result types fit into one table.
    const Reader ping = [](const json& j, std::string* e) { return worldstate::readPing(j, e).has_value(); };
    const Reader details = [](const json& j, std::string* e) {
        return worldstate::readWorldDetails(j, e).has_value();
    };
    const Reader spawn = [](const json& j, std::string* e) {
        return worldstate::readSpawnStatus(j, e).has_value();
    };
    const Reader hash = [](const json& j, std::string* e) {
        return worldstate::readConfigHash(j, e).has_value();
    };
    const Reader rounds = [](const json& j, std::string* e) {
        return worldstate::readTicksPerRound(j, e).has_value();
    };
    // Builds a whole world answer whose defaults read, so a case spoils one member. The numbers
    // are pasted in as text and reach the parser exactly as written, even when no integer type
    // here could hold them.
    auto world = [](const char* mapsize, const char* fraction = "0.25", const char* timestamp = "1") {
        return json::parse(std::string(R"({"worldid": 7, "minPointFractionToBeAttackable": )") + fraction +
                           R"(, "endgameroundshold": 0, "nextroundat": 5, "currentround": 6, "mapsize": )" +
                           mapsize + R"(, "lastServerRound": 40, "timestamp": )" + timestamp + "}");
    };
    struct Case {
        const char* what;
        // Refers to one of the std::function locals above, which outlive the table.
        const Reader& read;
        json answer;
        const char* misfit;  // part of the reason; null: reads
    };
    // Several cases sit right at a limit: 32767 is the largest int16 and reads, 32768 does not.
    // 9223372036854775808 is one above the largest int64, 2147483648 one above the largest int32,
    // and 1e39 exceeds the largest float, about 3.4e38.
    const Case cases[] = {
        {"ping: a status this client does not name", ping,
         json::parse(R"({"serverStatus": 9, "nextroundat": 1})"), nullptr},
        {"ping: no next round", ping, json::parse(R"({"serverStatus": 3})"),
         "open/ping: \"nextroundat\" is missing"},
        {"ping: null", ping, json(), "open/ping: the answer is not a JSON object"},
        {"world: the largest map", details, world("32767"), nullptr},
        {"world: a map too large for int16 positions", details, world("32768"),
         "\"mapsize\" 32768 is no map size"},
        {"world: a fraction beyond float", details, world("80", "1e39"),
         "\"minPointFractionToBeAttackable\" is out of range"},
        {"world: a timestamp beyond int64", details, world("80", "0.25", "9223372036854775808"),
         "\"timestamp\" is not a 64-bit integer"},
        {"spawn: the last standing", spawn, json::parse(R"({"result": 3, "respawnCounter": 0})"), nullptr},
        {"spawn: no standing", spawn, json::parse(R"({"result": -1, "respawnCounter": 0})"),
         "\"result\" -1 is no player state"},
        {"spawn: a counter beyond int32", spawn,
         json::parse(R"({"result": 1, "respawnCounter": 2147483648})"),
         "\"respawnCounter\" is not a 32-bit integer"},
        {"hash: negative", hash, json::parse(R"({"Item1": -5})"), nullptr},
        {"hash: a fraction", hash, json::parse(R"({"Item1": 1.5})"), "\"Item1\" is not a 64-bit integer"},
        {"rounds: none", rounds, json::array(), nullptr},
        {"rounds: an object", rounds, json::object(), "the answer is not a JSON array"},
        {"rounds: negative ticks", rounds, json::parse(R"([{"Item1": 1, "Item2": -1}])"),
         "a negative tick count"},
        {"rounds: a round twice", rounds,
         json::parse(R"([{"Item1": 1, "Item2": 3}, {"Item1": 1, "Item2": 4}])"), "the round 1 twice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_EQ(c.read(c.answer, &error), c.misfit == nullptr);
        // Only a part of the reason is compared, so a reader may put more text around it.
        if (c.misfit) {
            EXPECT_NE(error.find(c.misfit), std::string::npos) << error;
        }
    }
}

// The two verdicts must agree both ways: a text refused here must also be refused by the store,
// and one that reads must be taken.
TEST(WorldStateAnswers, ASettingsTextReadsExactlyWhenTheSettingsStoreTakesIt) {
    struct Case {
        const char* text;
        const char* misfit;  // part of the reason; null: reads
    };
    // The byte 0xff never occurs in valid UTF-8, so that text fails although its quotes and braces
    // match; the last text simply breaks off.
    const Case cases[] = {
        {"", nullptr},
        {R"({"maxEverLoadedRoundIndex": 4})", nullptr},
        {"null", "is null, not an object"},
        {"[1, 2]", "is array, not an object"},
        {"\"text\"", "is string, not an object"},
        {"{\"maxEverLoadedRoundIndex\": \"\xff\"}", "does not read"},
        {"{\"maxEverLoadedRoundIndex\": ", "does not read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        const auto read = worldstate::readRemoteSettingsText(c.text, &error);
        EXPECT_EQ(read.has_value(), c.misfit == nullptr);
        if (c.misfit) {
            EXPECT_NE(error.find(c.misfit), std::string::npos) << error;
        }
        // What reads here can never fail the entry into the world later.
        bool taken = true;
        // The store reports a refusal by throwing, so the exception is turned into a flag that can
        // be compared.
        try {
            SettingsManager::initRemoteWorldSettings(std::string(c.text));
        } catch (const std::exception&) {
            taken = false;
        }
        EXPECT_EQ(taken, read.has_value());
    }
}
