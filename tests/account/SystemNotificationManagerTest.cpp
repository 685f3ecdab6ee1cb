/*
 * Tests which local notifications are scheduled when the game is paused, and when they are
 * cancelled. NotificationTest sets up world 12 with player 5 as the current game state, so a test
 * only fills in cities, expeditions and research through mine. Pausing the engine, or calling the
 * manager directly, turns that state into notifications, which the fake service keeps in order for
 * the checks. The last test needs no engine and covers channel registration and the permission
 * request.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "AccountFixture.h"
#include "account/GlobalMeManager.h"
#include "account/SystemNotificationManager.h"
#include "core/net/NetworkManager.h"
#include "core/storage/DiskUtils.h"
#include "core/storage/SettingsManager.h"
#include "engine/GameObject.h"
#include "platform/FakeLocalNotifications.h"
#include "world/loading/GameStateLoader.h"
#include "world/model/LocalMe.h"

namespace {

namespace fs = std::filesystem;
using Scheduled = platform::FakeLocalNotifications::Scheduled;

constexpr int64_t DAY = 86'400'000;
// Every expected fire time is the moment of the event plus this delay.
constexpr int64_t DELAY = SystemNotificationManager::FIRE_DELAY_MS;

// Builds a city whose queued upgrades finish 1 ms apart: two entries end at 1'000'000 and
// 1'000'001, so a test can tell which entry was used. The building list is indexed by building
// type, hence the resize up to BARRACKS before the barracks are put in place. With settler set,
// they are producing one.
RealtimeCity city(int64_t id, std::string name, size_t queued, bool settler) {
    RealtimeCity c;
    c.i = id;
    c.name = std::move(name);
    for (size_t k = 0; k < queued; ++k)
        c.buildingInUpgrade.emplace_back(BuildingType::BARRACKS, 2, 1'000'000 + static_cast<int64_t>(k));
    c.buildings.resize(static_cast<size_t>(BuildingType::BARRACKS) + 1);
    RealtimeCity::Building barracks;
    barracks.buildingType = BuildingType::BARRACKS;
    if (settler) barracks.productionplace = std::make_tuple(PlayerEntityType::SETTLER, 0, 0);
    c.buildings[static_cast<size_t>(BuildingType::BARRACKS)] = barracks;
    return c;
}

class NotificationTest : public AccountFixture {
protected:
    void SetUp() override {
        AccountFixture::SetUp();
        home = fs::temp_directory_path() / ("notif-test-" + std::to_string(::getpid()));
        fs::remove_all(home);
        eng->app().persistentDataPath = home.string();
        DiskUtils::init();
        // World 12 and player 5 must match the ids used below for the server, the state and the
        // player, since settings of this world are read back from disk.
        DiskUtils::initWorld(12, 5);
        globalMe->setPlayerId(5);
        GameServerInstanceElement::GameServerInstance world;
        world.id = 12;
        world.name = "Aurora";
        world.ip = "127.0.0.1";
        world.port = servers->worldServer().port();
        world.roundTimer = "0 30 8,14,20";
        net->setGameServer(world, std::nullopt);

        state = std::make_shared<GameStateLoader::State>();
        state->id = 12;
        state->serverState = GameStateLoader::GameServerStatus::NORMAL;
        state->nextRoundAt = eng->nowMs() + 3'600'000;
        auto me = std::make_shared<LocalMe>();
        me->playerId = 5;
        // A plain pointer for convenience; the player is owned by the state's player map and stays
        // valid as long as the state does.
        mine = me.get();
        state->players.insert(5, me);
        GameStateLoader::currState = state;
        manager = SystemNotificationManager::build(*eng->createObject("InGame"));
        eng->step(0);
    }
    void TearDown() override {
        // The current state is static and would otherwise reach into the next test.
        GameStateLoader::currState.reset();
        AccountFixture::TearDown();
        fs::remove_all(home);
    }

    platform::FakeLocalNotifications& service() { return doubles->doubles().notifications; }
    // Lists one channel id per scheduled notification, in scheduling order, so duplicates stay
    // visible.
    std::vector<std::string> channels() {
        std::vector<std::string> out;
        for (const auto& s : service().scheduled()) out.push_back(s.channelId);
        return out;
    }
    int64_t now() const { return eng->nowMs(); }
    // Start of the current UTC day, plus 8:30 for the first round in roundTimer, plus 5 minutes
    // and one day: 08:35 UTC tomorrow, then the usual delay.
    int64_t firstNight() const {
        return now() - now() % DAY + (8 * 60 + 30) * 60'000 + 5 * 60'000 + DAY + DELAY;
    }

    fs::path home;
    std::shared_ptr<GameStateLoader::State> state;
    LocalMe* mine = nullptr;
    SystemNotificationManager* manager = nullptr;
};

// Six notifications are expected. City One gives its upgrade and the settler; city Two gives
// nothing, as its queue is too long and a settler has already been announced; city Three gives the
// end of its queue. The two identical returning expeditions share one notification, and research
// and the first night add one each.
TEST_F(NotificationTest, PauseSchedulesWhatFinishesAndResumeCancelsAll) {
    mine->realtimeCities.insert(1, city(1, "One", 1, true));
    mine->realtimeCities.insert(2, city(2, "Two", 3, true));  // three queued: no building notification
    mine->realtimeCities.insert(3, city(3, "Three", 2, false));
    InventoryManager::Tuppes idle, back;
    idle.finishAt = now() + 50'000;  // no loot: nothing to announce
    back.finishAt = now() + 60'000;
    back.chestLoot = std::vector<int32_t>{1};
    mine->tuppi = {idle, back, back};
    mine->runningResearch = {{0, now() + 2'000, 1}};

    eng->setPaused(true);
    const auto& s = service().scheduled();
    ASSERT_EQ(s.size(), 6u);
    EXPECT_EQ(channels(), (std::vector<std::string>{"Building Upgraded", "General", "Building Upgraded",
                                                    "Expedition Finished", "Research Finished", "General"}));
    EXPECT_EQ(s[0].notification.fireTimeUnixMs, 1'000'000 + DELAY);
    EXPECT_EQ(s[2].notification.fireTimeUnixMs, 1'000'001 + DELAY) << "the last entry of the queue";
    EXPECT_EQ(s[1].notification.fireTimeUnixMs, state->nextRoundAt + DELAY)
        << "one settler, the first city's";
    EXPECT_EQ(s[3].notification.fireTimeUnixMs, back.finishAt + DELAY);
    EXPECT_EQ(s[5].notification.fireTimeUnixMs, firstNight());
    EXPECT_EQ(s[0].notification.title, "Aurora");
    EXPECT_EQ(s[0].notification.smallIcon, "app_icon_small");
    // Scheduling the first-night reminder also leaves a mark in this world's settings on disk.
    EXPECT_EQ(SettingsManager::readWorldDiskSetting("one-time-notification_first-night"), true);

    eng->setPaused(false);
    EXPECT_TRUE(service().scheduled().empty());
}

TEST_F(NotificationTest, ShortResearchAndSwitchedOffChannel) {
    struct Case {
        int64_t researchLeft;
        bool researchChannelOn;
        bool wantResearch;
    };
    // Research with exactly 1'000 ms left is still too short to announce, while 2'000 ms is
    // enough. The last case repeats the third with the channel switched off, so only the setting
    // can explain the different result.
    const Case cases[] = {
        {800, true, false}, {1'000, true, false}, {2'000, true, true}, {2'000, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.researchLeft) + (c.researchChannelOn ? " on" : " off"));
        SettingsManager::writeGlobalDiskSetting("notification_Research Finished", c.researchChannelOn);
        mine->runningResearch = {{0, now() + c.researchLeft, 1}};
        // Each call has to replace what the previous one scheduled: the fourth case expects no
        // research although the third scheduled some, and the count of "General" stays at 1
        // throughout.
        manager->createAllNotificationsForThisWorld();
        const auto ch = channels();
        EXPECT_EQ(std::count(ch.begin(), ch.end(), "Research Finished"), c.wantResearch ? 1 : 0);
        EXPECT_EQ(std::count(ch.begin(), ch.end(), "General"), 1) << "the first night stays";
    }
}

TEST_F(NotificationTest, FinishedWorldOnlyCancels) {
    // Something must already be scheduled, or an empty list after the pause would not prove that
    // anything was cancelled.
    service().sendNotification({"old", "old", "", "", 1}, "General");
    state->serverState = GameStateLoader::GameServerStatus::FINISHED;
    // Long enough to be announced in a running world, so its absence is due to the FINISHED state.
    mine->runningResearch = {{0, now() + 50'000, 1}};
    const int before = service().cancelCount();
    eng->setPaused(true);
    EXPECT_TRUE(service().scheduled().empty());
    EXPECT_EQ(service().cancelCount(), before + 1);
}

TEST(NotificationChannels, RegisteredWithDescriptionsAndPermissionAsked) {
    platform::Platform doubles = platform::Platform::testDoubles();
    // Puts the doubles in place for this scope only. It is declared after them and so is destroyed
    // before them.
    platform::Platform::Use use(doubles);
    auto& service = doubles.doubles().notifications;
    SystemNotificationManager::init();
    ASSERT_EQ(service.channels().size(), 4u);
    EXPECT_EQ(service.channels()[1],
              (platform::LocalNotifications::Channel{"Building Upgraded", "Building Upgraded", 3,
                                                     "Building upgrade notifications"}));
    SystemNotificationManager::ensureNotificationsAllowed();
    // The fake starts with the permission granted, and in that case the player is not asked.
    EXPECT_TRUE(service.permissionRequests().empty());
    service.setPermissionGranted(false);
    SystemNotificationManager::ensureNotificationsAllowed();
    EXPECT_EQ(service.permissionRequests(),
              (std::vector<std::string>{"android.permission.POST_NOTIFICATIONS"}));
}

}  // namespace
