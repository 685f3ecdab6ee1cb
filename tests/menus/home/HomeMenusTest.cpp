/*
 * Tests the home screen's menus: home, settings, credits, invitations, rating and the casual
 * world's rules. The fixture prepares a temporary data folder, languages and a joined world before
 * the menus are built, since they read these when they wake or open. Tests press buttons or call
 * the menu's methods, then look at the labels, the stored settings, the fake platform services and
 * the requests to the main and world servers. Settings are checked both on disk and where they
 * take effect. Steps of zero length let a frame run without moving the clock.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../city/ShopFixture.h"
#include "account/RegisterAccountPopup.h"
#include "account/SystemNotificationManager.h"
#include "core/app/PrefabStorage.h"
#include "core/audio/FadingSoundtrack.h"
#include "core/geometry/Utils.h"
#include "core/lang/LanguageStorage.h"
#include "core/storage/DiskUtils.h"
#include "core/storage/SettingsManager.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "engine/AudioSource.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Slider.h"
#include "map/views/UnitInputController.h"
#include "menus/home/CasualWorldInfo.h"
#include "menus/home/CreditsMenu.h"
#include "menus/home/HomeMenu.h"
#include "menus/home/OutsideLinks.h"
#include "menus/home/SettingsMenu.h"
#include "menus/social/InviteFriendsMenu.h"
#include "menus/social/RateUsMenu.h"
#include "platform/FakeLinkOpener.h"
#include "platform/FakeLocalNotifications.h"
#include "platform/FakeShareSheet.h"

namespace {

namespace fs = std::filesystem;
using GameServerType = GameServerInstance::GameServerType;

// The six menus of the home screen in the shop fixture's in-game scene, on a fresh data folder with
// world 1 entered, the interface tables, two languages, the account pop-up and my account on the main
// server ("shopper"). The joined world is named "Aurora" and is a HARDCORE world unless a test says
// otherwise.
class HomeMenusTest : public ShopFixture {
protected:
    void SetUp() override {
        ShopFixture::SetUp();
        // The process id keeps test processes that run side by side out of each other's folder. A
        // folder left by an earlier process with the same id is removed first, so that the
        // settings start from their defaults.
        home = fs::temp_directory_path() / ("home-menus-" + std::to_string(::getpid()));
        fs::remove_all(home);
        // The path must be set before the disk layer starts, so that its files go to the temporary
        // folder.
        eng->app().persistentDataPath = home.string();
        DiskUtils::init();
        DiskUtils::initWorld(1, MY_ID);
        SettingsManager::initGlobalRemoteSettings(std::nullopt);
        engine::GameObject& keep = g->gameObject();
        g->prefabStorage = PrefabStorage::build(keep);
        g->registerAccountPopup = RegisterAccountPopup::build(keep);
        useLanguages();
        // The world has to be joined before a menu that reads it wakes.
        joinWorld("Aurora", GameServerType::HARDCORE);
        OutsideLinks::install();
        // The menus are built under this one object, and later home menus join them there.
        menus = eng->createObject("HomeMenus");
        ig->settingsMenu = SettingsMenu::build(*menus);
        ig->creditsMenu = CreditsMenu::build(*menus);
        ig->friendInviteMenu = InviteFriendsMenu::build(*menus);
        ig->rateUsMenu = RateUsMenu::build(*menus);
        ig->casualWorldInfoMenu = CasualWorldInfo::build(*menus);
        eng->step(0);
    }
    void TearDown() override {
        // The list of open menus is static, so a menu left open would still be in it when the next
        // test starts.
        OverlayMenu::closeAll();
        // The link settings are static as well and are emptied for the next test.
        Utils::setLinkSettings("", "");
        // The fixture is torn down before the folder goes, so that what it may still write has a
        // place.
        ShopFixture::TearDown();
        fs::remove_all(home);
    }

    // The languages the game ships, English active.
    void useLanguages() {
        engine::GameObject* obj = eng->createObject("Languages");
        // The object is inactive while the languages are filled in, so that the list is complete
        // by the time the storage becomes active.
        obj->setActive(false);
        languages = obj->addComponent<LanguageStorage>();
        languages->languages = LanguageStorage::shippedLanguages(fs::path(SOURCE_DIR) / "data" / "lang");
        obj->setActive(true);
        g->languageStorage = languages;
    }
    // Looks the text up in the active language, which is English until a test rotates it. Expected
    // texts thus follow the language files and are not repeated here.
    std::string en(const std::string& key, const std::vector<LanguageStorage::Arg>& values = {}) const {
        return values.empty() ? languages->getText(key) : languages->getText(key, values);
    }
    void joinWorld(const std::string& name, GameServerType type) {
        GameServerInstanceElement::GameServerInstance world;
        // The same id as the world whose data folder SetUp() entered.
        world.id = 1;
        world.name = name;
        world.gameServerType = type;
        world.ip = "127.0.0.1";
        // The world's address leads to the local test server, so requests to the joined world can
        // be read back there.
        world.port = servers->worldServer().port();
        net->setGameServer(world, "world-token");
    }
    // A home menu made now, so that it sees the joined world when it wakes, opened.
    HomeMenu& openHome() {
        // Builds a further menu on each call, and ig->homeMenu points to the newest. A test that
        // calls this repeatedly closes the open menus first.
        HomeMenu* m = HomeMenu::build(*menus);
        ig->homeMenu = m;
        m->open(false);
        eng->step(0);
        return *m;
    }
    template <class Menu>
    Menu& open(Menu* menu) {
        menu->open(false);
        eng->step(0);
        return *menu;
    }
    SettingsMenu& settings() { return open(ig->settingsMenu); }

    static std::string text(const SmartText* t) { return t && t->label() ? t->label()->text : ""; }
    // Looks at the whole chain of parents, so a widget inside a hidden group counts as not shown.
    // Null counts as not shown too.
    static bool shown(const engine::Component* c) { return c && c->gameObject().activeInHierarchy(); }
    // Gives an empty string when there was no message or it is hidden again, so a comparison with
    // "" means that no success is on display.
    std::string successText() const {
        engine::GameObject* toast = g->toastManager->successMessage.get();
        if (!toast || !toast->activeSelf()) return "";
        return toast->getComponentInChildren<SmartText>()->label()->text;
    }
    platform::FakeLinkOpener& links() { return doubles->doubles().links; }

    // The notification rows now shown, by the channel of their label.
    struct Row {
        std::string tag;
        bool off = false, on = false;
        engine::GameObject* object = nullptr;
    };
    std::vector<Row> notificationRows() const {
        std::vector<Row> out;
        engine::GameObject* list = ig->settingsMenu->notificationSettingListParent;
        for (int32_t i = 0; i < list->childCount(); ++i) {
            engine::GameObject* row = list->child(i);
            // An inactive child of the list is not a row the player can see.
            if (!row->activeSelf()) continue;
            auto* label = row->child(0)->getComponent<SmartText>();
            // A row's children are the label, the "off" mark and the "on" mark, in this order.
            // Both marks are recorded, so a test can notice a row that shows both or neither.
            out.push_back({label->taggedText.value_or(""), row->child(1)->activeSelf(),
                           row->child(2)->activeSelf(), row});
        }
        return out;
    }

    fs::path home;
    engine::GameObject* menus = nullptr;
    LanguageStorage* languages = nullptr;
};

// ---- home

TEST_F(HomeMenusTest, HomeShowsTheWorldAndWhatIsStillOpenToMe) {
    // The gem bag is there while fewer than 5 friends are invited, the rating button until the
    // rating is done, and the info button in a CASUAL world. The three vary independently over the
    // cases, with 4 and 5 on either side of the invitation limit.
    struct Case {
        int32_t inviteAmount;
        bool ratingDone;
        GameServerType type;
        const char* world;
        bool gemBag, rateUs, casualInfo;
        const char* mode;
    };
    const Case cases[] = {
        {4, false, GameServerType::CASUAL, "Aurora", true, true, true, "§server_mode_CASUAL§"},
        {5, true, GameServerType::HARDCORE, "<b>W</b>", false, false, false, "§server_mode_HARDCORE§"},
        {7, false, GameServerType::SPEED, "Aurora", false, true, false, "§server_mode_SPEED§"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.world + std::string(" ") + std::to_string(c.inviteAmount));
        OverlayMenu::closeAll();
        setAccount({{"inviteAmount", c.inviteAmount}, {"storeRatingDone", c.ratingDone}});
        joinWorld(c.world, c.type);
        HomeMenu& m = openHome();
        EXPECT_EQ(m.gemBag->activeSelf(), c.gemBag);
        EXPECT_EQ(shown(m.rateUsButton), c.rateUs);
        EXPECT_EQ(shown(m.infoButtonCasual), c.casualInfo);
        // Compares the key in its section signs and not the translated text, so the check does not
        // depend on the language.
        EXPECT_EQ(m.selectedServerMode->taggedText, c.mode);
        // The name is escaped: it shows as typed, and the line's own colour stays a tag.
        const std::string line = text(m.worldNameText);
        // rfind from position 0 finds a match at the start or not at all, which makes it a test
        // for the beginning of the line.
        EXPECT_EQ(line.rfind("World: <color=#FFC94E>", 0), 0u) << line;
        EXPECT_NE(line.find("W"), std::string::npos);
        if (std::string(c.world).find('<') != std::string::npos) {
            EXPECT_EQ(line.find("<b>"), std::string::npos) << line;
        }
    }
}

// The premium ends 500 ms after a full 2 h 5 m. Stepping those 2 h 5 m leaves half a second, which
// is cut to "0s" but is still premium. One more second passes the end, and the line changes
// without the menu being opened again.
TEST_F(HomeMenusTest, PremiumLineCountsDownAndTurnsInactiveOnTheNextFrame) {
    const int64_t now = Utils::Now();
    setAccount({{"premiumUntil", now + 2 * 3'600'000 + 5 * 60'000 + 500}});
    HomeMenu& m = openHome();
    EXPECT_EQ(text(m.premiumTimeLeft), "Expires in: <color=green> 2h 5m");
    stepMs(2 * 3'600'000 + 5 * 60'000);
    EXPECT_EQ(text(m.premiumTimeLeft), "Expires in: <color=green> 0s");
    stepMs(1'000);
    EXPECT_EQ(text(m.premiumTimeLeft), "<color=red>Inactive");
}

TEST_F(HomeMenusTest, CopyLinksAndAccountSettings) {
    HomeMenu& m = openHome();
    // Angle brackets would be read as markup in a label. The clipboard must get the code exactly
    // as it is.
    me().invitationCode = "ABC<1>";
    m.copyFriendInviteCode();
    EXPECT_EQ(doubles->doubles().clipboard.text(), "ABC<1>");
    EXPECT_EQ(text(m.mapFriendInviteCode).rfind("Code: ABC", 0), 0u);
    EXPECT_EQ(successText(), en("copied-to-clipboard-success"));

    m.btn_discord();
    m.btn_youtube();
    m.btn_instagram();
    m.btn_agbs();
    m.btn_datenschutz();
    const std::vector<std::string> want = {OutsideLinks::communityChatInvite(), OutsideLinks::videoChannel(),
                                           OutsideLinks::photoChannel(), OutsideLinks::termsOfUse(),
                                           OutsideLinks::privacyPolicy()};
    // The links are compared as one list, so a button with the wrong target or one that opens
    // twice fails as well.
    EXPECT_EQ(links().opened(), want);
    EXPECT_TRUE(links().rejected().empty());

    EXPECT_FALSE(g->registerAccountPopup->gameObject().activeInHierarchy());
    m.openAccountSettings();
    EXPECT_TRUE(g->registerAccountPopup->gameObject().activeInHierarchy());
}

// Goes through the real buttons, found by their path in the menu, so the wiring is tested along
// with the menus. The world is CASUAL because the info button is hidden in the others.
TEST_F(HomeMenusTest, HomeButtonsOpenTheSettingsTheCreditsTheRatingAndTheCasualRulesOverIt) {
    joinWorld("Aurora", GameServerType::CASUAL);
    HomeMenu& m = openHome();
    const std::pair<const char*, OverlayMenu*> buttons[] = {{"Settings", ig->settingsMenu},
                                                            {"Credits", ig->creditsMenu},
                                                            {"RateUs", ig->rateUsMenu},
                                                            {"InfoButtonCasual", ig->casualWorldInfoMenu}};
    for (const auto& [name, menu] : buttons) {
        SCOPED_TRACE(name);
        engine::GameObject* button = m.gameObject().find(std::string("Content/Items/") + name);  // the menu frame holds them
        // A renamed or moved button ends the test here, before the null pointer is used.
        ASSERT_NE(button, nullptr);
        button->getComponent<engine::Button>()->click();
        eng->step(0);
        EXPECT_TRUE(menu->isOpen());
        // The opened menu lies over the home menu and does not replace it.
        EXPECT_TRUE(m.isOpen());
        menu->close();
    }
}

// ---- settings

TEST_F(HomeMenusTest, SettingsOnAFreshDataFolder) {
    SettingsMenu& s = settings();
    EXPECT_FLOAT_EQ(s.musicVolume->value(), 0.5f);
    EXPECT_FLOAT_EQ(s.soundVolume->value(), 1.f);
    EXPECT_FLOAT_EQ(s.ambienceVolume->value(), 1.f);
    EXPECT_EQ(text(s.fpsText), "30 FPS");
    EXPECT_EQ(text(s.graphicsLevelText), "Low");
    EXPECT_EQ(text(s.langText), "English");
    EXPECT_EQ(s.langImage->spriteName, "flag_en");
    EXPECT_EQ(s.creatorCodeInputField->text(), "");
    const auto rows = notificationRows();
    ASSERT_EQ(rows.size(), 4u);
    const char* channels[] = {"General", "Building Upgraded", "Expedition Finished", "Research Finished"};
    for (size_t i = 0; i < rows.size(); ++i) {
        // The label's key is made from the channel name, so the tags show which rows appear and in
        // what order.
        EXPECT_EQ(rows[i].tag, std::string("§notification_") + channels[i] + "_desc§");
        EXPECT_TRUE(rows[i].on && !rows[i].off) << channels[i];
    }
}

// A rotator moves to the next entry of its table and wraps at the end: 30 is followed by 60, 120
// and 30 again. The choice is applied to the engine and written to disk in the same call.
TEST_F(HomeMenusTest, RotatorsWrapStoreAndApplyAtOnce) {
    SettingsMenu& s = settings();
    auto& app = eng->app();
    const int caps[] = {60, 120, 30};
    for (int cap : caps) {
        s.rotateFps();
        EXPECT_EQ(app.targetFrameRate, cap);
        EXPECT_EQ(text(s.fpsText), std::to_string(cap) + " FPS");
    }
    // What is stored is the index in the table and not the frame rate, so 30 FPS is 0.
    EXPECT_EQ(SettingsManager::readGlobalDiskSetting("fpscap"), 0);

    s.rotateGraphicsLevel();
    EXPECT_EQ(SettingsManager::readGlobalDiskSetting("graphicslevel"), 1);
    EXPECT_FLOAT_EQ(app.shadowDistance, 80.f);
    EXPECT_FLOAT_EQ(app.lodBias, 1.f);
    EXPECT_EQ(text(s.graphicsLevelText), "Medium");

    // The language: every open label that shows a key takes the new language.
    s.rotateLanguage();
    EXPECT_EQ(languages->getActiveLangId(), 1);
    EXPECT_EQ(text(s.langText), "Deutsch");
    // The label of another setting changes as well, although nothing redisplayed it.
    EXPECT_EQ(text(s.graphicsLevelText), "Mittel");
    // There are two languages, so the second step wraps back to English.
    s.rotateLanguage();
    EXPECT_EQ(languages->getActiveLangId(), 0);
    EXPECT_EQ(text(s.graphicsLevelText), "Medium");
}

// One index is too high and one negative. Both must fall back to entry 0, each with a report of
// its own, and the fallback must also be applied to the engine.
TEST_F(HomeMenusTest, StoredIndexOutsideItsTableShowsAndAppliesTheFirstEntry) {
    SettingsManager::writeGlobalDiskSetting("fpscap", 9);
    SettingsManager::writeGlobalDiskSetting("graphicslevel", -2);
    // Values other than those of the first entries, so that 30 and 40 below can come only from
    // opening the menu.
    eng->app().targetFrameRate = 60;
    eng->app().shadowDistance = 150.f;
    const size_t before = reports().size();
    SettingsMenu& s = settings();
    EXPECT_EQ(text(s.fpsText), "30 FPS");
    EXPECT_EQ(eng->app().targetFrameRate, 30);
    EXPECT_EQ(text(s.graphicsLevelText), "Low");
    EXPECT_FLOAT_EQ(eng->app().shadowDistance, 40.f);
    EXPECT_EQ(reports().size(), before + 2);
    // The next step starts from the entry shown, 0, and not from the stored 9.
    s.rotateFps();
    EXPECT_EQ(text(s.fpsText), "60 FPS");
}

TEST_F(HomeMenusTest, VolumesAreStoredAndTheMusicSliderReachesThePlayingTrack) {
    // A track must be playing before the slider moves, or there would be no audio source to check.
    g->mainSoundSystem->startCustomMusic({engine::AudioClip{"track", 300.f}}, 0);
    eng->step(0.1f);
    FadingSoundtrack* track = g->mainSoundSystem->getFadingMusic();
    ASSERT_NE(track, nullptr);
    SettingsMenu& s = settings();
    s.musicVolume->setValue(0.2f);
    // The volume reaches the source within setValue() itself, with no frame run in between.
    EXPECT_FLOAT_EQ(track->gameObject().getComponent<engine::AudioSource>()->volume, 0.2f);
    s.soundVolume->setValue(0.3f);
    s.ambienceVolume->setValue(0.4f);
    EXPECT_FLOAT_EQ(SettingsManager::readGlobalDiskSettingAs<float>("musicVolume"), 0.2f);
    EXPECT_FLOAT_EQ(SettingsManager::readGlobalDiskSettingAs<float>("soundVolume"), 0.3f);
    EXPECT_FLOAT_EQ(SettingsManager::readGlobalDiskSettingAs<float>("ambienceVolume"), 0.4f);
}

// The switch is followed from the row to the disk and on to the scheduling of notifications. The
// channel is then switched back on, as the absence of a notification alone would not show that
// there was one to leave out.
TEST_F(HomeMenusTest, SwitchingAChannelOffStoresItShowsOffAndLeavesItOutOfTheNextScheduling) {
    settings();
    engine::GameObject* row = notificationRows().at(1).object;
    row->getComponent<engine::Button>()->click();
    eng->step(0);
    EXPECT_EQ(SettingsManager::readGlobalDiskSetting("notification_Building Upgraded"), false);
    // The rows are read again, since the earlier ones hold the marks from before the click.
    const auto rows = notificationRows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_TRUE(rows[1].off && !rows[1].on);
    EXPECT_TRUE(rows[0].on && rows[2].on && rows[3].on);

    // The next scheduling: my capital's one queued building would be announced on that channel.
    auto record = myRecord(eng->nowMs());
    // One queued entry ending in a minute gives the scheduler something to announce on the
    // switched-off channel.
    record["cities"][0]["buildingInUpgrade"].push_back(
        {{"Item1", 1}, {"Item2", 2}, {"Item3", eng->nowMs() + 60'000}});
    loadMyRecord(record);
    auto* notifications = SystemNotificationManager::build(*menus);
    GameStateLoader::currState->serverState = GameStateLoader::GameServerStatus::NORMAL;
    notifications->createAllNotificationsForThisWorld();
    for (const auto& n : doubles->doubles().notifications.scheduled())
        EXPECT_NE(n.channelId, "Building Upgraded");
    ig->settingsMenu->switchNotificationSetting("Building Upgraded");
    notifications->createAllNotificationsForThisWorld();
    size_t building = 0;
    for (const auto& n : doubles->doubles().notifications.scheduled())
        building += n.channelId == "Building Upgraded";
    // Exactly one: the second scheduling announces the building once.
    EXPECT_EQ(building, 1u);
}

TEST_F(HomeMenusTest, CreatorCodeGoesToTheMainServerInsideTheWholeSettingsObject) {
    SettingsManager::writeGlobalRemoteSetting("tutorialA_progress", 3);
    // Waits for the request and not for its answer, so the first save may still be under way when
    // the code is saved.
    ASSERT_TRUE(servers->mainServer().waitForRequests("saveSettings", 1, std::chrono::seconds(5)));
    SettingsMenu& s = settings();
    s.creatorCodeInputField->setText("STREAMER");
    s.saveCreatorCode();
    // The message appears at once, without waiting for the second save to reach the server.
    EXPECT_EQ(successText(), en("creator-code-set-success"));
    // The second save follows once the first one's answer is in.
    ASSERT_TRUE(pumpUntil([this] { return servers->mainServer().requests("saveSettings").size() == 2; }));
    // Item1 is a string that itself contains JSON, so the body is parsed twice.
    const auto body = nlohmann::json::parse(servers->mainServer().requests("saveSettings").at(1).body);
    const auto object = nlohmann::json::parse(body.at("Item1").get<std::string>());
    // The earlier setting goes along unchanged. A save that carried the code alone would drop it.
    EXPECT_EQ(object, (nlohmann::json{{"creator_code", "STREAMER"}, {"tutorialA_progress", 3}}));
}

// ---- invitations, rating, credits, casual rules

TEST_F(HomeMenusTest, InvitationProgressAndTheShareSheet) {
    struct Case {
        int32_t invited;
        float slider;
        const char* label;
    };
    // The goal is 5 invitations. 2 of them give 2 / 5 = 0.4, and from 5 on the slider and the
    // label stay at the full value, so 7 still reads "5/5".
    const Case cases[] = {{0, 0.f, "0/5"}, {2, 0.4f, "2/5"}, {5, 1.f, "5/5"}, {7, 1.f, "5/5"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.invited);
        OverlayMenu::closeAll();
        setAccount({{"inviteAmount", c.invited}});
        InviteFriendsMenu& m = open(ig->friendInviteMenu);
        EXPECT_FLOAT_EQ(m.playersInvitedSlider->value(), c.slider);
        EXPECT_EQ(text(m.playerInvitedAmountText), c.label);
    }
    ig->friendInviteMenu->btn_inviteFriend();
    const std::vector<platform::FakeShareSheet::Shared> want = {
        {en("invitefriend2"), en("join-my-vellmark", {OutsideLinks::downloadPage(), "shopper"})}};
    // The expected text is made by the same lookup as the real one. These two checks make sure
    // that the link and the name really are in it, or two texts without them would match.
    ASSERT_NE(want[0].text.find(OutsideLinks::downloadPage()), std::string::npos);
    ASSERT_NE(want[0].text.find("shopper"), std::string::npos);
    EXPECT_EQ(doubles->doubles().shareSheet.shared(), want);
}

// Pausing and resuming stands for leaving for the store and coming back. The return with the
// prompt open counts as the rating and closes the prompt, so a second return finds nothing open
// and sends nothing.
TEST_F(HomeMenusTest, ReturnFromTheStoreWithThePromptOpenCountsTheRatingOnce) {
    RateUsMenu& m = open(ig->rateUsMenu);
    m.onRateClicked();
    EXPECT_EQ(links().opened(),
              std::vector<std::string>{"market://details?id=" + OutsideLinks::storePackageId()});
    eng->setPaused(true);
    eng->setPaused(false);
    EXPECT_FALSE(m.isOpen());
    eng->setPaused(true);
    eng->setPaused(false);
    ASSERT_TRUE(servers->mainServer().waitForRequests("ratingDone", 1, std::chrono::seconds(5)));
    // After the accepted rating the player is fetched from the world server again, which must
    // happen once as well.
    ASSERT_TRUE(pumpUntil([&] { return !servers->worldServer().requests("getPlayer").empty(); }));
    EXPECT_EQ(successText(), en("rating-done-success"));
    EXPECT_EQ(servers->worldServer().requests("getPlayer").size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(servers->worldServer().requests("getPlayer")[0].body),
              (nlohmann::json{{"Item1", MY_ID}}));
    // The client's own flag follows later than the request, so it is waited for before the menu is
    // opened again.
    ASSERT_TRUE(pumpUntil([&] { return g->globalMeManager->globalMe->storeRatingDone; }));
    EXPECT_EQ(servers->mainServer().requests("ratingDone").size(), 1u);
    EXPECT_EQ(accounts->record(account)->at("storeRatingDone"), true);

    // Done already: nothing is sent.
    open(ig->rateUsMenu);
    eng->setPaused(true);
    eng->setPaused(false);
    // The prompt still closes on the return, even though there is nothing left to send.
    EXPECT_FALSE(m.isOpen());
    settle();  // shows nothing is sent: a request sent now would reach the server within this
    EXPECT_EQ(servers->mainServer().requests("ratingDone").size(), 1u);
}

// The server refuses a rating it has already recorded. The client must then show no success and
// fetch nothing, and its button stays because its own flag is still unset.
TEST_F(HomeMenusTest, RefusedRatingShowsNothingAndTheHomeMenuKeepsItsButton) {
    accounts->patchRecord(account, {{"storeRatingDone", true}});  // the server knows; the client does not
    HomeMenu& home = openHome();
    ig->rateUsMenu->open(true);
    eng->step(0);
    // The return alone triggers the request here: the rate button was not pressed before.
    eng->setPaused(true);
    eng->setPaused(false);
    ASSERT_TRUE(waitForAnswers(servers->mainServer(), "ratingDone", 1));
    settle();  // shows no refetch follows: its request would reach the server within this
    EXPECT_EQ(servers->mainServer().requests("getUserInformation").size(), 0u);
    EXPECT_EQ(successText(), "");
    EXPECT_TRUE(home.isOpen());
    EXPECT_TRUE(shown(home.rateUsButton));
}

// A row must open its own page. The clicks are made from top to bottom, and the opened links are
// compared with the rows' addresses and with the expected pages in the same order.
TEST_F(HomeMenusTest, CreditsRowsInOrderEachOpeningItsPage) {
    CreditsMenu& m = open(ig->creditsMenu);
    ASSERT_EQ(m.urls.size(), 4u);
    ASSERT_EQ(m.creditsGrid->childCount(), 4);
    const char* starts[] = {"Community chat icon", "Video channel icon", "Photo channel icon",
                            "Mountain icon"};
    std::vector<std::string> want;
    for (int32_t i = 0; i < 4; ++i) {
        engine::GameObject* row = m.creditsGrid->child(i);
        const std::string label = text(row->child(0)->getComponent<SmartText>());
        EXPECT_EQ(label.rfind(starts[i], 0), 0u) << label;
        // The name of the icons' vendor has to appear in the label of all four rows.
        EXPECT_NE(label.find(OutsideLinks::iconVendorName()), std::string::npos) << label;
        row->getComponent<engine::Button>()->click();
        want.push_back(m.urls[static_cast<size_t>(i)].second);
    }
    EXPECT_EQ(want,
              (std::vector<std::string>{OutsideLinks::chatIconPage(), OutsideLinks::videoIconPage(),
                                        OutsideLinks::photoIconPage(), OutsideLinks::mountainIconPage()}));
    EXPECT_EQ(links().opened(), want);
    // Opened again, the rows are not made twice.
    OverlayMenu::closeAll();
    open(ig->creditsMenu);
    EXPECT_EQ(m.creditsGrid->childCount(), 4);
}

TEST_F(HomeMenusTest, CasualRulesRoundThePercentagesHalfToEven) {
    struct Case {
        float fraction;
        int p;
    };
    const Case cases[] = {{0.125f, 12}, {0.375f, 38}, {0.5f, 50}};
    // The last round appears unchanged as the first value of the duration text.
    GameStateLoader::currState->lastServerRound = 140;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fraction);
        OverlayMenu::closeAll();
        GameStateLoader::currState->minPointFractionToBeAttackable = c.fraction;
        CasualWorldInfo& m = open(ig->casualWorldInfoMenu);
        EXPECT_EQ(text(m.beginnerExplanationText), en("casualexpl_beginner_protection", {c.p}));
        EXPECT_EQ(text(m.lessThanPowerDiffText), en("casualexpl_lessthandiff", {c.p}));
        EXPECT_EQ(text(m.moreThanPowerDiffText), en("casualexpl_morethandiff", {c.p}));
        // The fixture's rules: an alliance wins with 0.6 of the points held for 12 rounds.
        EXPECT_EQ(text(m.casualWorldDuration), en("casualexpl_worldduration", {140, 60, 12}));
    }
}

// The map's warning that a casual world will not attack offers the rules through the scene's hook.
TEST_F(HomeMenusTest, TheCasualWorldWarningOpensTheRules) {
    // The hook must be set before it is called, since calling an empty function would throw or
    // crash.
    ASSERT_TRUE(UnitInputController::openCasualWorldInfo);
    UnitInputController::openCasualWorldInfo();
    eng->step(0);
    EXPECT_TRUE(ig->casualWorldInfoMenu->isOpen());
}

}  // namespace
