/*
 * Sets, takes down and crafts flags, checking my record twice for each action: right after the
 * request, when the change is already made locally, and again once the server has accepted or
 * refused it. The fixture collects the ids that flagUpdate announces, and count reads the pair of
 * numbers kept per flag type and level. An accepted request leaves the local change standing,
 * while a refused one is undone by the server's record and warns the player.
 */
#include "world/actions/FlagController.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "world/actions/ActionFixture.h"

namespace {

class FlagControllerTest : public ActionFixture {
protected:
    void SetUp() override {
        ActionFixture::SetUp();
        sub = FlagController::flagUpdate.subscribe([this](int64_t id) { updates.push_back(id); });
    }
    // The first number rises when a flag is set on a city and falls when it is taken down; the
    // second is the one that crafting changes.
    std::pair<int32_t, int32_t> count(PlayerFlagType type, int32_t level) {
        return me().flags[static_cast<size_t>(type)][static_cast<size_t>(level)];
    }

    std::vector<int64_t> updates;
    // Declared after updates and therefore destroyed before the vector its callback writes to.
    engine::Event<int64_t>::Subscription sub;
};

TEST_F(FlagControllerTest, SettingAFlagLocksItAndTheAnswerReplacesOnlyTheCitysStorages) {
    // The server holds other storages than the client: the answer shows which ones it applies.
    auto record = myRecord(eng->nowMs());
    record["cities"][0]["cityResources"]["local_resource_storages"] = {1500, 1400, 1300};
    record["playerResources"]["global_resource_storage"] = {1, 1, 1, 1, 1, 1};
    // Only the server gets this record; useRecord, as in the next test, would hand it to the
    // client too and hide the difference.
    routes->setRecord(record);
    const int64_t now = eng->nowMs();

    flags->requestFlagEquip(*Int2D::tryParse(CAPITAL_HEX), CAPITAL, PlayerFlagType::GOLDFLAG, 1);
    EXPECT_EQ(count(PlayerFlagType::GOLDFLAG, 1), std::pair(1, 1));
    EXPECT_EQ(capital().flag,
              std::tuple(PlayerFlagType::GOLDFLAG, 1, now + ConfigManager::tables().flagCooldown));
    EXPECT_EQ(updates, std::vector<int64_t>{CAPITAL});

    ASSERT_TRUE(waitForAnswers("setFlag", 1));
    // The city goes out as its position text, not as the id passed in, and the flag type as its
    // number.
    EXPECT_EQ(bodies("setFlag"),
              (std::vector<nlohmann::json>{{{"Item1", "12-7"}, {"Item2", 4}, {"Item3", 1}}}));
    EXPECT_EQ(capital().flag,
              std::tuple(PlayerFlagType::GOLDFLAG, 1, now + ConfigManager::tables().flagCooldown));
    EXPECT_EQ(capital().cityResources.local_resource_storages, (std::vector<float>{1500, 1400, 1300}));
    // The server's global storages were all 1, so these values show that the client kept its own.
    EXPECT_EQ(me().playerResources.global_resource_storage,
              (std::vector<float>{5000, 5000, 5000, 5000, 500, 0}));
    EXPECT_EQ(count(PlayerFlagType::GOLDFLAG, 1), std::pair(1, 1));
    // One update comes from the local change and one from the answer.
    EXPECT_EQ(updates, (std::vector<int64_t>{CAPITAL, CAPITAL}));
}

TEST_F(FlagControllerTest, TakingDownAFlagInItsCooldownIsRefusedAndUndone) {
    const int64_t until = eng->nowMs() + 60'000;
    auto record = myRecord(eng->nowMs());
    record["cities"][0]["flag"] = {{"Item1", 0}, {"Item2", 0}, {"Item3", until}};
    // The set flag must be counted in the pair as well, since taking it down lowers that number
    // from 1 to 0.
    record["flags"][0][0]["Item1"] = 1;
    useRecord(record);

    flags->requestFlagUnequip(*Int2D::tryParse(CAPITAL_HEX), CAPITAL);
    EXPECT_FALSE(capital().flag);
    EXPECT_EQ(count(PlayerFlagType::BASERESOURCEFLAG, 0), std::pair(0, 4));
    // Waits for the flag itself, not for the answer to removeFlag: the flag returns only with the
    // record fetched after the refusal.
    ASSERT_TRUE(pumpUntil([&] { return capital().flag.has_value(); }));
    EXPECT_EQ(bodies("removeFlag"), (std::vector<nlohmann::json>{{{"Item1", "12-7"}}}));
    EXPECT_EQ(capital().flag, std::tuple(PlayerFlagType::BASERESOURCEFLAG, 0, until));
    EXPECT_EQ(count(PlayerFlagType::BASERESOURCEFLAG, 0), std::pair(1, 4));
    EXPECT_EQ(warningText(), DataController::REFUSED_WARNING_KEY);
}

TEST_F(FlagControllerTest, CraftingMakesOneOfThreeAndARefusalDoesNotPassForSuccess) {
    // The level passed is the one to make: flags of level 0 are used up and level 1 gains one.
    flags->requestFlagCraft(PlayerFlagType::FOODFLAG, 1);
    EXPECT_EQ(count(PlayerFlagType::FOODFLAG, 0), std::pair(0, 1));
    EXPECT_EQ(count(PlayerFlagType::FOODFLAG, 1), std::pair(0, 2));
    // Crafting concerns no city, so the event carries -1.
    EXPECT_EQ(updates, std::vector<int64_t>{-1});
    EXPECT_EQ(played(&SoundStorage::itemCraft), 1);
    ASSERT_TRUE(waitForAnswers("craftFlag", 1));
    EXPECT_EQ(bodies("craftFlag"), (std::vector<nlohmann::json>{{{"Item1", 2}, {"Item2", 1}}}));
    // Accepted: the answer changes nothing, nothing is fetched.
    EXPECT_EQ(count(PlayerFlagType::FOODFLAG, 1), std::pair(0, 2));
    EXPECT_EQ(servers->worldServer().requestCount("getPlayer"), 0u);
    EXPECT_EQ(warningText(), "");

    // One flag of level 0 is left on the server: crafting again is refused and the counts come back.
    flags->requestFlagCraft(PlayerFlagType::FOODFLAG, 1);
    EXPECT_EQ(count(PlayerFlagType::FOODFLAG, 1), std::pair(0, 3));
    // The local count went to 3 before the server had its say; the fetched record brings back 2.
    ASSERT_TRUE(pumpUntil([&] { return count(PlayerFlagType::FOODFLAG, 1) == std::pair(0, 2); }));
    EXPECT_EQ(count(PlayerFlagType::FOODFLAG, 0), std::pair(0, 1));
    EXPECT_EQ(warningText(), DataController::REFUSED_WARNING_KEY);
}

}  // namespace
