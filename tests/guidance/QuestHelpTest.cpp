/*
 * Runs the quest helps and selection hints of QuestController in a scene wired by hand and checks
 * where the camera, the button pointer and the selection end up. SetUp hooks the scene's parts
 * into ig; a test then changes tiles, owners, entities or player records and runs a help or taps a
 * hex. Results arrive over engine frames, so the helpers step the engine after each action, and a
 * glide is stepped until it arrives. Pointer, selection and camera carry over from one part of a
 * test to the next, so they are reset wherever an old result could pass for a new one. The site
 * scores, keys and searches are also called directly.
 */
#include "guidance/QuestController.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "core/app/ToastManager.h"
#include "core/lang/LanguageStorage.h"
#include "core/storage/DiskUtils.h"
#include "core/storage/SettingsManager.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "guidance/ButtonNavigator.h"
#include "guidance/IG.h"
#include "guidance/TutorialManager.h"
#include "interaction/MapInputFixture.h"
#include "interaction/MapViewCanvasController.h"
#include "interaction/SharedCanvasController.h"
#include "map/objects/CityContainer.h"
#include "map/views/CEO.h"
#include "map/views/CityView.h"
#include "menus/city/BuildingCardScript.h"
#include "menus/city/ResearchMenu.h"
#include "menus/city/TownHallScript.h"
#include "world/model/CivilUnit.h"
#include "world/model/PirateBase.h"
#include "world/model/Ruine.h"

namespace {

// The answer of findGoodCityPlace when no site qualifies. The hex lies outside the land that SetUp
// lays, so it cannot be mistaken for a site there.
constexpr Int2D NONE{0, 0};

// The world map of the map input fixture with seen PLAIN land all around, the quest controller, the
// button pointer on a HUD canvas, the director, a city view with its leave and town hall buttons, the
// map canvas in play mode, the town hall's cards and the HUD's menu row.
class QuestHelpTest : public MapInputFixture {
protected:
    void SetUp() override {
        MapInputFixture::SetUp();
        camera->minX = camera->minZ = -1000.f;
        camera->maxX = camera->maxZ = 1000.f;
        // The process id keeps test processes that run at the same time out of each other's files.
        // Tests within one process get the same path, so TearDown has to delete it.
        home = std::filesystem::temp_directory_path() / ("quest-help-test-" + std::to_string(::getpid()));
        eng->app().persistentDataPath = home.string();
        DiskUtils::init();
        DiskUtils::initWorld(1, MY_ID);
        SettingsManager::initWorldSettings(1, MY_ID);
        // Lays 34 by 34 hexes, 3 to 36 on both axes, which holds every hex the tests name. The
        // last argument is the seen state: 0 counts as seen, and tests pass -1 for never seen.
        for (int32_t y = 3; y < 37; ++y)
            for (int32_t x = 3; x < 37; ++x) setTile({x, y}, HexTerrain::LAND, 0);

        engine::GameObject* registry = &ig->gameObject();
        quests = QuestController::build(*registry, *ig);

        hudCanvas = eng->createObject("HudCanvas");
        hudCanvas->addComponent<engine::RectTransform>();
        hudCanvas->addComponent<engine::Canvas>();
        navigator = ButtonNavigator::build(*hudCanvas);
        ig->buttonNavigator = navigator;

        engine::GameObject* director = eng->createObject("CEO");
        director->setActive(false);
        ceo = director->addComponent<CEO>();
        ceo->activeView = view;
        ig->ceo = ceo;

        engine::GameObject* cityObject = eng->createObject("CityView");
        cityObject->setActive(false);
        engine::GameObject* cityRig = eng->createObject("CityCameraRig", cityObject);
        cityCamera = cityRig->addComponent<CameraController>();
        cityCamera->minX = -100.f;
        cityCamera->maxX = 100.f;
        cityCamera->minZ = -100.f;
        cityCamera->maxZ = 100.f;
        city = cityObject->addComponent<CityView>();
        city->cameraController = cityCamera;
        city->canvas = eng->createObject("CityCanvas", cityObject);
        city->canvas->addComponent<engine::RectTransform>();
        city->canvas->addComponent<engine::Canvas>();
        // The leave button gets a real listener, so clicking it in a test switches the view. The
        // town hall button gets none here and serves only as a stop for the pointer.
        city->leaveCityButton = SmartButton::build(*city->canvas, "LeaveCity");
        city->leaveCityButton->bindEditorListener([this] { city->switchBackToMapview(); });
        city->openTownHallButton = SmartButton::build(*city->canvas, "OpenTownHall");
        ig->cityView = city;

        engine::GameObject* mapCanvas = eng->createObject("MapCanvas");
        mapCanvas->setActive(false);
        canvas = mapCanvas->addComponent<MapViewCanvasController>();
        // Created without a parent, so the inactive map canvas does not hide it. The hint test
        // switches it off to stand for replay mode.
        canvas->playModeUI = eng->createObject("PlayMode");
        canvas->minimapButton = SmartButton::build(*hudCanvas, "Minimap");
        ig->mapViewCanvasController = canvas;

        engine::GameObject* townHallObject = eng->createObject("TownHall");
        townHallObject->setActive(false);
        townHall = townHallObject->addComponent<TownHallScript>();
        // One card for each value from 0 to WALL, pushed in order, so that a BuildingType cast to
        // an index finds its own card. The cards hang on the HUD canvas because the town hall
        // object is inactive and would hide them from the pointer.
        for (int32_t t = 0; t <= static_cast<int32_t>(BuildingType::WALL); ++t) {
            engine::GameObject* cardObject = eng->createObject("Card" + std::to_string(t), hudCanvas);
            cardObject->addComponent<engine::RectTransform>();
            auto* card = cardObject->addComponent<BuildingCardScript>();
            card->button = SmartButton::build(*cardObject, "CardButton");
            townHall->buildingCards.push_back(card);
        }
        townHall->upgradeButton = SmartButton::build(*hudCanvas, "Upgrade");
        ig->townHallScript = townHall;

        engine::GameObject* hudObject = eng->createObject("Hud");
        hudObject->setActive(false);
        hud = hudObject->addComponent<SharedCanvasController>();
        // Loops over the addresses of the fields, so each pass fills one of them. The buttons also
        // sit on the HUD canvas, not under the inactive Hud object.
        for (SmartButton** b : {&hud->researchMenuButton, &hud->premiumMenuButton, &hud->vellmarkMenuButton,
                                &hud->craftingMenuButton, &hud->buttonRowOpenButton})
            *b = SmartButton::build(*hudCanvas, "HudButton");
        ig->sharedCanvasController = hud;

        // The scene gets one frame before the camera position is recorded; resetCamera returns to
        // this place, and the ruin test compares with it exactly.
        eng->step(DT);
        start = camera->transform().localPosition;
    }

    void TearDown() override {
        MapInputFixture::TearDown();
        // The files go last, after the base fixture has shut down. With the error code overload a
        // failed delete is ignored instead of throwing out of TearDown.
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }

    // The shipped English texts.
    void useShippedTexts() {
        std::ifstream in(std::string(TEST_DATA_DIR) + "/../../data/lang/en.json", std::ios::binary);
        // A failed ASSERT leaves only this helper, not the test that called it; the same holds for
        // the other helpers that use ASSERT.
        ASSERT_TRUE(in) << "no data/lang/en.json";
        const std::string dictionary((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        engine::GameObject* obj = eng->createObject("Languages");
        obj->setActive(false);
        auto* lang = obj->addComponent<LanguageStorage>();
        // The list is filled while the object is inactive, so the dictionary is in place by the
        // time the component is activated.
        lang->languages = {{"English", "en", "English", "", dictionary, "", "", ""}};
        obj->setActive(true);
        g->languageStorage = lang;
    }

    // The help of a quest, as its card's help button runs it.
    void help(int32_t quest) {
        // The quest number is used directly as the index into the trigger table, so it must be a
        // valid one.
        const auto& trigger = QuestController::questTrigger()[static_cast<size_t>(quest)];
        ASSERT_TRUE(trigger.help) << "quest " << quest << " has no help";
        trigger.help();
        eng->step(DT);
    }
    void click(SmartButton* b) {
        // Clicks the engine button directly without any touch input. That matters because a touch
        // elsewhere makes the navigator drop its pointer, as the ruin test shows.
        b->button()->click();
        eng->step(DT);
    }
    // Frames until the camera reaches its glide's target (at most 10 s of frames).
    void settleCamera(CameraController* c) {
        if (!c->isInSmoothTransition) return;  // a jump, or no move at all: the checks after tell
        // Position and zoom must both have arrived, because expectFocusedOn checks both and one
        // may finish before the other.
        auto arrived = [c] {
            return c->reachedTransitionTarget() &&
                   std::abs(c->actCamOffset - c->transitionTargetZoom) < 0.01f;
        };
        for (int i = 0; i < 600 && !arrived(); ++i) eng->step(DT);
        ASSERT_TRUE(arrived()) << "the camera glide did not arrive";
    }
    // The map camera back where the fixture put it, without a glide.
    void resetCamera() {
        // Puts back the position and ends the glide; without clearing the flag, the next frame
        // could carry on towards the old target. The zoom is not set back, which does no harm
        // since expectFocusedOn compares with an absolute fraction.
        camera->transform().localPosition = start;
        camera->isInSmoothTransition = false;
        eng->step(DT);
    }
    // The map camera glided onto hex at that zoom.
    void expectFocusedOn(Int2D hex, float zoom) {
        // Compares the point the camera looks at, not the rig's own position, with the centre of
        // the hex, to within half a world unit on each axis.
        settleCamera(camera);
        const engine::Vector3 at = Utils::coordToVec(hex, 0.0f);
        const engine::Vector3 focus = camera->getFocusPoint();
        EXPECT_NEAR(focus.x, at.x, 0.5f) << hex.toText();
        EXPECT_NEAR(focus.z, at.z, 0.5f) << hex.toText();
        EXPECT_NEAR(camera->zoomFraction(), zoom, 0.01f);
    }
    void enterCity() {
        // Does by hand what a view change needs: the map is left before the city is entered, and
        // the director is then told which view is active, since the helps behave differently in
        // the city.
        view->leaveView();
        city->enterView();
        ceo->activeView = city;
        eng->step(DT);
    }
    // My city entity on the map at hex with its banner's button.
    SmartButton* showCity(Int2D hex) {
        // The id depends only on the column, so two cities shown in one test would need different
        // x values. The returned button sits on the banner that the city's container refers to,
        // which is where the pointer should find it.
        City& c = place<City>(hex, 5000 + hex.x, MY_ID, PlayerEntityType::NONE);
        engine::GameObject* model = eng->createObject("CityModel");
        auto* container = model->addComponent<CityContainer>();
        engine::GameObject* banner = eng->createObject("Banner", hudCanvas);
        container->cityContainerUI = banner->addComponent<engine::RectTransform>();
        c.container = container;
        return SmartButton::build(*banner, "BannerButton");
    }
    static void withResources(Int2D hex, std::optional<GlobalResource> global,
                              std::optional<LocalResource> local) {
        auto& tiles = GameStateLoader::currState->tileStore.tiles;
        // Changes a copy and writes it back, so terrain and seen state stay as they were. Both
        // resources are replaced, and nullopt removes one. at() throws when the hex has no tile
        // yet.
        HexTile tile = tiles.at(hex);
        tile.gR = global;
        tile.lR = local;
        tiles.insert_or_assign(hex, tile);
    }
    // Needs at least one city in my record, so it must not be called after realtimeCities has been
    // cleared.
    Int2D capitalHex() const { return PlayerManager::findMyself()->realtimeCities.begin()->second.p; }
    // Returns an empty optional when no hint is shown, so a missing hint never looks like a hint
    // to some hex.
    std::optional<Int2D> hintTarget() const {
        if (!view->suggestedSelectionAndPath) return std::nullopt;
        return view->suggestedSelectionAndPath->target;
    }
    size_t reportsContaining(const std::string& text) const {
        size_t n = 0;
        // Counts messages, not occurrences: a report that contains the text twice adds 1. Callers
        // compare the count before and after, so earlier reports do not matter.
        for (const auto& r : reports()) n += r.message.find(text) != std::string::npos ? 1 : 0;
        return n;
    }

    std::filesystem::path home;  // the game's files of this test
    engine::Vector3 start;       // the map camera rig's place after the scene start
    // The fixture deletes none of these pointers; they are set in SetUp and must not be used after
    // TearDown.
    QuestController* quests = nullptr;
    engine::GameObject* hudCanvas = nullptr;
    ButtonNavigator* navigator = nullptr;
    CEO* ceo = nullptr;
    CityView* city = nullptr;
    CameraController* cityCamera = nullptr;
    MapViewCanvasController* canvas = nullptr;
    TownHallScript* townHall = nullptr;
    SharedCanvasController* hud = nullptr;
};

// ---- the city-site search

TEST_F(QuestHelpTest, ACitySiteScoresFoodResourcesAndTerrainOfItsSeenTiles) {
    // A radius of 1 gives seven hexes, the site and its six neighbours. Each seen plain land tile
    // adds 4,000, so the untouched site scores 7 x 4,000 = 28,000.
    const Int2D site{20, 20};
    const auto rings = view->getNeighbourRingsInMap(site, 1);
    ASSERT_EQ(rings.size(), 7u);
    const Int2D neighbour = rings[3];
    struct Case {
        const char* name;
        HexTerrain terrain;
        std::optional<GlobalResource> global;
        std::optional<LocalResource> local;
        int32_t seen;
        int32_t score;
    };
    // Only one neighbour changes, and the other six always give 24,000. The rest is that tile's
    // share: 6,100 for the mountain, 4,100 for gold or wood, 4,200 for iron or horse, 4,000 for
    // food (no more than plain land) and 0 when never seen.
    const Case cases[] = {
        {"plain land", HexTerrain::LAND, {}, {}, 0, 28'000},
        {"mountain", HexTerrain::MOUNTAIN, {}, {}, 0, 30'100},
        {"gold", HexTerrain::LAND, GlobalResource::GOLD, {}, 0, 28'100},
        {"iron", HexTerrain::LAND, GlobalResource::IRON, {}, 0, 28'200},
        {"horse", HexTerrain::LAND, GlobalResource::HORSE, {}, 0, 28'200},
        {"wood", HexTerrain::LAND, {}, LocalResource::WOOD, 0, 28'100},
        {"food", HexTerrain::LAND, {}, LocalResource::FOOD, 0, 28'000},
        // 1.0 + the civilisation's 0.3 on water, times 4,000 in single precision, + 500.
        {"water", HexTerrain::WATER, {}, {}, 0, 24'000 + 5'200 + 500},
        {"never seen", HexTerrain::LAND, {}, {}, -1, 24'000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Terrain, seen state and both resources are all written anew, so nothing from the
        // previous case adds to the next score.
        setTile(neighbour, c.terrain, c.seen);
        withResources(neighbour, c.global, c.local);
        EXPECT_EQ(QuestController::getScore(site, *view, *input), c.score);
    }
    // Now the site itself is unseen as well, so no tile is left to add anything.
    for (Int2D hex : rings) setTile(hex, HexTerrain::LAND, -1);
    EXPECT_EQ(QuestController::getScore(site, *view, *input), 0);
}

// Lower keys are better: 2 widths give 2 x 2,000 - 4,600 = -600. The distance is a straight line,
// not a count of steps: {21, 19} is two steps from {20, 20} but only the square root of 3 widths
// away, and 1.732 x 2,000 gives 3,464.
TEST_F(QuestHelpTest, ACitySiteKeyIsTheDistanceInTileWidthsTimesTwoThousandLessTheScore) {
    const Int2D from{20, 20};
    EXPECT_EQ(QuestController::cityPlaceKey(from, {22, 20}, 4'600), -600);   // 2 widths
    EXPECT_EQ(QuestController::cityPlaceKey(from, {21, 20}, 1'000), 1'000);  // 1 width
    EXPECT_EQ(QuestController::cityPlaceKey(from, {21, 19}, 0), 3'464);      // ring 2 between corners
    EXPECT_EQ(QuestController::cityPlaceKey(from, {21, 19}, 100), 3'364);
}

// The lowest key wins. On seen plain land a site one width away gets 2,000 - 28,000 = -26,000 and
// one two widths away -24,000, so ring 1 supplies the answer as long as it has a free hex. The
// test blocks the winners one after another to show who follows.
TEST_F(QuestHelpTest, TheSettlerGetsTheBestFreeSiteFarEnoughFromEveryCity) {
    const Int2D at{20, 20};
    auto& settler = place<CivilUnit>(at, 100, MY_ID, PlayerEntityType::SETTLER);
    const auto ring1 = view->getNeighbourRingsInMap(at, 1);
    auto site = [&] { return QuestController::findGoodCityPlace(settler, *view, *input); };

    // The settler's own hex is taken, by the settler. Of ring 1, the diagonal neighbours lie 0.99999
    // tile widths away, so their keys are 1 lower (-26,001): the later of the two, 20-19, wins.
    EXPECT_FALSE(QuestController::placable(at, settler, *input));
    ASSERT_EQ(ring1[1], (Int2D{19, 19}));
    ASSERT_EQ(ring1[6], (Int2D{20, 19}));
    EXPECT_EQ(site(), ring1[6]);
    // A ruin makes its hex unusable, so the other diagonal neighbour with the key -26,001 moves
    // up.
    Ruine ruin;
    ruin.p = ring1[6];
    input->ruins[ring1[6]] = {&ruin};
    EXPECT_EQ(site(), ring1[1]);
    // An owned hex is skipped; among the four of key -26,000 the last met wins.
    input->owners[ring1[1]] = DiplomacyStatus::ENEMY;
    EXPECT_EQ(site(), ring1[5]);

    // My cities on ring 3 leave no candidate far enough: each lies within the settler's vision of 2
    // of one.
    input->owners.clear();
    input->ruins.clear();
    // The id is built from both coordinates, so the cities on the ring stay distinct: {23, 20}
    // becomes 6,000 + 2,300 + 20 = 8,320.
    for (Int2D hex : Utils::ring_oddr(at, 3))
        place<City>(hex, 6000 + hex.x * 100 + hex.y, MY_ID, PlayerEntityType::NONE);
    EXPECT_EQ(site(), NONE);
    // Selecting it then shows no hint.
    tap(at);
    EXPECT_FALSE(view->suggestedSelectionAndPath);
}

// ---- the selection hints

TEST_F(QuestHelpTest, AHunterOnItsOwnLandIsLedToTheNearestFreeOrEnemyResource) {
    const Int2D at{20, 20};
    auto& hunter = place<CivilUnit>(at, 101, MY_ID, PlayerEntityType::HUNTER);
    ASSERT_TRUE(hunter.getSeriesConfig().isHunter());
    auto resource = [&](Int2D hex, DiplomacyStatus owner) {
        withResources(hex, std::nullopt, LocalResource::WOOD);
        input->owners[hex] = owner;
    };
    // The hunter starts on land of mine. My own wood is only 1 away and the ally's is 2 away like
    // the neutral one, so a search that ignored ownership could pick a wrong hex.
    input->owners[at] = DiplomacyStatus::MINE;
    resource({21, 20}, DiplomacyStatus::MINE);     // mine: not wanted
    resource({22, 20}, DiplomacyStatus::ALLY);     // an ally's: not wanted
    resource({23, 20}, DiplomacyStatus::ENEMY);    // 3 away
    resource({18, 20}, DiplomacyStatus::NEUTRAL);  // 2 away: the nearest
    tap(at);
    EXPECT_EQ(hintTarget(), std::optional<Int2D>(Int2D{18, 20}));
    EXPECT_EQ(QuestController::findCloseResource(hunter, *view, *input), (Int2D{18, 20}));

    // Standing on an unowned resource itself: no hint.
    view->clearAllSuggestions();
    // Hint and selection are both cleared, so the second tap selects the hunter afresh and no hint
    // from the first part can remain.
    input->resetAllSelections();
    resource(at, DiplomacyStatus::NEUTRAL);
    tap(at);
    EXPECT_FALSE(hintTarget());
}

TEST_F(QuestHelpTest, AScoutIsLedToTheNearestNeverFullySeenHexOfItsTerrain) {
    const Int2D at{20, 20};
    place<CivilUnit>(at, 102, MY_ID, PlayerEntityType::SCOUT);
    // SetUp laid everything around as seen, so these three are the candidates: the mountain 1 away
    // is passed over, and the land 3 away beats the land 5 away.
    setTile({21, 20}, HexTerrain::MOUNTAIN, -1);  // never a target
    setTile({23, 20}, HexTerrain::LAND, -1);
    setTile({15, 20}, HexTerrain::LAND, -1);
    tap(at);
    EXPECT_EQ(hintTarget(), std::optional<Int2D>(Int2D{23, 20}));
}

TEST_F(QuestHelpTest, NoHintInReplayModeForAnotherPlayersUnitOrInATutorial) {
    const Int2D mine{20, 20}, theirs{14, 10};
    place<CivilUnit>(mine, 103, MY_ID, PlayerEntityType::SETTLER);
    place<CivilUnit>(theirs, 104, ENEMY_ID, PlayerEntityType::SETTLER);
    struct Case {
        const char* name;
        Int2D tapped;
        bool playMode;
        bool tutorial;
    };
    // Each case breaks just one condition for a hint and keeps the other two, so a hint that
    // appears points to the check that failed.
    const Case cases[] = {
        {"replay mode", mine, false, false},
        {"another player's unit", theirs, true, false},
        {"a running tutorial", mine, true, true},
    };
    engine::GameObject* tutorialObject = eng->createObject("Tutorial");
    auto* tutorial = tutorialObject->addComponent<TutorialManager>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view->clearAllSuggestions();
        input->resetAllSelections();
        canvas->playModeUI->setActive(c.playMode);
        // An index of 0 or more means that tutorial is running, -1 that none is.
        tutorial->activeTutorial = c.tutorial ? 0 : -1;
        tap(c.tapped);
        // Without this check a tap that missed the unit would also show no hint, and the case
        // would pass for the wrong reason.
        ASSERT_TRUE(input->getSelectedEntity()) << "the tap selected nothing";
        EXPECT_FALSE(hintTarget());
    }
    // The counter-check: with all conditions met, the same settler does get a hint, so the cases
    // above were not empty for lack of a site.
    tutorial->activeTutorial = -1;
    canvas->playModeUI->setActive(true);
    input->resetAllSelections();
    tap(mine);
    EXPECT_TRUE(hintTarget());
}

// ---- the help actions

TEST_F(QuestHelpTest, TheRuinHelpInACityWaitsForTheWayBackToTheMap) {
    Ruine ruin;
    ruin.p = {14, 9};
    input->ruins[ruin.p] = {&ruin};
    enterCity();
    // The map camera cannot show the ruin while the city is open, so the help points at the way
    // out and leaves its focus as an action for the return to the map.
    help(36);
    EXPECT_EQ(navigator->currentTarget(), city->leaveCityButton);
    click(city->leaveCityButton);
    EXPECT_EQ(ceo->getActiveViewType(), CEO::ViewType::MAP);
    eng->step(DT);
    expectFocusedOn(ruin.p, 0.8f);

    // A tap elsewhere first drops the pending help: the camera stays.
    resetCamera();
    enterCity();
    help(36);
    ASSERT_TRUE(navigator->isNavigating());
    // A raw touch away from the button, with down and up in separate frames. It must end the
    // pointer and also clear onBackToMapAction; otherwise leaving the city later would still move
    // the camera.
    eng->input().touchDown(0, {100.f, 100.f});
    eng->step(DT);
    eng->input().touchUp(0, {100.f, 100.f});
    eng->step(DT);
    EXPECT_FALSE(navigator->isNavigating());
    EXPECT_FALSE(view->onBackToMapAction);
    click(city->leaveCityButton);
    eng->step(DT);
    EXPECT_FALSE(camera->isInSmoothTransition);
    // Compared without tolerance, because not even one frame of a glide may have run.
    EXPECT_EQ(camera->transform().localPosition, start);
}

TEST_F(QuestHelpTest, TheUnitSearchesFocusAndSelectWhatTheyFindAroundTheScreenCentre) {
    auto& water = place<PirateBase>({14, 9}, 200, -1, PlayerEntityType::PIRATEBASEWATER);
    help(55);
    expectFocusedOn(water.p, 0.6f);
    EXPECT_FALSE(input->getSelectedEntity());  // a water base is only shown

    auto& enemyArcher = place<MilitaryUnit>({11, 9}, 201, ENEMY_ID, PlayerEntityType::ARCHER);
    (void)enemyArcher;
    // Two decoys for the archer search: an enemy archer nearby and my spearman on the very same
    // hex. The help must therefore match owner and type, and select the unit it found, not just
    // any unit on that hex.
    place<MilitaryUnit>({10, 10}, 202, MY_ID, PlayerEntityType::SPEARMAN);
    auto& archer = place<MilitaryUnit>({10, 10}, 203, MY_ID, PlayerEntityType::ARCHER);
    resetCamera();
    help(48);
    expectFocusedOn(archer.p, 1.0f);
    EXPECT_EQ(input->getSelectedEntity(), &archer);

    // No own HUNTER within 5 rings: nothing moves, nothing is selected.
    input->resetAllSelections();
    // The camera is put back and the selection emptied first, so anything that moves or is
    // selected afterwards comes from this help.
    resetCamera();
    help(53);
    EXPECT_FALSE(camera->isInSmoothTransition);
    EXPECT_FALSE(input->getSelectedEntity());
}

TEST_F(QuestHelpTest, TheBuildingHelperLeadsThroughBannerTownHallCardAndUpgrade) {
    SmartButton* banner = showCity(capitalHex());
    const auto farm = static_cast<size_t>(BuildingType::FARM);
    help(8);
    expectFocusedOn(capitalHex(), 0.8f);
    const std::vector<SmartButton*> onMap = {banner, city->openTownHallButton,
                                             townHall->buildingCards[farm]->button, townHall->upgradeButton};
    // Every step active, so that the pointer walks them in order.
    city->gameObject().setActive(true);
    // Each click on the current target moves the pointer to the next button, and the click on the
    // last one ends the navigation.
    for (SmartButton* step : onMap) {
        ASSERT_EQ(navigator->currentTarget(), step);
        click(step);
    }
    EXPECT_FALSE(navigator->isNavigating());

    // Started inside the city, the same help skips the banner and begins at the town hall button.
    enterCity();
    help(8);
    EXPECT_EQ(navigator->currentTarget(), city->openTownHallButton);
    click(city->openTownHallButton);
    EXPECT_EQ(navigator->currentTarget(), townHall->buildingCards[farm]->button);
}

TEST_F(QuestHelpTest, TheMenuRowHelpsOpenTheRowFirstOnlyWhileItIsClosed) {
    struct Case {
        int32_t quest;
        SmartButton* SharedCanvasController::*button;
        bool rowOpen;
    };
    const Case cases[] = {
        {21, &SharedCanvasController::vellmarkMenuButton, false},
        {21, &SharedCanvasController::vellmarkMenuButton, true},
        {34, &SharedCanvasController::craftingMenuButton, false},
        {37, &SharedCanvasController::craftingMenuButton, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("quest " + std::to_string(c.quest) + (c.rowOpen ? " row open" : " row closed"));
        hud->buttonsBarOpen = c.rowOpen;
        help(c.quest);
        // With the row closed, the button that opens it comes first and the wanted menu button
        // follows after the click; with the row open, the pointer goes straight to the menu
        // button.
        if (!c.rowOpen) {
            ASSERT_EQ(navigator->currentTarget(), hud->buttonRowOpenButton);
            click(hud->buttonRowOpenButton);
        }
        EXPECT_EQ(navigator->currentTarget(), hud->*c.button);
        // Ends the pointer left over from this case, so the next one cannot pass on an old target.
        navigator->stopNavigation();
    }
}

TEST_F(QuestHelpTest, AResearchWithoutATreeNodeIsReportedAndPointsAtNothing) {
    engine::GameObject* researchObject = eng->createObject("Research");
    researchObject->setActive(false);
    auto* research = researchObject->addComponent<ResearchMenu>();
    ig->researchMenu = research;
    const size_t before = reportsContaining("research node 9");
    help(25);  // research 9; the tree is not built
    // The wanted research is remembered for the next opening even though no node exists to point
    // at.
    EXPECT_EQ(research->scrollToResOnOpen, 9);
    EXPECT_FALSE(navigator->isNavigating());
    EXPECT_EQ(reportsContaining("research node 9"), before + 1);
}

TEST_F(QuestHelpTest, TheSettlerHelpGoesToTheSettlerTheTrainingCityOrTheBarracks) {
    useShippedTexts();
    LocalMe& m = me();
    m.units = Player::Units{};
    // With a settler: focused and selected.
    const Int2D at{16, 10};
    auto& settler = place<CivilUnit>(at, 300, MY_ID, PlayerEntityType::SETTLER);
    // The same settler is entered twice under id 300, as an entity on the map and as a unit in my
    // player record.
    m.units->insert_or_assign(300, Player::RealtimeUnit(300, at, nullptr, PlayerEntityType::SETTLER));
    help(20);
    expectFocusedOn(at, 0.5f);
    EXPECT_EQ(input->getSelectedEntity(), &settler);

    // With one in training: the toast over the city.
    m.units->clear();
    // Only the record was cleared; the settler entity still stands on the map. The help must now
    // go to the training city, which shows that it follows the record.
    input->resetAllSelections();
    RealtimeCity& training = capital();
    RealtimeCity::Building* barracks = training.getBuilding(BuildingType::BARRACKS);
    ASSERT_TRUE(barracks) << "the capital has no barracks";
    barracks->productionplace = std::make_tuple(PlayerEntityType::SETTLER, 1, 0);
    // Makes sure the city really counts as training a land unit before the help is judged by it.
    ASSERT_TRUE(training.isTrainingLandUnit());
    help(20);
    expectFocusedOn(training.p, 0.5f);
    // The toast's wording is compared with the shipped English text, which is why the dictionary
    // is loaded at the start of the test.
    engine::GameObject* toast = g->toastManager->successMessage.get();
    ASSERT_TRUE(toast && toast->activeSelf());
    EXPECT_EQ(toast->child(0)->getComponent<SmartText>()->label()->text,
              "A settler will appear here next round.");

    // With neither: into the capital and onto its banner, the barracks marker shown again.
    barracks->productionplace.reset();
    // Set to true first, so that reading false afterwards proves the help wrote it.
    SettingsManager::writeWorldDiskSetting("everClickedBuilding-BARRACKS", true);
    SmartButton* banner = showCity(capitalHex());
    help(20);
    expectFocusedOn(capitalHex(), 0.8f);
    EXPECT_EQ(navigator->currentTarget(), banner);
    EXPECT_EQ(SettingsManager::readWorldDiskSetting("everClickedBuilding-BARRACKS"), false);

    // Quest 42 in the city: the city camera onto the barracks.
    navigator->stopNavigation();
    enterCity();
    help(42);
    // The glide runs on the city's own camera controller, so that one is awaited and its rig
    // position is checked instead of a hex.
    settleCamera(cityCamera);
    EXPECT_NEAR(cityCamera->transform().localPosition.x, 5.0f, 0.01f);
    EXPECT_NEAR(cityCamera->transform().localPosition.z, -7.0f, 0.01f);
    EXPECT_NEAR(cityCamera->zoomFraction(), 0.2f, 0.01f);
}

TEST_F(QuestHelpTest, APlayerWithUnitsButNoCityGetsNoCameraMoveNoPointerNoReport) {
    me().realtimeCities.clear();
    me().units = Player::Units{};
    me().units->insert_or_assign(1, Player::RealtimeUnit(1, {20, 20}, nullptr, PlayerEntityType::SPEARMAN));
    const size_t before = reports().size();
    // These three helps lead to a city when no settler is there, and here there is none to go to.
    // They must end quietly.
    for (int32_t quest : {20, 42, 8}) {
        SCOPED_TRACE("quest " + std::to_string(quest));
        help(quest);
        eng->step(DT);  // a pointer over a hidden first step gives up in its second frame
        EXPECT_FALSE(camera->isInSmoothTransition);
        EXPECT_FALSE(navigator->isNavigating());
        navigator->stopNavigation();
    }
    // Counts all reports, whatever their text, so any report at all would fail the test.
    EXPECT_EQ(reports().size(), before);
}

TEST_F(QuestHelpTest, TheEntitySearchOutsideTheMapViewReportsAndFindsNothing) {
    place<MilitaryUnit>({12, 8}, 400, MY_ID, PlayerEntityType::ARCHER);
    // Shows first that the archer can be found from the map view, so the empty result in the city
    // comes from the view and not from a missing unit.
    ASSERT_TRUE(quests->findCloseEntity<MilitaryUnit>(PlayerEntityType::ARCHER, DiplomacyStatus::MINE));
    enterCity();
    const size_t before = reportsContaining("CAN ONLY BE CALLED WHEN IN MAP VIEW");
    EXPECT_FALSE(quests->findCloseEntity<MilitaryUnit>(PlayerEntityType::ARCHER, DiplomacyStatus::MINE));
    EXPECT_EQ(reportsContaining("CAN ONLY BE CALLED WHEN IN MAP VIEW"), before + 1);
}

}  // namespace
