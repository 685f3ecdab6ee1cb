#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "MapInputFixture.h"
#include "core/ui/OverlayMenuServices.h"
#include "engine/Material.h"
#include "interaction/MinimapMenu.h"
#include "map/replay/GPUBufferManager.h"
#include "support/ReportThreads.h"
#include "world/model/Clan.h"

namespace {

struct OpenMenus final : MenuStackScene {
    void onFullscreenMenu(bool) override {}
    void closeRuineIfOpen() override {}
};

// The map fixture on an 80-hex world whose known tiles a test gives, with the map's GPU buffers and
// the minimap.
class Minimap : public MapInputFixture {
protected:
    static constexpr int32_t SIDE = 80;

    void beforeWake() override {
        auto& state = *GameStateLoader::currState;
        state.tiles_p_a = SIDE;
        state.chunks_p_a = SIDE / 10;
        knowBlock({38, 38}, {42, 42});
    }
    void SetUp() override {
        MapInputFixture::SetUp();
        OverlayMenuServices::setScene(&scene, ig->lifeToken());
        camera->minX = camera->minZ = -100'000.f;
        camera->maxX = camera->maxZ = 100'000.f;
        ig->gpuBufferManager = eng->createObject("GPUBufferManager")->addComponent<GPUBufferManager>();
        minimap = MinimapMenu::build(*eng->createObject("Menus"));
        ig->minimapMenu = minimap;
        eng->step(0);
    }
    void TearDown() override {
        OverlayMenu::closeAll();
        OverlayMenuServices::setScene(nullptr, {});
        MapInputFixture::TearDown();
    }

    static void knowBlock(Int2D lo, Int2D hi) {
        auto& tiles = GameStateLoader::currState->tileStore.tiles;
        tiles.clear();
        for (int32_t y = lo.y; y <= hi.y; ++y)
            for (int32_t x = lo.x; x <= hi.x; ++x) {
                HexTile t = HexTile::getDefault({x, y});
                t.t = HexTerrain::LAND;
                t.fR = 1;
                t.fT = 0;
                tiles.insert_or_assign({x, y}, t);
            }
    }
    // init() with this answer to "getMinimapEntities", once it has arrived.
    void initWith(const std::string& answer) {
        servers->worldServer().script("getMinimapEntities", testserver::RouteScript::answer(200, answer));
        const size_t asked = servers->worldServer().requestCount("getMinimapEntities");
        minimap->init();
        ASSERT_TRUE(waitForAnswers(servers->worldServer(), "getMinimapEntities", asked + 1));
    }
    bool diplomacy(Int2D hex, int32_t status) const {
        return bit(ig->gpuBufferManager->_diplomacyBuffer, (hex.x + SIDE * hex.y) * 4 + status);
    }
    static bool bit(const GPUBufferManager::Words& words, int64_t index) {
        return (words.at(static_cast<size_t>(index / 32)) >> (31 - index % 32)) & 1u;
    }
    engine::Material& material() { return eng->materials().get(g->prefabStorage->minimapMaterial); }

    OpenMenus scene;
    MinimapMenu* minimap = nullptr;
};

TEST_F(Minimap, TheKnownAreaCapsTheRadius) {
    struct Case {
        bool whole;  // every hex known, or none
        Int2D lo, hi;
        float cap;
    };
    for (const Case& c :
         {Case{true, {0, 0}, {SIDE - 1, SIDE - 1}, 5000.f}, Case{true, {38, 38}, {42, 42}, 504.2f},
          Case{true, {40, 40}, {40, 40}, 200.f}, Case{false, {0, 0}, {SIDE - 1, SIDE - 1}, 5000.f}}) {
        SCOPED_TRACE(testing::Message() << c.lo.toText() << " " << c.hi.toText() << " " << c.whole);
        if (c.whole) {
            knowBlock(c.lo, c.hi);
        } else {
            GameStateLoader::currState->tileStore.tiles.clear();
        }
        minimap->init();
        EXPECT_NEAR(minimap->restrictedMaxVerticalRadius, c.cap, 0.1f);
        const engine::Vector3 lo = Utils::coordToVec(c.lo), hi = Utils::coordToVec(c.hi);
        EXPECT_EQ(minimap->minBounds, (engine::Vector2{lo.x, lo.z}));
        EXPECT_EQ(minimap->maxBounds, (engine::Vector2{hi.x, hi.z}));
        EXPECT_EQ(material().getFloat("_verticalRadius"), 200.f);
    }
}

TEST_F(Minimap, MarkersFollowMyAllianceWithoutASecondRequest) {
    initWith(R"([{"p": "10-10", "c": 7, "e": 17, "o": 7}, {"p": "11-10", "c": 9, "e": 3, "o": 9},
                 {"p": "12-10", "c": -1, "e": -1, "o": -1}])");
    ASSERT_TRUE(minimap->minimapEntities);
    EXPECT_FALSE(minimap->loadingUnitsText->activeSelf());
    EXPECT_TRUE(diplomacy({10, 10}, 0));
    EXPECT_TRUE(diplomacy({11, 10}, 2));
    EXPECT_FALSE(diplomacy({11, 10}, 1));

    auto clan = std::make_shared<Clan>();
    clan->tag = "A";
    clan->leader = MY_ID;
    clan->players = {ENEMY_ID};
    GameStateLoader::currState->clans.insert_or_assign("A", clan);
    me().clan = "A";
    PlayerManager::myClanUpdatedEvent.invoke();
    EXPECT_TRUE(diplomacy({11, 10}, 1));
    EXPECT_FALSE(diplomacy({11, 10}, 2));
    EXPECT_EQ(servers->worldServer().requestCount("getMinimapEntities"), 1u);
    me().clan.reset();
}

TEST_F(Minimap, TheAnswerIsReadWholeBeforeAnyMarkerChanges) {
    struct Case {
        const char* answer;
        bool read;
        size_t kept, offMap, unknownType;
    };
    const Case cases[] = {
        {R"([{"p": "1-1", "c": 7, "e": -1, "o": -1}, {"p": "80-1", "c": 7, "e": -1, "o": -1},
             {"p": "-1-3", "c": 7, "e": 3, "o": 7}, {"p": "2-2", "c": 7, "e": 19, "o": 7}])",
         true, 1, 2, 1},
        {R"([{"p": "1-1", "c": 7, "e": -1, "o": -1}, {"p": "2-2", "c": 7, "e": -1}])", false, 0, 0, 0},
        {R"([{"p": "1-1", "c": 7, "e": -1, "o": -1}, {"p": "2_2", "c": 7, "e": -1, "o": -1}])", false, 0, 0,
         0},
        {R"({"p": "1-1"})", false, 0, 0, 0},
        {R"([{"p": "1-1", "c": 7, "e": 2147483648, "o": -1}])", false, 0, 0, 0},
        {"[", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        std::string error;
        const auto read = MinimapMenu::readMinimapEntities(c.answer, SIDE, &error);
        ASSERT_EQ(read.has_value(), c.read) << error;
        if (!read) {
            EXPECT_NE(error.find("getMinimapEntities"), std::string::npos);
            continue;
        }
        EXPECT_EQ(read->entities.size(), c.kept);
        EXPECT_EQ(read->offMap, c.offMap);
        EXPECT_EQ(read->unknownType, c.unknownType);
    }

    // A bad record at the end of an answer leaves the markers and the loading text as they were.
    initWith(R"([{"p": "10-10", "c": 7, "e": 17, "o": 7}, {"p": "11-10"}])");
    EXPECT_FALSE(minimap->minimapEntities);
    EXPECT_FALSE(diplomacy({10, 10}, 0));
    EXPECT_TRUE(minimap->loadingUnitsText->activeSelf());
}

// Where the answer's parser could take a text otherwise than the JSON library of the small documents
// did: each case keeps the old answer, or fails as malformed where the old one read a wrong value or
// could not be had.
TEST_F(Minimap, TheAnswerReadsAsItAlwaysHasOrFailsAsMalformed) {
    struct Case {
        const char* answer;
        bool read;
        int64_t c;            // the first record's owner, when read
        const char* failure;  // part of the report, when not read
    };
    const Case cases[] = {
        // A member twice: its last value, as before.
        {R"([{"p": "1-1", "c": 7, "e": -1, "o": -1, "c": 9}])", true, 9, nullptr},
        // A byte order mark before the text: skipped, as before.
        {"\xEF\xBB\xBF[{\"p\": \"1-1\", \"c\": 7, \"e\": -1, \"o\": -1}]", true, 7, nullptr},
        {R"([{"p": "1-1", "c": -0, "e": -1, "o": -1}])", true, 0, nullptr},
        // Whole numbers written as doubles are not integers, as before.
        {R"([{"p": "1-1", "c": 3.0, "e": -1, "o": -1}])", false, 0, "record 0 is not {p, c, e, o}"},
        {R"([{"p": "1-1", "c": 1e2, "e": -1, "o": -1}])", false, 0, "record 0 is not {p, c, e, o}"},
        // Above int64_t: read wrapped around before, now malformed.
        {R"([{"p": "1-1", "c": 9223372036854775808, "e": -1, "o": -1}])", false, 0,
         "record 0 is not {p, c, e, o}"},
        // Beyond 64 bits: a double before (not an integer, or an ignored member), now the whole answer
        // is malformed.
        {R"([{"p": "1-1", "c": 100000000000000000000, "e": -1, "o": -1}])", false, 0,
         "a number beyond 64 bits"},
        {R"([{"p": "1-1", "c": 7, "e": -1, "o": -1, "x": 100000000000000000000}])", false, 0,
         "a number beyond 64 bits"},
        {R"([{"p": "1-1", "c": 7, "e": -1, "o": -1},])", false, 0, "not a JSON array"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        std::string error;
        const auto read = MinimapMenu::readMinimapEntities(c.answer, SIDE, &error);
        ASSERT_EQ(read.has_value(), c.read) << error;
        if (read) {
            ASSERT_EQ(read->entities.size(), 1u);
            EXPECT_EQ(read->entities[0].c, c.c);
            EXPECT_EQ(read->entities[0].p, (Int2D{1, 1}));
        } else {
            EXPECT_NE(error.find(std::string("getMinimapEntities: ") + c.failure), std::string::npos)
                << error;
        }
    }
}

TEST_F(Minimap, TheAnswerIsReadOnThePoolThreadThatReceivedIt) {
    const ReportThreads threads(g->reportingSetup);
    initWith(R"([{"p": "10-10", "c": 7, "e": 17, "o": 7}, {"p": "90-1", "c": 7, "e": -1, "o": -1}])");
    ASSERT_TRUE(pumpUntil([&] { return minimap->minimapEntities.has_value(); }));
    EXPECT_EQ(minimap->minimapEntities->size(), 1u);
    EXPECT_TRUE(diplomacy({10, 10}, 0));
    // The record off the map is reported where the answer was read.
    const auto reader = threads.threadOf("getMinimapEntities: skipped 1 records off the map");
    ASSERT_TRUE(reader);
    EXPECT_NE(*reader, std::this_thread::get_id());
}

TEST_F(Minimap, PanningKeepsTheFocusInTheKnownArea) {
    minimap->init();
    minimap->open(false);
    ASSERT_TRUE(minimap->isOpen());
    EXPECT_TRUE(minimap->wasEverOpen);
    EXPECT_TRUE(g->touchReader->isUICheckIgnored());
    minimap->setFocusPoint(-1e6f, 1e6f);
    EXPECT_EQ(minimap->currentFocusPoint, (engine::Vector2{minimap->minBounds.x, minimap->maxBounds.y}));
    EXPECT_EQ(material().getFloat("_focusCenterX"), minimap->minBounds.x);
    EXPECT_EQ(material().getFloat("_focusCenterY"), minimap->maxBounds.y);
    // A fast swipe the other way ends at the opposite corner, not beyond.
    minimap->setSpeed({1e6f, -1e6f});
    eng->runFrames(30);
    EXPECT_EQ(minimap->currentFocusPoint, (engine::Vector2{minimap->maxBounds.x, minimap->minBounds.y}));
    minimap->close();
    EXPECT_FALSE(g->touchReader->isUICheckIgnored());
}

TEST_F(Minimap, PinchZoomsAndFingersThatMeetLeaveTheRadius) {
    minimap->init();
    minimap->open(false);
    minimap->setCurrentVerticalRadius(500.f);
    const engine::Vector2 a{900, 540}, b{1100, 540};
    auto pinch = [&](engine::Vector2 from0, engine::Vector2 to0, engine::Vector2 from1, engine::Vector2 to1) {
        TouchReader::MyTouch t0(engine::TouchPhase::MOVED, 0, to0.x, to0.y, to0.x - from0.x, to0.y - from0.y);
        TouchReader::MyTouch t1(engine::TouchPhase::MOVED, 1, to1.x, to1.y, to1.x - from1.x, to1.y - from1.y);
        TouchReader::touchMoveDouble.invoke(t0, t1);
    };
    // Spreading the fingers to twice the separation zooms in.
    pinch(a, {800, 540}, b, {1200, 540});
    EXPECT_NEAR(minimap->currentVerticalRadius, 500.f * ((0.5f - 1.f) * 1.1f + 1.f), 0.01f);
    // Closing them zooms out, up to this world's cap.
    pinch({800, 540}, {950, 540}, {1200, 540}, {1050, 540});
    EXPECT_NEAR(minimap->currentVerticalRadius, minimap->restrictedMaxVerticalRadius, 0.01f);
    const float r = minimap->currentVerticalRadius;
    pinch(a, {1000, 540}, b, {1000, 540});
    EXPECT_EQ(minimap->currentVerticalRadius, r);
}

TEST_F(Minimap, ACentreTapSendsTheCameraToTheFocusPoint) {
    minimap->init();
    minimap->open(false);
    const engine::Vector2 focus = minimap->currentFocusPoint;
    eng->input().touchDown(0, {960, 540});
    eng->step(DT);
    eng->input().touchUp(0, {960, 540});
    eng->step(DT);
    EXPECT_FALSE(minimap->isOpen());
    eng->runFrames(600);
    // Where the camera settled is where focusing on the focus point brings it.
    const engine::Vector3 at = camera->getFocusPoint();
    camera->focusOn({focus.x, 0.f, focus.y}, CameraController::TransitionMode::SMOOTH, -1.f);
    eng->runFrames(600);
    EXPECT_NEAR((camera->getFocusPoint() - at).magnitude(), 0.f, 0.01f);
    EXPECT_NEAR(at.x, focus.x, 0.5f);
}

}  // namespace
