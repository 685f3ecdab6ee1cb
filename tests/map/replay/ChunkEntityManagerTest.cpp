/*
 * Plays recorded rounds into one chunk and checks which pooled container each entity holds,
 * whether its move is animated, and which border pieces are drawn. A test fills a Record, store()
 * moves it into the ChunkActivityLoader, and show() sets the replay position and lets the chunk's
 * ChunkEntityManager react to it. Time passes when a test steps the engine, so an animation stands
 * still between steps. The replay position, the game state and the config tables are static, so
 * SetUp installs them and TearDown puts them back.
 */
#include "map/replay/ChunkEntityManager.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "account/G.h"
#include "core/app/PrefabStorage.h"
#include "core/app/UiStorage.h"
#include "core/audio/MainSoundSystem.h"
#include "core/audio/SoundStorage.h"
#include "core/geometry/Utils.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "map/objects/AssetPool.h"
#include "map/objects/EntityContainer.h"
#include "map/replay/ChunkActivityLoader.h"
#include "map/views/Aufblende.h"
#include "map/streaming/MapManager.h"
#include "map/streaming/TerrainChunk.h"
#include "map/streaming/TerrainChunkCapsule.h"
#include "map/views/CameraController.h"
#include "guidance/IG.h"
#include "map/views/MapView.h"
#include "support/InlineActivityOutside.h"
#include "world/loading/GameStateLoader.h"
#include "world/model/Clan.h"
#include "world/model/MilitaryUnit.h"
#include "world/model/Player.h"
#include "world/model/TransportUnit.h"
#include "world/rules/ConfigManager.h"

namespace {

namespace fs = std::filesystem;
using engine::GameObject;
using engine::Vector3;
using Type = EntityAction::ActionType;

// The hexes of this chunk start at x 20: the border cases treat {20, 33} as inside and {19, 33} as
// outside, and {25, 35} serves as its middle.
constexpr Int2D CHUNK{2, 3};
constexpr int32_t TICKS = 3;  // in both known rounds
// My own id is 0, so an owner of 0 has to count as a real claim; the border cases with ME expect
// pieces for it.
constexpr int64_t ME = 0, FRIEND = 8, STRANGER = 9;

// One round's record, built tick by tick.
struct Record {
    ActivityRound round;
    // The helpers below index the ticks without a check, so each list gets its full length here
    // and a tick must lie in 0 to TICKS - 1.
    Record() {
        round.entityticks.resize(TICKS);
        round.actionticks.resize(TICKS);
        round.claimedbyticks.resize(TICKS);
    }
    // The returned pointer is the same object that the round holds, so a later change through it
    // also changes the record. Level 2 is the highest that fits the three levels SetUp gives each
    // unit type.
    std::shared_ptr<MilitaryUnit> unit(int32_t tick, int64_t id, Int2D hex) {
        auto u = std::make_shared<MilitaryUnit>();
        u->t = PlayerEntityType::SPEARMAN;
        u->l = 2;
        u->i = id;
        u->p = hex;
        round.entityticks[static_cast<size_t>(tick)].insert(id, u);
        return u;
    }
    // A move of the entity from one hex to the other in that tick.
    void move(int32_t tick, int64_t id, Int2D from, Int2D to) {
        auto a = std::make_shared<EntityAction>();
        a->i = id;
        a->aT = Type::MOVE;
        a->t = PlayerEntityType::SPEARMAN;
        a->l = 2;
        a->p = from;
        a->s = true;
        a->v = true;  // seen by me, as the world server marks what I saw
        // The copy is made after the shared fields are set and before the child gets its own p and
        // s. The action itself thus stays at the old hex with s true, while its child stands at
        // the new hex with s false.
        a->c = std::make_shared<EntityAction>(*a);
        a->c->p = to;
        a->c->s = false;
        round.actionticks[static_cast<size_t>(tick)].insert(id, a);
    }
    // A claim holds for this one tick; a hex owned through the whole round must be claimed in each
    // tick, as the threaded test does.
    void claim(int32_t tick, Int2D hex, int64_t owner) {
        round.claimedbyticks[static_cast<size_t>(tick)].insert(hex, owner);
    }
};

// The in-game registries around one chunk (2, 3): pool, streaming (for its vanishing entities), cover,
// a map view whose camera rig stays where a test puts it, my alliance with FRIEND, and the chunk's
// activity loader, to which a test hands its records.
class ChunkEntityManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        static std::atomic<int> counter{0};
        // The process id keeps test programs running side by side apart, and the counter does the
        // same for tests within one process.
        home = fs::temp_directory_path() /
               ("replay-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)));
        fs::create_directories(home);
        // The object sleeps until G has its storages, so nothing that runs on activation finds
        // them unset.
        GameObject* keep = eng.createObject("KeepAlive_G");
        keep->setActive(false);
        G* g = keep->addComponent<G>();
        g->prefabStorage = PrefabStorage::build(*keep);
        g->uiStorage = UiStorage::build(*keep);
        g->soundStorage = SoundStorage::build(*keep);
        g->mainSoundSystem = MainSoundSystem::build(*keep);
        keep->setActive(true);

        // The snapshot must be taken before the edit below, since TearDown restores the tables
        // from it.
        savedRules = ConfigManager::snapshot();
        ConfigManager::editTables([](ConfigManager::Tables& rules) {
            // The list is indexed by the type's value, so it needs one entry more than the highest
            // type used here. Three levels make indexes 0 to 2 valid.
            rules.unitConfigs.assign(static_cast<size_t>(PlayerEntityType::PIRATEBASELAND) + 1, {});
            for (auto& series : rules.unitConfigs) {
                series.ismilitary = true;
                series.levels.resize(3);
            }
        });
        auto state = std::make_shared<GameStateLoader::State>();
        // Round 5 has index 0 and round 6 has index 1. The tests speak in indexes, but a line in
        // the activity file carries the round number, hence the 5 + r further down.
        state->ticksperRound = {{5, TICKS}, {6, TICKS}};
        auto me = std::make_shared<Player>();
        me->playerId = ME;
        me->clan = "AB";
        state->players.insert(ME, me);
        auto clan = std::make_shared<Clan>();
        clan->tag = "AB";
        // FRIEND is in the clan as its leader alone and is missing from players, so the ally
        // border case also checks that a leader counts as an ally.
        clan->leader = FRIEND;
        clan->players = {ME};
        state->clans.insert("AB", clan);
        HexTile mountain;
        mountain.p = {25, 35};
        mountain.t = HexTerrain::MOUNTAIN;
        state->tileStore.tiles.insert(mountain.p, mountain);
        GameStateLoader::currState = state;

        ig = eng.createObject("IG")->addComponent<IG>();
        camera = eng.createObject("MapCameraRig")->addComponent<CameraController>();
        camera->setEnabled(false);
        GameObject* view = eng.createObject("MapView");
        // The map view and the map manager stay inactive and are reached through IG; the tests set
        // the position and call the tick change themselves.
        view->setActive(false);
        ig->mapView = view->addComponent<MapView>();
        ig->mapView->cameraController = camera;
        GameObject* streaming = eng.createObject("MapManager");
        streaming->setActive(false);
        ig->mapManager = streaming->addComponent<MapManager>();
        ig->aufblende = eng.createObject("Aufblende")->addComponent<Aufblende>();
        GameObject* poolObject = eng.createObject("AssetPool");
        poolObject->setActive(false);
        pool = poolObject->addComponent<AssetPool>();
        pool->entityParent = eng.createObject("Entities", poolObject);
        pool->assetParent = eng.createObject("MapAssets", poolObject);
        ig->assetPool = pool;
        poolObject->setActive(true);
        // This reads the border names from the prefab storage, so it has to follow the building of
        // the storages above.
        ChunkEntityManager::registerBorderTemplates(eng, *g->prefabStorage);

        // The chunk as the streaming makes it; its object stays asleep, as without a chunk worker.
        TerrainChunkCapsule::registerTemplate(eng);
        ig->mapManager->createChunk(CHUNK, true);
        chunk = ig->mapManager->generatedChunk(CHUNK)->chunk;
        borders = chunk->cityBorderParent;

        loader = std::make_unique<ChunkActivityLoader>(chunk, CHUNK, home.string(),
                                                       ChunkActivityLoader::loadedRounds(), outside);
        lookAtChunk(true);
    }
    void TearDown() override {
        // The loader goes first because it owns the ChunkEntityManager, which may still need the
        // game state and the rules while it is torn down.
        loader.reset();
        ConfigManager::editTables([&](ConfigManager::Tables& rules) { rules = *savedRules; });
        GameStateLoader::currState.reset();
        MapView::currentRoundIndex = 0;
        MapView::currentTick = 0;
        // With an error code the removal does not throw, so a leftover directory cannot fail a
        // test.
        std::error_code ec;
        fs::remove_all(home, ec);
    }

    // The reference belongs to the current loader. It dangles once a test replaces the loader, and
    // it must not be asked for while the loader is moved away.
    ChunkEntityManager& replay() { return *loader->chunkEntityManager; }
    // The round is moved out of the record, so a record can be stored once and must not be read
    // afterwards.
    void store(int32_t roundIndex, Record& record) {
        loader->addActivityToRAM(roundIndex, std::make_unique<ActivityRound>(std::move(record.round)));
    }
    // The camera's view area covers the chunk, or lies far off it.
    void lookAtChunk(bool inView) {
        // The rig is set back by VIEW_SHIFT so that the view, not the rig, is centred on the
        // middle hex. Another 5000 units along z take the chunk out of view.
        const Vector3 middle = Utils::coordToVec({25, 35}, 0.f);
        camera->transform().localPosition = {
            middle.x, CameraController::GROUND_HEIGHT,
            middle.z - CameraController::VIEW_SHIFT + (inView ? 0.f : 5000.f)};
    }
    // The map view announces the position, then the chunk shows it.
    void show(int32_t roundIndex, int32_t tick, bool forceJump = false) {
        // Neither call below is given a position, so the static one must be set before them.
        MapView::currentRoundIndex = roundIndex;
        MapView::currentTick = tick;
        ig->mapManager->onTickChange();
        replay().onTickChange(forceJump);
    }
    // Runs frames of dt until the entity's container has played its queue.
    void playOut(float seconds) {
        // Small frames let queued actions follow one another as in play. Rounding in t can add one
        // frame, so the time played is approximate.
        for (float t = 0.f; t < seconds; t += 0.1f) eng.step(0.1f);
    }
    // Neither accessor checks for a missing round or entity, so the round must be stored and the
    // id must be in that tick.
    const ActivityRound::EntityTick& tickAt(int32_t r, int32_t t) { return *loader->getEntities(r, t); }
    Entity& at(int32_t r, int32_t t, int64_t id) { return *tickAt(r, t).at(id); }

    // Declared before the loader and so destroyed after it. The raw pointers below refer to
    // components that live in this engine.
    engine::Engine eng;
    std::shared_ptr<const ConfigManager::Tables> savedRules;
    fs::path home;
    IG* ig = nullptr;
    CameraController* camera = nullptr;
    AssetPool* pool = nullptr;
    TerrainChunk* chunk = nullptr;
    GameObject* borders = nullptr;
    std::shared_ptr<InlineActivityOutside> outside = std::make_shared<InlineActivityOutside>();
    std::unique_ptr<ChunkActivityLoader> loader;
};

TEST_F(ChunkEntityManagerTest, AnimatesTheNextTickAndJumpsToAnyOther) {
    // A spearman walks one hex east each tick, across both rounds.
    for (int32_t r : {0, 1}) {
        Record record;
        for (int32_t t = 0; t < TICKS; ++t) {
            // The step runs from 0 to 5 over both rounds. Round index 1, tick 0 gives step 3, a
            // move from {22, 33} to {23, 33}, which starts where the last tick of round index 0
            // ended.
            const int32_t step = r * TICKS + t;
            record.unit(t, 1, {20 + step, 33});
            record.move(t, 1, {19 + step, 33}, {20 + step, 33});
        }
        store(r, record);
    }
    struct Case {
        int32_t fromR, fromT, toR, toT;
        bool force, animated;
    };
    const Case cases[] = {
        {0, 0, 0, 1, false, true},   // the next tick
        {0, 2, 1, 0, false, true},   // the last tick to the first of the next round
        {0, 0, 0, 2, false, false},  // two ticks on
        {0, 2, 0, 1, false, false},  // one back
        {0, 1, 0, 2, true, false},   // forced
        {0, 1, 1, 0, false, false},  // not from the last tick
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fromR) + "/" + std::to_string(c.fromT) + " to " +
                     std::to_string(c.toR) + "/" + std::to_string(c.toT) + (c.force ? " forced" : ""));
        // Forcing gives each case a resting start. The second case begins at 0/2 just after the
        // first ended at 0/1, which unforced would count as the next tick and start an animation.
        show(c.fromR, c.fromT, true);
        EntityContainer* container = EntityContainer::of(at(c.fromR, c.fromT, 1).container);
        ASSERT_NE(container, nullptr);
        show(c.toR, c.toT, c.force);
        Entity& now = at(c.toR, c.toT, 1);
        // The same container must pass from the old tick's entity to the new one, and the link has
        // to change at both ends: the old entity lets go and the container points to the new one.
        EXPECT_EQ(now.container, container) << "the object moves on to the new entity";
        EXPECT_EQ(at(c.fromR, c.fromT, 1).container, nullptr);
        EXPECT_EQ(container->entity, &now);
        EXPECT_EQ(container->getRunningUnitAction() != nullptr, c.animated);
        // A jump puts the object at its target at once, while an animated move gets there during
        // the frames below.
        if (!c.animated) {
            EXPECT_EQ(container->transform().localPosition, now.getPosition());
        }
        playOut(1.2f);
        EXPECT_LT(Vector3::distance(container->transform().localPosition, now.getPosition()), 0.01f);
        EXPECT_TRUE(replay().isCurrentMVOTickloaded());
    }
    // Showing the shown tick again, forced or not, does nothing.
    const int32_t reports = ig->aufblende->reportCount();
    show(1, 0, true);
    show(1, 0, false);
    EXPECT_EQ(ig->aufblende->reportCount(), reports);
}

TEST_F(ChunkEntityManagerTest, NothingIsShownUntilTheRoundIsLoadedThenEveryShownTickIsReported) {
    Record record;
    record.unit(0, 1, {22, 33});
    record.unit(1, 1, {22, 33});
    // Round index 0 is not stored yet, so this attempt shows and reports nothing. It must not be
    // remembered as shown either, or the same call after store() would be taken for a repeat.
    show(0, 0);
    EXPECT_EQ(ig->aufblende->reportCount(), 0);
    EXPECT_FALSE(replay().isCurrentMVOTickloaded());
    store(0, record);
    show(0, 0);
    EXPECT_NE(at(0, 0, 1).container, nullptr);
    show(0, 1);
    // Two reports, for 0/0 and 0/1; the attempt before loading does not count.
    EXPECT_EQ(ig->aufblende->reportCount(), 2);
    // A known-empty round frees what was shown.
    loader->addActivityToRAM(1, nullptr);
    // Fetched before the change, because the entity has lost its link to the container afterwards.
    EntityContainer* container = EntityContainer::of(at(0, 1, 1).container);
    show(1, 0);
    EXPECT_EQ(at(0, 1, 1).container, nullptr);
    EXPECT_FALSE(container->enabled());
    EXPECT_EQ(ig->aufblende->reportCount(), 3);
}

TEST_F(ChunkEntityManagerTest, AMoveInViewPlaysFromTheOldPlaceOutOfViewOnlyRelinks) {
    for (const bool inView : {true, false}) {
        SCOPED_TRACE(inView ? "in view" : "out of view");
        // A new loader brings a new ChunkEntityManager, so each turn starts with no stored round
        // and nothing shown.
        loader = std::make_unique<ChunkActivityLoader>(chunk, CHUNK, home.string(),
                                                       ChunkActivityLoader::loadedRounds(), outside);
        Record record;
        record.unit(0, 1, {22, 33});
        record.unit(1, 1, {23, 33});
        record.move(1, 1, {22, 33}, {23, 33});
        store(0, record);
        lookAtChunk(true);
        show(0, 0, true);
        EntityContainer* container = EntityContainer::of(at(0, 0, 1).container);
        const Vector3 old = container->transform().localPosition;
        // The view changes after the first tick is shown, so both turns start from the same
        // resting container and differ in the tick change alone.
        lookAtChunk(inView);
        show(0, 1);
        ASSERT_EQ(at(0, 1, 1).container, container);
        // Right after the change the object is still at its old place in both turns: in view
        // because the animation starts there, out of view because the link moved and the position
        // did not.
        EXPECT_EQ(container->transform().localPosition, old);
        EXPECT_EQ(container->getRunningUnitAction() != nullptr, inView);
        // After 0.6 seconds the move is under way but unfinished, so x must lie strictly between
        // the two hexes.
        eng.step(0.5f);
        eng.step(0.1f);
        const Vector3 halfway = container->transform().localPosition;
        if (inView) {
            EXPECT_GT(halfway.x, old.x);
            EXPECT_LT(halfway.x, at(0, 1, 1).getPosition().x);
        } else {
            EXPECT_EQ(halfway, old) << "keeps its old place until the next jump";
        }
        // Gives the container back to the pool while the entities that hold it still exist; the
        // next turn replaces the loader and its rounds.
        replay().freeEntityContainers();
    }
}

TEST_F(ChunkEntityManagerTest, ADeathInViewIsFreedAfterItsAnimationOrAtTheNextTickChange) {
    for (const bool waits : {true, false}) {
        SCOPED_TRACE(waits ? "played out" : "next tick change first");
        loader = std::make_unique<ChunkActivityLoader>(chunk, CHUNK, home.string(),
                                                       ChunkActivityLoader::loadedRounds(), outside);
        Record record;
        record.unit(0, 1, {22, 33});
        record.move(1, 1, {22, 33}, {22, 34});  // its last action; no entity in tick 1
        // A second entity lives through ticks 1 and 2, so these ticks are not empty when the first
        // one dies.
        record.unit(1, 2, {24, 33});
        record.unit(2, 2, {24, 33});
        store(0, record);
        show(0, 0, true);
        Entity& dying = at(0, 0, 1);
        EntityContainer* container = EntityContainer::of(dying.container);
        show(0, 1);
        // The dying entity belongs to tick 0 but keeps its container while tick 1 is shown, since
        // tick 1 has no entity that could take it over.
        EXPECT_EQ(dying.container, container) << "still playing";
        EXPECT_NE(container->getRunningUnitAction(), nullptr);
        if (waits) {
            playOut(1.5f);
        } else {
            // One frame of 0.1 seconds leaves the death unfinished, so the tick change has to free
            // the container itself.
            eng.step(0.1f);
            show(0, 2);
        }
        EXPECT_EQ(dying.container, nullptr);
        EXPECT_FALSE(container->enabled());
        replay().freeEntityContainers();
    }
}

TEST_F(ChunkEntityManagerTest, AnOrphanActionInViewShowsAnAnonymousEntityThatVanishes) {
    Record record;
    record.unit(0, 2, {24, 33});
    record.unit(1, 2, {24, 33});
    record.move(1, 7, {22, 33}, {23, 33});  // an entity of neither tick
    store(0, record);
    for (const bool inView : {true, false}) {
        SCOPED_TRACE(inView ? "in view" : "out of view");
        lookAtChunk(inView);
        show(0, 0, true);
        show(0, 1);
        auto& vanishing = ig->mapManager->vanishingEntities;
        // Both turns use the same loader, so the zero in the second turn also shows that the
        // entity of the first is no longer in the list.
        ASSERT_EQ(vanishing.size(), inView ? 1u : 0u);
        if (!inView) continue;
        Entity& stranger = *vanishing.front();
        ASSERT_NE(stranger.container, nullptr);
        EXPECT_TRUE(EntityContainer::of(stranger.container)->anonymous);
        EXPECT_EQ(stranger.i, -1);
        EXPECT_EQ(stranger.p, (Int2D{22, 33}));
        // Kept aside because the entity drops its link once the animation has played.
        EntityContainer* container = EntityContainer::of(stranger.container);
        playOut(1.5f);
        EXPECT_EQ(stranger.container, nullptr);
        EXPECT_FALSE(container->enabled());
    }
}

TEST_F(ChunkEntityManagerTest, BordersRunAroundEachOwnersHexesWithTheDecalOnMountains) {
    struct Case {
        const char* name;
        std::vector<std::pair<Int2D, int64_t>> claims;
        size_t pieces;
        std::string piece;  // the template of every piece
    };
    // The names come from G::S, which SetUp brings up, so the table is built inside the test.
    const std::string mine = G::S->prefabStorage->cityBorderMine;
    // A hex has six sides. Two neighbours of one owner lose the shared side on both hexes, 12 - 2
    // = 10, while two allies keep all 12 because borders separate owners, not alliances. The
    // neighbour outside the chunk takes one side away, 6 - 1 = 5.
    const Case cases[] = {
        {"a lone hex", {{{22, 33}, ME}}, 6, mine},
        {"two neighbours of one owner", {{{22, 33}, ME}, {{23, 33}, ME}}, 10, mine},
        {"two allies side by side", {{{22, 33}, FRIEND}, {{23, 33}, FRIEND + 100}}, 12, ""},
        {"an ally", {{{22, 33}, FRIEND}}, 6, G::S->prefabStorage->cityBorderAlly},
        {"a stranger", {{{22, 33}, STRANGER}}, 6, G::S->prefabStorage->cityBorderEnemy},
        {"my mountain", {{{25, 35}, ME}}, 6, G::S->prefabStorage->cityBorderMineDecal},
        {"a stranger's mountain", {{{25, 35}, STRANGER}}, 6, G::S->prefabStorage->cityBorderEnemyDecal},
        // A neighbour outside the chunk draws nothing but joins its side.
        {"a neighbour in the next chunk", {{{20, 33}, ME}, {{19, 33}, ME}}, 5, mine},
    };
    // The second ally, id 108, has to be in the clan too, so that the pair differs in owner and
    // not in relation.
    GameStateLoader::currState->clans.at("AB")->players.push_back(FRIEND + 100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loader = std::make_unique<ChunkActivityLoader>(chunk, CHUNK, home.string(),
                                                       ChunkActivityLoader::loadedRounds(), outside);
        Record record;
        for (const auto& [hex, owner] : c.claims) record.claim(0, hex, owner);
        store(0, record);
        show(0, 0);
        eng.step(0);  // the old pieces' destruction takes effect
        ASSERT_EQ(static_cast<size_t>(borders->childCount()), c.pieces);
        for (int i = 0; i < borders->childCount(); ++i) {
            const GameObject* piece = borders->child(i);
            if (!c.piece.empty()) {
                EXPECT_EQ(piece->name(), c.piece);
            }
            // With a single claim each piece stands at the hex's own position, raised by 0.4, so
            // the position does not tell which side it covers.
            if (c.claims.size() == 1) {
                EXPECT_EQ(piece->transform().position(), Utils::coordToVec(c.claims.front().first, 0.4f));
            }
        }
    }
}

TEST_F(ChunkEntityManagerTest, EntityQueriesOfTheMapAreNullNeverEmptyAndFindCargo) {
    Record record;
    record.unit(0, 1, {22, 33});
    auto ship = std::make_shared<TransportUnit>();
    ship->t = PlayerEntityType::TRANSPORTSHIP;
    ship->i = 5;
    ship->p = {24, 33};
    auto cargo = std::make_shared<MilitaryUnit>();
    cargo->i = 6;
    cargo->t = PlayerEntityType::SPEARMAN;
    // The cargo has no entry of its own in the tick and no position set, so a search can reach it
    // only through the ship on {24, 33}.
    ship->a.push_back(cargo);
    record.round.entityticks[0].insert(5, ship);
    store(0, record);
    // The map's queries through the chunk's capsule, as the map manager generates it.
    chunk->capsule->fullyInitialized = true;
    chunk->capsule->containsAnyOwnTiles = true;
    // The map looks for the loader in the chunk, so ownership moves there. Until it comes back,
    // store(), show() and replay() would dereference null, which is why the position below is set
    // by hand.
    chunk->activityLoader = std::move(loader);
    const MapManager& map = *ig->mapManager;
    MapView::currentRoundIndex = 0;
    MapView::currentTick = 0;
    // An empty answer is nullopt and not an empty list, so callers can test the result itself.
    EXPECT_EQ(map.getAllEntitiesAt<Entity>({22, 34}), std::nullopt) << "nothing there";
    EXPECT_EQ(map.getAllEntitiesAt<TransportUnit>({22, 33}), std::nullopt) << "nothing of the kind";
    EXPECT_EQ(map.getAllEntitiesAt<Entity>({0, 0}), std::nullopt) << "no chunk";
    ASSERT_TRUE(map.getAllEntitiesAt<Entity>({22, 33}));
    EXPECT_EQ(map.getAllEntitiesAt<Entity>({22, 33})->size(), 1u);
    // Compared by address: storing the record moved the pointers, so the round still holds these
    // very objects.
    EXPECT_EQ(map.getByID<Entity>({24, 33}, 6), cargo.get());
    EXPECT_EQ(map.getByID<Entity>({24, 33}, 5), ship.get());
    EXPECT_EQ(map.getByID<Entity>({24, 33}, 99), nullptr);
    // Back to the fixture, so that TearDown destroys the loader before it clears the game state.
    loader = std::move(chunk->activityLoader);
}

TEST_F(ChunkEntityManagerTest, TheSnapshotNamesEachShownEntity) {
    Record record;
    record.unit(0, 70001, {41 - 20, 33});
    store(0, record);
    show(0, 0);
    EXPECT_EQ(EntityContainer::of(at(0, 0, 70001).container)->describe(),
              "entity SPEARMAN 70001 lvl 2 at 21-33 isIdle flag flags/milit_mine");
    replay().freeEntityContainers();
    // Freed containers wait in the pool under type and level, and a container without an entity
    // describes itself as an empty text.
    EXPECT_EQ(pool->playerEntities.at({PlayerEntityType::SPEARMAN, 2}).front()->describe(), "");
}

}  // namespace

using ChunkEntityManagerThreaded = ChunkEntityManagerTest;

// The alias gives this test a suite name of its own on the same fixture, so threaded tests can be
// selected by name.
TEST_F(ChunkEntityManagerThreaded, TheMainThreadShowsRoundsAsTheWorkerPublishesThem) {
    // Both rounds in the chunk's file; the worker reads and stores them while the main thread keeps
    // asking for the replay position.
    std::string file;
    for (int32_t r : {0, 1}) {
        Record record;
        for (int32_t t = 0; t < TICKS; ++t) {
            record.unit(t, 1, {20 + t, 33});
            record.claim(t, {20 + t, 33}, ME);
        }
        file += ChunkActivityLoader::fileLine(5 + r, &record.round) + "\n";
    }
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the loader reads the file.
    std::ofstream(home / "Chunk_2-3_Activity", std::ios::binary) << file;
    loader = std::make_unique<ChunkActivityLoader>(chunk, CHUNK, home.string(),
                                                   ChunkActivityLoader::loadedRounds(), outside);
    MapView::currentRoundIndex = 1;
    MapView::currentTick = TICKS - 1;
    // This hands the loading to outside, and the worker carries it out in run(). The position is
    // set first, so the main thread waits for the tick that the window is built around.
    loader->checkLoadWindow(1, TICKS - 1);
    std::thread worker([this] { outside->run(); });
    while (!replay().isCurrentMVOTickloaded()) {
        // Calls made before the round is published show nothing, so asking again is harmless. The
        // loop ends once the last tick of round index 1 is on show.
        replay().onTickChange(false);
        std::this_thread::yield();
    }
    worker.join();
    ASSERT_NE(at(1, TICKS - 1, 1).container, nullptr);
    // The other ticks claim other hexes, so six pieces mean that the shown tick's single claim was
    // drawn, and drawn once.
    EXPECT_EQ(borders->childCount(), 6);
    // The window around round index 1 must also have brought in round index 0.
    show(0, 0);
    EXPECT_NE(at(0, 0, 1).container, nullptr);
}
