/*
 * Gives the social menu tests a ready scene and a small vocabulary for filling the world and
 * reading the screen. SetUp builds on the shop scene, adds the menus, then loads the test texts
 * and chooses a hardcore world. The helpers write straight into GameStateLoader::currState without
 * asking a server, so players have to be added before the alliances that name them. The reading
 * helpers return plain strings, flags and counts, which lets a failed check print what was on
 * screen.
 */
#pragma once

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "../city/ShopFixture.h"
#include "core/lang/LanguageStorage.h"
#include "core/net/GameServerInstance.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "engine/AudioLog.h"
#include "engine/ui/Button.h"
#include "engine/ui/RichText.h"
#include "menus/social/ProfileMenu.h"
#include "menus/social/RankingMenu.h"
#include "menus/social/VellmarksMenu.h"
#include "menus/social/WinningVellmarkInfoPopup.h"
#include "world/model/Clan.h"

// The in-game scene of the shop's tests with the profile, the rankings, the winning pop-up and the
// alliance directory built as the scene builds them, texts of the form "key|{0}|{1}" for the keys the
// tests read, and helpers that put players and alliances into the loaded world.
class SocialMenuFixture : public ShopFixture {
protected:
    // The base has to run first, because it provides the engine, the in-game and the global
    // objects used here. The sound log is cleared last, so that sounds made while building the
    // scene are not counted by a test.
    void SetUp() override {
        ShopFixture::SetUp();
        engine::GameObject* canvas = eng->createObject("SocialCanvas");
        ig->profileMenu = ProfileMenu::build(*canvas);
        ig->rankingMenu = RankingMenu::build(*canvas);
        ig->winningVellmarkInfoPopup = WinningVellmarkInfoPopup::build(*canvas);
        engine::GameObject* directory = eng->createObject("VellmarksMenu", canvas);
        // Switched off before the component is added, so the directory starts hidden.
        directory->setActive(false);
        ig->vellmarksMenu = directory->addComponent<VellmarksMenu>();
        // The clips get names of their own so that heard can find them in the sound log.
        g->soundStorage->clanJoin.clip_DE = engine::AudioClip{"clanJoin", 0.1f};
        g->soundStorage->vellmarkIsWinningWarning.clip_DE =
            engine::AudioClip{"vellmarkIsWinningWarning", 0.1f};
        useTexts();
        setWorldType(GameServerInstance::GameServerType::HARDCORE);
        eng->step(0);
        engine::AudioLog::clear();
    }

    // Menus are closed while the scene still exists; the base takes it down afterwards.
    void TearDown() override {
        OverlayMenu::closeAll();
        ShopFixture::TearDown();
    }

    // Every key the menus fill shows as "key|{0}|{1}|{2}".
    void useTexts() {
        // Placeholders that a menu does not fill stay in the text, so a test sees which values
        // were passed: one value gives key|40|{1}|{2}.
        nlohmann::json dict = nlohmann::json::object();
        for (const char* key :
             {"casualexpl_powerdiffless", "casualexpl_powerdiffmore", "winconditiontextcasualnotstarted",
              "winconditiontextcasualstarted", "winconditiontextcasualvellmarkiswinning", "vellmarkhaswon",
              "winconditiontexttryhard", "clan-is-winning-warning", "world-ends-in",
              "clan-is-winning-fight-together-warning", "lasttimeonline", "you_have_been_invited"})
            dict[key] = std::string(key) + "|{0}|{1}|{2}";
        // These keys show as themselves. They have no placeholders, so values passed to them do
        // not appear in the text.
        for (const char* key :
             {"winconditionrewardsadendum", "defeated", "owner", "member", "casualexpl_playerattackable",
              "casualexpl_playernotattackable", "clan-is-full-warning", "already-in-clan-warning",
              "player-was-invited", "player-blocked-warning", "player-blocked-success", "daysago", "today"})
            dict[key] = std::string(key);
        // Replaces the entry the loop has just set. The short mark is easy to spot where it is
        // appended to a longer line.
        dict["winconditionrewardsadendum"] = "+addendum";
        engine::GameObject* obj = eng->createObject("Languages");
        // The object stays off until its languages are filled in, and is switched on only then, so
        // the component does not start with an empty list.
        obj->setActive(false);
        auto* lang = obj->addComponent<LanguageStorage>();
        lang->languages = {{"English", "en", "English", "", dict.dump(), "", "", ""}};
        obj->setActive(true);
        g->languageStorage = lang;
    }

    // May be called again in the middle of a test to change the type. It sets the whole server
    // entry each time, still pointing at the local test server.
    void setWorldType(GameServerInstance::GameServerType type) {
        GameServerInstanceElement::GameServerInstance world;
        world.ip = "127.0.0.1";
        world.port = servers->worldServer().port();
        world.gameServerType = type;
        net->setGameServer(world, "world-token");
    }

    // A loaded player: the record's fields over a living human with 100 points.
    std::shared_ptr<Player> addPlayer(int64_t id, const nlohmann::json& fields = nlohmann::json::object()) {
        nlohmann::json record = {{"playerId", id},
                                 {"username", "P" + std::to_string(id)},
                                 {"pointsFromLastRound", 100},
                                 {"civ", 0},
                                 {"playerRanks", {0, 0, 0}},
                                 {"clanRanks", {0, 0, 0}}};
        // Given fields win over the defaults, and a null removes a default altogether, as a JSON
        // merge patch does.
        record.merge_patch(fields);
        std::string error;
        auto p = Player::playerJsonSerializerSettings.tryRead(record, &error);
        // A record that cannot be read marks the test as failed but does not stop it: nothing is
        // inserted and the caller gets null.
        EXPECT_TRUE(p) << error;
        if (p) GameStateLoader::currState->players.insert_or_assign(id, p);
        return p;
    }
    // The leader is not part of members, and rankPoints is independent of the points of the
    // players. Any earlier alliance with the same tag is replaced.
    std::shared_ptr<Clan> addClan(const std::string& tag, int64_t leader, std::vector<int64_t> members,
                                  int32_t rankPoints = 0) {
        nlohmann::json record = {
            {"tag", tag},         {"name", tag + " folk"},     {"leader", leader},
            {"players", members}, {"rank_points", rankPoints}, {"invitedPlayers", nlohmann::json::array()}};
        auto c = Clan::fromJson(record, jsonread::Path{});
        GameStateLoader::currState->clans.insert_or_assign(tag, c);
        for (int64_t id : members) setClanOf(id, tag);
        setClanOf(leader, tag);
        return c;
    }
    // An id that is not loaded is skipped without a failure. The alliance's own member list is not
    // changed.
    void setClanOf(int64_t id, const std::string& tag) {
        if (auto* p = GameStateLoader::currState->players.tryGet(id); p && *p) (*p)->clan = tag;
    }

    // A missing label gives a text that fails the comparison, where reading it would crash the
    // test.
    static std::string text(const SmartText* label) { return label ? label->label()->text : "<none>"; }
    // Looks at the button's own flag only, so a button under a hidden parent still counts as
    // shown.
    static bool shown(const SmartButton* b) { return b->gameObject().activeSelf(); }
    static void click(SmartButton* b) { b->button()->click(); }
    // Counts exact clip names since the log was last cleared.
    static int heard(const std::string& clip) {
        int n = 0;
        for (const auto& e : engine::AudioLog::entries()) n += e.clip == clip ? 1 : 0;
        return n;
    }
    // Empty when no toast was made or when it is no longer visible, so an old message is not taken
    // for a new one.
    std::string successText() const {
        engine::GameObject* toast = g->toastManager->successMessage.get();
        if (!toast || !toast->activeSelf()) return "";
        return toast->child(0)->getComponent<SmartText>()->label()->text;
    }

    ProfileMenu& profile() { return *ig->profileMenu; }
    RankingMenu& ranking() { return *ig->rankingMenu; }
};
