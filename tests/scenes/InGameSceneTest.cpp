/*
 * Starts the in-game scene through the InGame fixture and checks what the registries G::S and
 * IG::S then show: the active view, open menus, music, light, labels and asset lists. What the
 * scene should find at its start, such as the chosen civilisation, tutorial stages or enlarged
 * rules tables, is set before the fixture is built. Some tests then drive the running scene, by
 * moving the replay tick or by entering a city from its banner. loadTheLocalWorld fills the shared
 * rules tables for the tests that need real configuration.
 */
#include "scenes/InGameScene.h"

#include "InGameFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "account/GlobalMeManager.h"
#include "account/G.h"
#include "core/app/PrefabStorage.h"
#include "core/app/UiStorage.h"
#include "core/audio/MainSoundSystem.h"
#include "core/audio/SoundStorage.h"
#include "core/ui/OverlayMenu.h"
#include "core/ui/SmartText.h"
#include "core/ui/StackedActivate.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Light.h"
#include "engine/SceneSnapshot.h"
#include "engine/ui/Image.h"
#include "engine/ui/RichText.h"
#include "guidance/TutorialManager.h"
#include "support/TutorialStages.h"
#include "interaction/CityContainerUI.h"
#include "interaction/CivSelectMenu.h"
#include "interaction/MapViewCanvasController.h"
#include "interaction/MapViewInputController.h"
#include "map/replay/ReportLog.h"
#include "map/views/Aufblende.h"
#include "map/views/CEO.h"
#include "guidance/IG.h"
#include "map/views/MapView.h"
#include "menus/city/ResearchMenu.h"
#include "menus/city/ResearchNode.h"
#include "scenes/LayerHooks.h"
#include "world/loading/GameStateLoader.h"
#include "world/model/City.h"
#include "world/model/LocalMe.h"
#include "world/model/RealtimeCity.h"
#include "world/rules/ConfigManager.h"

namespace {

// Two rules meet in this table. The map music plays for a living or defeated player once the
// tutorial is done, and stays off while a spawn point is being chosen. The spawn panel shows for
// both spawn selections, but the civilisation menu opens just for the one with -1, where no
// civilisation is chosen yet: with 2 it stays closed.
TEST(InGameScene, StartsByThePlayersStateCivilisationAndTutorial) {
    struct Case {
        RemotePlayerState state;
        int32_t selectedCiv;
        bool tutorialDone;
        bool music, civMenu, spawnPanel, hiddenOnDeath, hiddenOnSpawnSelect;
    };
    using S = RemotePlayerState;
    const Case cases[] = {
        {S::SPAWNEDANDALIVE, -1, true, true, false, false, false, false},
        {S::SPAWNEDANDALIVE, -1, false, false, false, false, false, false},
        {S::DEFEAT, -1, true, true, false, false, true, false},
        {S::SELECTINGSPAWNPOINT, -1, true, false, true, true, false, true},
        {S::SELECTINGSPAWNPOINT, 2, true, false, false, true, false, true},
        {S::SELECTINGSPAWNPOINT, 2, false, false, false, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.state)) + " civ " + std::to_string(c.selectedCiv) +
                     (c.tutorialDone ? " tutorial done" : " tutorial open"));
        // Both statics are written before the fixture exists, so the scene finds them in place
        // when it starts. They outlive a pass of the loop, which is why each pass sets them anew.
        CivSelectMenu::selectedCiv = c.selectedCiv;
        TutorialManager::tutorialStages[0] = c.tutorialDone ? TutorialManager::DONE_STAGE : 0;
        // An open first tutorial needs a stage to be open at all.
        std::optional<ScopedTutorialStages> firstTutorial;
        // Declared before the fixture, so it is destroyed after it: the tutorial's own stages come
        // back once the scene is gone. The silent stage's end condition is always false, so the
        // tutorial cannot finish by itself during the checks.
        if (!c.tutorialDone) firstTutorial.emplace(0, std::vector{silentStage()});
        InGame g(c.state, 3'600'000, 0, c.tutorialDone);
        // The lines below dereference the registry, so a scene that did not come up has to end the
        // test here.
        ASSERT_TRUE(IG::S);
        EXPECT_EQ(IG::S->ceo->getActiveViewType(), CEO::ViewType::MAP);
        EXPECT_TRUE(IG::S->aufblende->gameObject().activeSelf());
        EXPECT_EQ(G::S->mainSoundSystem->isPlayingMusic(), c.music);
        EXPECT_EQ(IG::S->civSelectMenu->isOpen(), c.civMenu);
        EXPECT_EQ(IG::S->mapViewCanvasController->chooseSpawnLocationParent->activeSelf(), c.spawnPanel);
        // A count is compared instead of the active flag, so hiding the same object twice fails as
        // well as not hiding it.
        EXPECT_EQ(g.hiddenOnDeath->getDeactivateCount(), c.hiddenOnDeath ? 1 : 0);
        EXPECT_EQ(g.hiddenOnSpawnSelect->getDeactivateCount(), c.hiddenOnSpawnSelect ? 1 : 0);
    }
}

// The two runs sit on either side of the limit. Two hours are 7'200'000 ms, and exactly that much
// is still day; a single millisecond more makes it night. The 3'600'000 used by the other tests is
// one hour, so they run by day.
TEST(InGameScene, MoreThanTwoHoursBeforeTheRoundItIsNight) {
    for (bool night : {true, false}) {
        SCOPED_TRACE(night ? "night" : "day");
        InGame g(RemotePlayerState::SPAWNEDANDALIVE, night ? 7'200'001 : 7'200'000);
        const engine::RenderSettings& look = g.eng.scene().renderSettings;
        const engine::Light* sun = IG::S->ceo->directionalLights.at(0);
        // The lookup can come back null, and the two branches treat that differently: night needs
        // the material, while day also accepts that there is none.
        const engine::Material* fog = g.eng.materials().find(G::S->prefabStorage->noVisionFoWMaterial);
        if (night) {
            const engine::Color want{0.45882353f, 0.19215687f, 0.27450982f, 1.0f};
            // Ambient light and shadow colour must carry the same tint. The channels are compared
            // one by one with a float tolerance, since the colours are fractions that may be
            // rounded.
            for (const engine::Color& c : {look.ambientLight, look.subtractiveShadowColor}) {
                EXPECT_FLOAT_EQ(c.r, want.r);
                EXPECT_FLOAT_EQ(c.g, want.g);
                EXPECT_FLOAT_EQ(c.b, want.b);
                EXPECT_FLOAT_EQ(c.a, want.a);
            }
            EXPECT_FLOAT_EQ(sun->intensity, 0.4f);
            EXPECT_EQ(sun->shadows, engine::Light::Shadows::NONE);
            ASSERT_TRUE(fog);
            EXPECT_EQ(fog->getFloat("brightness"), 0.5f);
        } else {
            EXPECT_FLOAT_EQ(sun->intensity, 1.0f);
            EXPECT_EQ(sun->shadows, engine::Light::Shadows::SOFT);
            // Passes when no material was found and when its brightness tests as false. The null
            // check comes first because the day run does not assert that the material exists.
            EXPECT_FALSE(fog && fog->getFloat("brightness"));
        }
    }
}

TEST(InGameScene, TheMapMusicEndsWithMyCivilisationsTrackWhenItHasOne) {
    struct Case {
        int32_t civ;
        // How many tracks the list holds beyond the general map music: 1 when the civilisation
        // brings its own, otherwise 0.
        size_t extraTracks;
    };
    // 8 civilisations have a track; -1 is none chosen; 8 and beyond have none (reported).
    for (const Case c : {Case{0, 1}, Case{7, 1}, Case{8, 0}, Case{-1, 0}, Case{1000000, 0}}) {
        SCOPED_TRACE(c.civ);
        InGame g(RemotePlayerState::SPAWNEDANDALIVE, 3'600'000, c.civ);
        const auto& music = G::S->mainSoundSystem->mapTrackList;
        // The exact size is asserted before the last entry is read. With one extra track the list
        // cannot be empty, so back() is valid, and the name check then shows that the extra one
        // stands at the end. For 1000000 the size alone shows that nothing was added.
        ASSERT_EQ(music.size(), G::S->soundStorage->mapMusic.size() + c.extraTracks);
        if (c.extraTracks) {
            EXPECT_EQ(music.back().name,
                      G::S->soundStorage->civSoundTracks.at(static_cast<size_t>(c.civ)).name);
        }
    }
}

// Walks the shown position from the newest tick one step back and returns. At 17/17 the canvas is
// in play mode, at 16/17 it is not, and jumping back restores both the label and the mode.
TEST(InGameScene, TheCanvasLabelsAndModeFollowTheShownPosition) {
    InGame g(RemotePlayerState::SPAWNEDANDALIVE, 3'600'000);
    const MapViewCanvasController& canvas = *IG::S->mapViewCanvasController;
    // The label pointers are taken once and read again after the tick has changed, so the canvas
    // must rewrite the text of these objects and not replace them.
    const engine::RichText* round = canvas.currentRoundReplayMode->label();
    const engine::RichText* tick = canvas.currentTickText->label();
    EXPECT_EQ(round->text, "6/6");
    EXPECT_EQ(tick->text, "17/17");
    EXPECT_TRUE(canvas.isInPlayMode());
    // The map's pop-ups the registry publishes, and the panel the map input tells.
    EXPECT_EQ(IG::S->mapViewInputController->myUnitControlDisplay, &canvas);
    EXPECT_EQ(IG::S->pirateMenu, canvas.pirateDiplomacyWindow);
    EXPECT_TRUE(IG::S->unitUpgradePopup && IG::S->profileMenu && IG::S->winningVellmarkInfoPopup);
    // The snapshot of the default run: the map view, the cover over it and the labels.
    const std::string snapshot = engine::SceneSnapshot::capture(g.eng);
    // The line breaks and leading spaces are part of the check. MapView must stand two spaces deep
    // and Aufblende four, so an object hung at another level of the tree would not match.
    for (const char* part : {"\n  MapView\n", "\n    Aufblende\n", "CurrentRoundReplayMode | label \"6/6\"",
                             "CurrentTickText | label \"17/17\""})
        EXPECT_NE(snapshot.find(part), std::string::npos) << part << "\n" << snapshot;
    // No frame is stepped between the tick change and the checks: label and mode have to follow
    // within the call itself.
    MapView::decreaseTick();
    EXPECT_EQ(tick->text, "16/17");
    EXPECT_FALSE(canvas.isInPlayMode());
    MapView::jumpToPlayMode();
    EXPECT_EQ(tick->text, "17/17");
    EXPECT_TRUE(canvas.isInPlayMode());
}

}  // namespace

namespace {

// The local servers' world configuration, read into the rules tables.
void loadTheLocalWorld() {
    // A file that cannot be opened gives an empty text, on which json::parse throws, so the test
    // fails here and does not go on with old tables.
    std::ifstream in(std::string(TEST_DATA_DIR) + "/worldconfig/worldconfig.json", std::ios::binary);
    std::stringstream doc;
    doc << in.rdbuf();
    std::string error;
    // A fatal assertion in a helper leaves just the helper. The calling test continues with the
    // failure recorded.
    ASSERT_TRUE(ConfigManager::initWorldConfig(nlohmann::json::parse(doc.str()), 1, &error)) << error;
}

// The city exists twice under id 11: as the player's RealtimeCity and as the City on the map,
// owned by ME. The ids must agree for both to mean the same town.
TEST(InGameScene, TheBannerOfMyCityEntersItsCityViewInPlayMode) {
    InGame g(RemotePlayerState::SPAWNEDANDALIVE, 3'600'000);
    loadTheLocalWorld();
    RealtimeCity town;
    town.i = 11;
    town.name = "Aquincum";
    town.buildings.resize(11);
    g.me->realtimeCities.insert_or_assign(town.i, town);
    // The template has to be registered before the engine can instantiate it by its name.
    CityContainerUI::registerTemplate(g.eng);
    auto* banner = g.eng.instantiate(CityContainerUI::TEMPLATE)->getComponent<CityContainerUI>();
    City city;
    city.i = town.i;
    city.o = ME;
    // Hands the banner its city. This must come before enterCity, which takes no argument and so
    // has to know the city already.
    banner->onTickChange(city);
    // Shows that the map is the starting view; otherwise the check for the city view could pass
    // without enterCity having done anything.
    ASSERT_EQ(IG::S->ceo->getActiveViewType(), CEO::ViewType::MAP);
    banner->enterCity();
    EXPECT_EQ(IG::S->ceo->getActiveViewType(), CEO::ViewType::CITY);
}

TEST(InGameScene, TheInterfaceAssetsCoverTheIdsOfTheLoadedWorld) {
    // A world larger than the local servers' one: researches up to id 79, a longer item series, ten
    // civilisations, a flag pack more.
    loadTheLocalWorld();
    // The tables are enlarged before the fixture is built, so the interface lists meet the larger
    // world while the scene starts.
    ConfigManager::editTables([](ConfigManager::Tables& t) {
        // Copies the last research until there are 80. The id is the list's size before the push,
        // so id and index stay equal and the last copy gets 79. Its column is 2 * (79 - 60) = 38;
        // the copies share row 9 but lie two columns apart, so none covers another. Their
        // dependencies are cleared, which leaves them without links to other researches.
        while (t.researchConfigs.size() < 80) {
            ConfigManager::ResearchConfig r = t.researchConfigs.back();
            r.id = static_cast<int32_t>(t.researchConfigs.size());
            r.column = 2 * (r.id - 60);
            r.row = 9;
            r.one_dependencies.clear();
            r.full_dependencies.clear();
            t.researchConfigs.push_back(r);
        }
        t.itemSeries.at(0).level.resize(14, t.itemSeries.at(0).level.back());
        t.civs.resize(10, t.civs.back());
        if (t.flagPacks) t.flagPacks->resize(6, t.flagPacks->back());
    });
    // Created before the fixture so that it also collects the reports made while the scene starts,
    // which the last loop searches.
    ReportLog log;
    InGame g(RemotePlayerState::SPAWNEDANDALIVE, 3'600'000);
    const UiStorage& ui = *G::S->uiStorage;
    ASSERT_EQ(ui.researchIcons.size(), 80u);
    EXPECT_EQ(ui.researchIcons[79], "research/icon/79");
    EXPECT_EQ(ui.researchIconsGrey.size(), 80u);
    EXPECT_EQ(ui.researchIcons[3], "research/icon/3") << "the entries there stay";
    EXPECT_EQ(ui.itemSeries.at(0).itemSprites.size(), 14u);
    ASSERT_EQ(ui.civVisuals.size(), 10u);
    EXPECT_EQ(ui.civVisuals[9].icon, "civs/civ9/icon");
    // A lower bound, unlike the exact sizes above: more chest sprites than flag packs are
    // acceptable.
    EXPECT_GE(ui.flagChestSprites.size(), 6u);
    // The tree's node of the last research shows its icon; no list was short of an entry.
    ResearchNode* node = IG::S->researchMenu->getResearchNode(79);
    ASSERT_TRUE(node);
    // rfind with position 0 can match just at the start of the name, which makes this a prefix
    // test.
    EXPECT_EQ(node->researchIcon->spriteName.rfind("research/icon", 0), 0u) << node->researchIcon->spriteName;
    for (const std::string& report : log.texts())
        EXPECT_EQ(report.find("ASSET INDEX OUT OF RANGE"), std::string::npos) << report;
}

}  // namespace
