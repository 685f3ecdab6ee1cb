/*
 * Exercises the campaign scene from level data to the player's orders: terrain bits and camera
 * limits, decorations, round replays, borders, input, unit placement and the fight preview. A
 * scene test shows a level built as JSON with showLevel, hands rounds to the view's fightManager
 * and steps the engine by hand until the replay ends, since hex lookups and the fight or placement
 * panels wait for that. Orders then go through the view's inputController and are kept per unit in
 * fightManager's realtimeUnits. The record test needs no scene and only parses answers. Some
 * fixtures also set up sounds or install the rules context on top of the shared scene.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "CampaignFixture.h"
#include "campaign/BeginFightWindow.h"
#include "campaign/CampaignFightUI.h"
#include "campaign/CampaignFinishedUI.h"
#include "campaign/CampaignTutorialManager.h"
#include "campaign/CampaignUnitPlaceUI.h"
#include "campaign/CampaignViewInputController.h"
#include "core/audio/MainSoundSystem.h"
#include "core/audio/SoundStorage.h"
#include "core/ui/IndexedSelectableElement.h"
#include "core/ui/SelectableElementFrame.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "engine/AudioLog.h"
#include "engine/ComputeBuffer.h"
#include "engine/Material.h"
#include "engine/MeshRenderer.h"
#include "engine/Transform.h"
#include "engine/ui/Button.h"
#include "engine/ui/LayoutCheck.h"
#include "engine/ui/RichText.h"
#include "map/objects/AssetPool.h"
#include "map/objects/EntityContainer.h"
#include "map/views/CameraController.h"
#include "world/actions/WorldRulesContext.h"
#include "world/model/MilitaryPlayerEntity.h"
#include "world/model/PlayerEntity.h"
#include "world/model/PlayerEntitySerializationNameBinder.h"
#include "world/model/Ruine.h"

namespace {

using json = nlohmann::json;

// Gives the index of the 32-bit word holding bit n: 3899 / 32 = 121, because word 121 starts at
// bit 3872.
size_t word(int32_t n) { return static_cast<size_t>(n) / 32; }

// Counts the live children by name, so a test can check how many of each prefab were placed. A
// destroyed child can still be in the list, and counting it would mix old objects with their
// replacements.
std::map<std::string, int> namesUnder(const engine::GameObject& parent) {
    std::map<std::string, int> out;
    for (int i = 0; i < parent.childCount(); ++i)
        if (!parent.child(i)->isDestroyed()) ++out[parent.child(i)->name()];
    return out;
}

using CampaignMap = CampaignSceneFixture;

TEST_F(CampaignMap, KnowledgeBitsAreNumberedFromEachWordsTopBit) {
    json level = plainLevel();
    level["tiles"]["0-0"] = tile(0, 0, 1, 0);          // DESERT
    level["tiles"]["19-19"] = tile(19, 19, 1, 4);      // JUNGLE, visible
    level["tiles"]["19-0"] = tile(19, 0, 0, 3, -1);    // shapes the terrain only
    showLevel(level);
    // Hex 0-0 with humidity 0 owns bit 0, which is the highest bit of word 0 and not the lowest.
    EXPECT_TRUE(view->humidityBits[0] & 0x80000000u);
    // Hex 19-19 has number 19 + 40 * 19 = 779, and each hex takes five bits, so humidity 4 is bit
    // 779 * 5 + 4 = 3899. That is place 27 in word 121, counted from the top, giving the mask 1 <<
    // (31 - 27) = 16.
    EXPECT_EQ(word(3899), 121u);
    EXPECT_EQ(view->humidityBits[121] & 16u, 16u);
    // Vision needs one bit per hex: 779 is word 24, place 11 from the top, so the mask is 1 << 20
    // = 1048576.
    EXPECT_EQ(view->visionBits[24] & 1048576u, 1048576u);
    // Hex 19-0 was given -1 as its visibility. Its humidity bit 19 * 5 + 3 = 98 is still written,
    // while its vision bit stays clear.
    const int32_t hidden = 19 + 40 * 0;
    EXPECT_TRUE(CampaignView::bitSet(view->humidityBits, hidden * 5 + 3));
    EXPECT_FALSE(CampaignView::bitSet(view->visionBits, hidden));
    // Every stored hex has exactly one of its five humidity bits; the buffers carry the words.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            int set = 0;
            for (int h = 0; h < 5; ++h) set += CampaignView::bitSet(view->humidityBits, (x + 40 * y) * 5 + h);
            ASSERT_EQ(set, 1) << x << "-" << y;
        }
    // The arrays on the view are only the source; the materials read the buffers. Both the copied
    // words and the bound buffer objects are compared, as a correct array alone would not prove
    // that anything reaches the terrain.
    EXPECT_EQ(view->humidityBuffer->data()[121], view->humidityBits[121]);
    EXPECT_EQ(view->visionBuffer->data()[24], view->visionBits[24]);
    EXPECT_EQ(view->terrainMaterial->getBuffer("_humidity"), view->humidityBuffer.get());
    EXPECT_EQ(view->noVisionFOWMaterial->getBuffer("_novision"), view->visionBuffer.get());
    // The size handed to the water is the buffers' row length of 40, not the 20 columns this level
    // fills. Hex numbers are x + 40 * y, so the two must agree.
    EXPECT_EQ(view->waterMaterial->getInt("_mapsize"), 40);
}

TEST_F(CampaignMap, CameraBoundsFollowTheVisibleHexes) {
    json level = plainLevel();
    // Hides everything outside columns 2 to 17 and rows 3 to 16. The hexes stay in the level, so
    // the limits below come from visibility and not from which tiles exist.
    for (auto& [key, t] : level["tiles"].items()) {
        const auto hex = *Int2D::tryParse(key);
        if (hex.x < 2 || hex.x > 17 || hex.y < 3 || hex.y > 16) t["fR"] = -1;
    }
    showLevel(level);
    const CameraController& camera = *view->cameraController;
    // The limits are the positions of the corner hexes 2-3 and 17-16. They fit 24 units per column
    // with odd rows shifted by 12: 2 * 24 + 12 = 60 and 17 * 24 = 408.
    EXPECT_FLOAT_EQ(camera.minX, 60.f);
    EXPECT_FLOAT_EQ(camera.maxX, 408.f);
    // On z the limits sit 100 units in front of the hex rows. Rows are about 20.785 apart, so row
    // 3 gives 62.35 - 100 = -37.65 and row 16 gives 332.55 - 100 = 232.55.
    EXPECT_NEAR(camera.minZ, -37.65f, 0.01f);
    EXPECT_NEAR(camera.maxZ, 232.55f, 0.01f);
    EXPECT_TRUE(view->isInMap({2, 3}));
    // Hex 1-3 is stored but hidden and 25-3 is not stored at all; both count as outside the map.
    // Asking for the second still yields a usable default tile instead of failing.
    EXPECT_FALSE(view->isInMap({1, 3}));
    EXPECT_FALSE(view->isInMap({25, 3}));
    EXPECT_EQ(view->getTileOrDefault({25, 3}), HexTile::getDefault({25, 3}));
}

TEST_F(CampaignMap, TilesOutsideTheBuffersStayOutAndNoVisibleHexGivesTheWholeMap) {
    json level = plainLevel();
    for (auto& [key, t] : level["tiles"].items()) t["fR"] = -1;
    // Without a column check, 45 + 40 * 2 = 125 would land on the bit of hex 5-3 and reveal the
    // wrong place. Every other hex is hidden, so one stray bit would show up below.
    level["tiles"]["45-2"] = tile(45, 2, 1, 2);  // beyond the buffers' 40 columns
    showLevel(level);
    const CameraController& camera = *view->cameraController;
    // With nothing visible inside the buffers there is no extent to measure, so the limits fall
    // back to the corners 0-0 and 19-19. The tile at 45-2 does not widen them.
    EXPECT_FLOAT_EQ(camera.minX, Utils::coordToVec({0, 0}).x);
    EXPECT_FLOAT_EQ(camera.maxX, Utils::coordToVec({19, 19}).x);
    EXPECT_FLOAT_EQ(camera.maxZ, Utils::coordToVec({19, 19}).z - 100.f);
    EXPECT_TRUE(std::all_of(view->visionBits.begin(), view->visionBits.end(), [](uint32_t w) { return w == 0; }));
    // A hash of INT32_MIN keeps its size rather than overflowing.
    EXPECT_EQ(AssetPool::absoluteHash(INT32_MIN), 2147483648u);
}

TEST_F(CampaignMap, DecorationsOfVisibleHexesShareTheMapAssetMaterial) {
    const PrefabStorage& prefabs = *g->prefabStorage;
    json level = plainLevel();
    level["tiles"]["3-3"] = tile(3, 3, 2, 3);                      // mountain, wet
    level["tiles"]["4-4"] = tile(4, 4, 1, 2);
    level["tiles"]["4-4"]["gR"] = static_cast<int>(GlobalResource::GOLD);
    level["tiles"]["5-5"] = tile(5, 5, 1, 2);
    level["tiles"]["5-5"]["gR"] = static_cast<int>(GlobalResource::IRON);
    level["tiles"]["6-6"] = tile(6, 6, 1, 2);
    level["tiles"]["6-6"]["lR"] = 1;
    level["tiles"]["7-7"] = tile(7, 7, 2, 0, -1);                  // hidden mountain: nothing
    showLevel(level);
    // Runs one frame without letting time pass before the children are inspected.
    eng->step(0);

    // Objects carry no hex of their own here, so they are matched by position, with a small
    // tolerance for float error.
    std::map<Int2D, engine::GameObject*> byHex;
    for (int i = 0; i < view->mapAssetParent->childCount(); ++i) {
        engine::GameObject* o = view->mapAssetParent->child(i);
        for (Int2D hex : {Int2D{3, 3}, Int2D{4, 4}, Int2D{5, 5}, Int2D{6, 6}, Int2D{7, 7}})
            if ((o->transform().position() - Utils::coordToVec(hex)).magnitude() < 0.01f) byHex[hex] = o;
    }
    // Five hexes were searched and four must match: the hidden mountain on 7-7 may not have an
    // object.
    ASSERT_EQ(byHex.size(), 4u);
    // Model and rotation both derive from the hex's hash, so a hex looks the same each time the
    // level is shown. The hash modulo the list size picks the model and the hash modulo 6 picks
    // one of six turns.
    const uint32_t hash = AssetPool::positionHash({3, 3});
    engine::GameObject* mountain = byHex[{3, 3}];
    EXPECT_EQ(mountain->name(), prefabs.mountains[hash % prefabs.mountains.size()]);
    // The expected angle is wrapped with fmod because 30 plus a turn can pass 360, while the
    // transform is compared by its wrapped angle.
    EXPECT_NEAR(mountain->transform().eulerAngles().y,
                std::fmod(30.f + Utils::rotIndexToEulerY(static_cast<int32_t>(hash % 6)), 360.f), 0.01f);
    struct Case {
        Int2D hex;
        std::string model, frame;
    };
    // An empty model name skips the name check: for the gold hex only the icon frame is compared,
    // which differs from the frame of the iron and local resources.
    const Case cases[] = {
        {{5, 5}, prefabs.globalResources[static_cast<size_t>(GlobalResource::IRON)].model, prefabs.resourceIconFrame},
        {{6, 6}, prefabs.localResources[1].model, prefabs.resourceIconFrame},
        {{4, 4}, "", prefabs.luxuryResourceIconFrame},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex.toText());
        engine::GameObject* model = byHex[c.hex];
        if (!c.model.empty()) {
            EXPECT_EQ(model->name(), c.model);
        }
        ASSERT_GT(model->childCount(), 0);
        // The frame must be the model's first child. Its offset is checked in world space, so a
        // rotated or scaled model must not move the frame away from its place.
        engine::GameObject* frame = model->child(0);
        EXPECT_EQ(frame->name(), c.frame);
        EXPECT_LT((frame->transform().position() - (model->transform().position() + engine::Vector3{0.f, 5.f, -11.f}))
                      .magnitude(),
                  0.01f);
    }
    // Includes inactive children. Comparing sharedMaterial by pointer catches a renderer that got
    // its own copy, which would no longer follow changes to the shared material.
    for (auto* r : view->mapAssetParent->getComponentsInChildren<engine::MeshRenderer>(true))
        EXPECT_EQ(r->sharedMaterial, view->mapAssetMaterial);
}

TEST(CampaignRecords, AnswersThatAreNotRoundsAreRefused) {
    const json good = {{"round", 2},
                       {"activity", {{"entityticks", {json::array()}}, {"actionticks", {json::array()}},
                                     {"claimedbyticks", {json::array()}}}},
                       {"fightStatus", 1},
                       {"earnedStars", 3},
                       {"earnedLoot", {{{"flagChest", {{"Item1", 2}, {"Item2", 1}}}, {"gems", 0}}}},
                       {"openedFlagPacks", {{{"Item1", 1}, {"Item2", {{{"Item1", 0}, {"Item2", 3}}}}}}}};
    // Pairs travel as objects with Item1 and Item2, which become first and second: the chest {2,
    // 1} and the flag {0, 3}. The flag shows that 0 is a valid first value and not read as absent.
    const auto read = CampaignView::CampaignRound::fromJson(good, {});
    EXPECT_EQ(read.fightStatus, CampaignView::CampaignFightStatus::WON);
    ASSERT_TRUE(read.earnedLoot && read.openedFlagPacks);
    EXPECT_EQ((*read.earnedLoot)[0].flagChest, (std::pair<int32_t, int32_t>{2, 1}));
    EXPECT_EQ((*read.openedFlagPacks)[0].flags[0], (std::pair<int32_t, int32_t>{0, 3}));

    struct Case {
        const char* what;
        json round;
    };
    // Each case starts from the good record and breaks one thing, so a refusal can only come from
    // that change.
    json noActivity = good, noTicks = good, unknownTag = good, badStatus = good;
    noActivity.erase("activity");
    // The three lists are present but hold no tick, which is refused just like a missing activity:
    // a round needs something to replay.
    noTicks["activity"] = {{"entityticks", json::array()}, {"actionticks", json::array()}, {"claimedbyticks", json::array()}};
    unknownTag["activity"]["entityticks"][0] = {{{"$type", "XX"}, {"i", 1}, {"p", "1-1"}}};
    // 3 lies outside the accepted statuses; it must be refused rather than cast into an enum value
    // that no branch handles.
    badStatus["fightStatus"] = 3;
    const Case cases[] = {{"no activity", noActivity}, {"no ticks", noTicks}, {"unknown tag", unknownTag},
                          {"status 3", badStatus}, {"not an object", json::array()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The answer itself reports 200, so what is refused is the body. The result is an empty
        // value that the caller can test, not an exception.
        const WebanswerSmall answer("roundCampaignLevel", c.round.dump(), 200);
        EXPECT_FALSE(CampaignView::readRoundAnswer(answer));
    }
}

using CampaignReplay = CampaignSceneFixture;

TEST_F(CampaignReplay, ATickMovesObjectsBetweenTheInstancesOfConsecutiveTicks) {
    showLevel(plainLevel());
    CampaignFightManager& fm = *view->fightManager;
    // Round one: my A and D, the enemy's B and C.
    fm.addNewActivityRound(round(json::array(
        {tick(json::array({unit(1, 5, 5, ME), unit(2, 6, 6, ENEMY), unit(3, 7, 7, ENEMY), unit(4, 8, 8, ME)}))})));
    // 200 steps of 0.1 s give the replay at most 20 s of engine time. The cap turns a replay that
    // never ends into a failed check instead of a test that hangs.
    for (int i = 0; i < 200 && fm.isInAnimation(); ++i) eng->step(0.1f);
    ASSERT_FALSE(fm.isInAnimation());
    // The reference points into the round object and not into the fightRounds list, so it stays
    // valid when another round is pushed below.
    const auto& first = fm.fightRounds[0]->entityticks[0];
    EntityContainer* a = EntityContainer::of((*first.tryGet(1))->container);
    ASSERT_TRUE(a);

    // The next round's first tick: A stays still, B is gone quietly, C is killed, D and the new E
    // act, and 9 passes through.
    auto next = round(json::array({tick(json::array({unit(1, 5, 5, ME), unit(4, 9, 8, ME), unit(5, 10, 10, ME)}),
                                        json::array({act(3, 7, 7), act(4, 9, 8), act(5, 10, 10), act(9, 12, 12)}))}));
    // The round is pushed directly and one tick is started by hand, so the hand-over can be seen
    // before any time passes. The manager shares the same activity object, which is why its new
    // containers can be read through next.
    fm.fightRounds.push_back(next.activity);
    const float result = fm.animateToNextTick();
    const auto& now = next.activity->entityticks[0];
    // A tick's entity records are new objects even for the same unit. The container moves to the
    // new record and the old one is cleared, so exactly one record refers to the scene object.
    EXPECT_EQ(EntityContainer::of((*now.tryGet(1))->container), a) << "A keeps its object";
    EXPECT_EQ((*first.tryGet(1))->container, nullptr);
    EXPECT_EQ((*first.tryGet(2))->container, nullptr) << "B is freed at once";
    // C has no record in the new tick, so its object stays on the old record until its action is
    // over. B also vanished but had no action, hence nothing to wait for.
    EntityContainer* c = EntityContainer::of((*first.tryGet(3))->container);
    ASSERT_TRUE(c) << "C plays its action first";
    EntityContainer* d = EntityContainer::of((*now.tryGet(4))->container);
    EntityContainer* e = EntityContainer::of((*now.tryGet(5))->container);
    ASSERT_TRUE(d && e);
    // The tick lasts as long as its longest action, so nothing is cut off when the next one
    // starts. A has no action and does not enter the maximum.
    EXPECT_FLOAT_EQ(result, std::max({c->animTimeSet, d->animTimeSet, e->animTimeSet}));
    EXPECT_GT(result, 0.f);
    EXPECT_EQ(fm.currentRound, 1);
    EXPECT_EQ(fm.currentTick, 0);
    // The passing actor has an object of its own beside A, C, D and E.
    eng->step(0);
    int containers = 0;
    for (int i = 0; i < view->playerEntityParent->childCount(); ++i)
        if (view->playerEntityParent->child(i)->getComponent<EntityContainer>()) ++containers;
    // Five are A, C, D, E and the passing actor 9. This also proves that B's object is gone and
    // that D was not given a second one.
    EXPECT_EQ(containers, 5);
    for (int i = 0; i < 200 && (*first.tryGet(3))->container; ++i) eng->step(0.1f);
    EXPECT_EQ((*first.tryGet(3))->container, nullptr) << "C goes once its action is played";
}

TEST_F(CampaignReplay, OwnUnitsWithOrdersAndCargoLookupsWaitForTheReplay) {
    showLevel(plainLevel());
    CampaignFightManager& fm = *view->fightManager;
    // The ship carries unit 21 in its "a" list, and the round's command is addressed to that cargo
    // unit and not to the ship.
    json ship = unit(20, 4, 4, ME);
    ship["$type"] = "TU";
    ship["t"] = 12;
    ship["a"] = json::array({unit(21, 4, 4, ME)});  // one element: braces alone read as a copy on some compilers
    const json commands = {{{"commandType", 3}, {"uniqueid", 21}, {"startpoint", "4-4"}, {"moveTo", {"5-4"}}}};
    fm.addNewActivityRound(round(json::array({tick(json::array({ship, unit(22, 8, 8, ENEMY)}))}), 0, commands));
    EXPECT_TRUE(fm.isInAnimation());
    // An empty result during the replay differs from an empty list: callers can tell "not known
    // yet" from "nobody there".
    EXPECT_FALSE(fm.getAllEntitiesAt<PlayerEntity>({4, 4})) << "none while replaying";
    ASSERT_TRUE(fm.realtimeUnits.contains(21)) << "cargo is one of my units";
    ASSERT_TRUE(fm.realtimeUnits.tryGet(21)->command);
    // Commands that come with a round are attached to the unit whose id matches uniqueid, so an
    // order already given shows again after loading.
    EXPECT_EQ(fm.realtimeUnits.tryGet(21)->command->uniqueid, 21);
    EXPECT_TRUE(fm.realtimeUnits.contains(20));
    EXPECT_FALSE(fm.realtimeUnits.contains(22));
    for (int i = 0; i < 200 && fm.isInAnimation(); ++i) eng->step(0.1f);
    const auto there = fm.getAllEntitiesAt<PlayerEntity>({4, 4});
    ASSERT_TRUE(there);
    // Only the ship counts as standing on the hex. Its cargo has the same position but is reached
    // through the transport.
    EXPECT_EQ(there->size(), 1u);
    EXPECT_EQ(fm.getById<PlayerEntity>(22)->o, ENEMY);
    EXPECT_EQ(fm.getById<PlayerEntity>(99), nullptr);
}

TEST_F(CampaignReplay, BordersLieOnSidesBetweenOwners) {
    json level = plainLevel();
    level["tiles"]["7-5"] = tile(7, 5, 2, 2);
    showLevel(level);
    ActivityRound::ClaimTick claims;
    // Hexes 5-5 and 6-5 have 12 sides, less the two that face each other: 10 are left. The side
    // between 6-5 and 7-5 is drawn once for each owner, so the enemy hex keeps all 6.
    claims.insert({5, 5}, ME);
    claims.insert({6, 5}, ME);
    claims.insert({7, 5}, ENEMY);
    view->fightManager->rebuildCityBorders(claims);
    const PrefabStorage& prefabs = *g->prefabStorage;
    const auto names = namesUnder(*view->cityBorderParent);
    EXPECT_EQ(names.at(prefabs.cityBorderMine), 10) << "two mine hexes, one shared side";
    // The enemy's hex is a mountain, and its borders use the decal prefab. The size check below
    // rules out a flat enemy border slipping in beside it.
    EXPECT_EQ(names.at(prefabs.cityBorderEnemyDecal), 6) << "the enemy's mountain hex on every side";
    EXPECT_EQ(names.size(), 2u);
}

TEST_F(CampaignReplay, TheTourRunsOnTheEngineClockBeforeTheTicks) {
    json level = plainLevel();
    // Of the first group only unit 2 exists, so its point is that unit's hex 10-10. The second
    // group is empty and must be dropped, since a mean over no units has no value.
    level["killTargets"] = {{2, 404}, json::array()};  // 404 is unknown: left out
    level["allowedSpawnPlaces"] = {{{"Item1", "3-3"}, {"Item2", 180.0}}, {{"Item1", "5-3"}, {"Item2", 180.0}}};
    showLevel(level);
    CampaignFightManager& fm = *view->fightManager;
    CameraController& camera = *view->cameraController;
    const auto first = round(json::array({tick(json::array({unit(1, 3, 3, ME), unit(2, 10, 10, ENEMY)}))}));
    const auto targets = fm.tourTargets(first);
    ASSERT_EQ(targets.groups.size(), 1u) << "the empty group has no point";
    ASSERT_TRUE(targets.last);
    // With spawn places in the level the tour ends at their middle, here halfway between 3-3 and
    // 5-3.
    EXPECT_LT((*targets.last - (Utils::coordToVec({3, 3}) + Utils::coordToVec({5, 3})) * 0.5f).magnitude(), 0.01f);

    fm.addNewActivityRound(first);
    const engine::Vector3 group = Utils::coordToVec({10, 10});
    EXPECT_LT(std::abs(camera.getFocusPoint().x - group.x), 0.5f) << "jumped to the group";
    EXPECT_NEAR(camera.zoomFraction(), 0.5f, 0.01f);
    // 29 steps make 2.9 s, just short of the wait. Two more make 3.1 s; a single one could end
    // slightly below 3 s, because 0.1 has no exact float value.
    for (int i = 0; i < 29; ++i) eng->step(0.1f);
    EXPECT_FALSE(camera.isInSmoothTransition) << "still waiting the tour's 3 s";
    for (int i = 0; i < 2; ++i) eng->step(0.1f);
    EXPECT_TRUE(camera.isInSmoothTransition) << "gliding to the spawn area";
    EXPECT_FLOAT_EQ(camera.transitionTargetZoom, 0.f);
    EXPECT_TRUE(fm.isInAnimation());
    // Input by the player is blocked until the tour and the ticks are both over, so the same wait
    // covers the glide and the replay.
    for (int i = 0; i < 200 && fm.isInAnimation(); ++i) eng->step(0.1f);
    EXPECT_TRUE(view->isInUnitPlaceMode()) << "placement after the first replay of a level with spawn places";
    EXPECT_FALSE(view->isInFightMode());
    EXPECT_TRUE(camera.isDirectInputAllowed());
}

TEST_F(CampaignReplay, WithoutSpawnPlacesTheFightOpensAndAnEndedLevelShowsItsOutcome) {
    showLevel(plainLevel());
    CampaignFightManager& fm = *view->fightManager;
    const auto mineOnly = round(json::array({tick(json::array({unit(1, 3, 3, ME), unit(2, 5, 3, ME)}))}));
    fm.addNewActivityRound(mineOnly);
    // Without spawn places the tour ends at the middle of my own units instead. An enemy-only
    // round has neither, so there is no last target.
    const auto mine = fm.tourTargets(mineOnly);
    ASSERT_TRUE(mine.last);
    EXPECT_LT((*mine.last - (Utils::coordToVec({3, 3}) + Utils::coordToVec({5, 3})) * 0.5f).magnitude(), 0.01f);
    EXPECT_FALSE(fm.tourTargets(round(json::array({tick(json::array({unit(2, 5, 3, ENEMY)}))}))).last)
        << "no spawn places and no own unit: no last target";
    for (int i = 0; i < 200 && fm.isInAnimation(); ++i) eng->step(0.1f);
    EXPECT_TRUE(view->isInFightMode());
    EXPECT_TRUE(view->beginFightWindowAnimation->gameObject().activeSelf());
    EXPECT_TRUE(view->fightMode->sendRoundButton->button()->interactable);

    for (int status : {1, 2}) {
        SCOPED_TRACE(status);
        // Puts both widgets back before each status. Otherwise the second pass could succeed on
        // what the first left behind, with the outcome panel already open.
        view->fightMode->setRoundButtonActive(false);
        view->campaignFinishedUI->gameObject().setActive(false);
        fm.addNewActivityRound(round(json::array({tick(json::array({unit(1, 3, 3, ME)}))}), status));
        for (int i = 0; i < 200 && fm.isInAnimation(); ++i) eng->step(0.1f);
        EXPECT_TRUE(view->campaignFinishedUI->gameObject().activeSelf());
        ASSERT_TRUE(view->campaignFinishedUI->lastRound);
        EXPECT_EQ(static_cast<int>(view->campaignFinishedUI->lastRound->fightStatus), status);
        // An ended level takes no more rounds, so finishing the replay must not switch the send
        // button on again as it does for a running fight.
        EXPECT_FALSE(view->fightMode->sendRoundButton->button()->interactable);
    }
}

}  // namespace

namespace {

// The level's controls over the map in the fight, mission info offered: on screen, a finger wide and
// apart, at a desktop's, a laptop's and a phone's landscape size.
TEST_F(CampaignMap, FightControlsAreOnScreenBigEnoughAndApart) {
    showLevel(plainLevel());
    view->fightMode->gameObject().setActive(true);
    view->infoWindowButton->gameObject().setActive(true);
    // A frame runs after switching the objects on, before their layout is measured.
    eng->step(1.f / 60.f);
    for (auto [w, h] : {std::pair{1280, 720}, std::pair{1600, 900}, std::pair{2400, 1080}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        std::vector<engine::LayoutCheck::Finding> findings;
        // The check covers the whole engine scene; only findings below CampaignCanvas belong to
        // this screen. They are collected and described so that a failure names the controls at
        // fault.
        for (auto& f : engine::LayoutCheck::run(*eng, w, h))
            if (f.path.starts_with("CampaignCanvas")) findings.push_back(f);
        EXPECT_TRUE(findings.empty()) << engine::LayoutCheck::describe(findings);
    }
}

}  // namespace

namespace {

// The campaign's input over a hand-built round: my ship with a spearman aboard on 4-4, my settler on
// 6-4, my spearman on 6-6 and the enemy's spearman on 8-8; the path sounds named.
class CampaignInput : public CampaignSceneFixture {
protected:
    // The base scene comes first because the sound objects hang on its g. The replay must be over
    // before input is used, since hex lookups return nothing until then.
    void SetUp() override {
        CampaignSceneFixture::SetUp();
        engine::GameObject& keep = g->gameObject();
        g->soundStorage = keep.addComponent<SoundStorage>();
        g->mainSoundSystem = MainSoundSystem::build(keep);
        g->soundStorage->pathPlanSound.clip_DE = engine::AudioClip{"pathPlan", 0.1f};
        g->soundStorage->pathPlanFightSound.clip_DE = engine::AudioClip{"pathPlanFight", 0.1f};
        showLevel(plainLevel());
        json ship = unit(20, 4, 4, ME);
        ship["$type"] = "TU";
        ship["t"] = 12;
        ship["a"] = json::array({unit(21, 4, 4, ME)});  // one element: braces alone read as a copy on some compilers
        json settler = unit(23, 6, 4, ME);
        settler["$type"] = "CU";
        settler["t"] = 0;
        view->fightManager->addNewActivityRound(round(
            json::array({tick(json::array({ship, settler, unit(24, 6, 6, ME), unit(22, 8, 8, ENEMY)}))})));
        for (int i = 0; i < 200 && view->fightManager->isInAnimation(); ++i) eng->step(0.1f);
        // The cast is unchecked: it relies on the campaign view having built its own kind of
        // controller. The view keeps it; the fixture only borrows the pointer.
        input = static_cast<CampaignViewInputController*>(view->inputController);
        // Drops whatever sounded during the setup, because the tests count the log's entries
        // exactly.
        engine::AudioLog::clear();
    }
    static int heard(const std::string& clip) {
        int n = 0;
        for (const auto& e : engine::AudioLog::entries()) n += e.clip == clip ? 1 : 0;
        return n;
    }
    // Gives an order as a player would: select the unit, then confirm. The command is sent without
    // unit id and start hex, which the controller fills in from the selection. A path is set only
    // for MOVE, so other kinds leave moveTo empty.
    void order(int64_t id, UnitCommand::CommandType type, std::vector<Int2D> path, Int2D destination = {}) {
        input->selectEntities({view->fightManager->getById<PlayerEntity>(id)}, -1);
        UnitCommand c;
        c.commandType = type;
        c.destination = destination;
        if (type == UnitCommand::CommandType::MOVE) c.moveTo = std::move(path);
        input->confirmNewUnitCommand(c);
    }
    CampaignViewInputController* input = nullptr;
};

// An order the tutorial's gate refuses is dropped: the unit keeps the order it had.
TEST_F(CampaignInput, AnOrderTheTutorialRefusesVanishesAndTheStoredOneStays) {
    order(24, UnitCommand::CommandType::MOVE, {{7, 7}, {8, 8}});
    CampaignTutorialManager& tutorial = *CS::S->tutorialManager;
    tutorial.setEnabled(false);  // no frame step of its own here: only its gate is asked
    tutorial.activeTutorial = 0;
    // With a tutorial step active, only this kind of order may pass, so the ranged attack below is
    // refused.
    tutorial.currentlyAllowedCommandType = UnitCommand::CommandType::MOVE;
    order(24, UnitCommand::CommandType::RANGEATTACK, {}, {8, 8});
    // Fetched after the refused order, so it shows what is stored now and not a pointer from
    // before.
    const UnitCommand* kept = view->fightManager->realtimeUnits.tryGet(24)->command.get();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->commandType, UnitCommand::CommandType::MOVE);
    EXPECT_EQ(*kept->moveTo, (std::vector<Int2D>{{7, 7}, {8, 8}}));
    // The allowed kind goes through.
    order(24, UnitCommand::CommandType::MOVE, {{7, 7}});
    // Looked up again instead of reusing kept, because an accepted order replaces the stored
    // command and the old pointer may no longer be valid.
    EXPECT_EQ(*view->fightManager->realtimeUnits.tryGet(24)->command->moveTo, (std::vector<Int2D>{{7, 7}}));
    // Marks the tutorial as done so its gate does not stay in force after the test.
    tutorial.activeTutorial = CampaignTutorialManager::DONE;
}

TEST_F(CampaignInput, LookupsFallBackToTheCargoAndTheLevelIsTheMap) {
    ASSERT_TRUE(input);
    EXPECT_EQ(view->inputController, input) << "built with the scene";
    // Unit 21 is not on the map by itself. The lookup finds no entity with that id and then
    // searches the cargo of the transport on the given hex.
    ASSERT_TRUE(input->getById({4, 4}, 21)) << "the cargo of the hex's transport";
    EXPECT_EQ(input->getById({4, 4}, 21)->i, 21);
    EXPECT_EQ(input->getById({4, 4}, 99), nullptr);
    EXPECT_EQ(input->getById({5, 5}, 21), nullptr) << "no transport on that hex";
    // Unit 22 stands on 8-8 and is still found from 9-9: for units on the map the id decides, and
    // the hex matters only for the cargo search.
    EXPECT_EQ(input->getById({9, 9}, 22)->i, 22);
    // An enemy has no entry: no order, and no failure.
    EXPECT_EQ(input->getCommandForUnit(*dynamic_cast<IUnit*>(input->getById({8, 8}, 22))), nullptr);
    EXPECT_TRUE(input->allowedToCommandUnits());
    ASSERT_TRUE(input->getMapArea());
    // Both corners belong to the area, so a level of 20 by 20 hexes runs from 0-0 to 19-19.
    EXPECT_EQ(input->getMapArea()->min, (Int2D{0, 0}));
    EXPECT_EQ(input->getMapArea()->max, (Int2D{19, 19}));
    EXPECT_EQ(input->getAllyUnitDicts().size(), 1u);
    EXPECT_TRUE(input->getItemsOfPlayer(ME).empty());
    EXPECT_FALSE(input->tapIntercept({3, 3}, {}, {})) << "no placement panel open";
}

TEST_F(CampaignInput, OrdersAreKeptPerUnitWithTheirSounds) {
    // My spearman walks across the enemy: the fight sound; my settler on the same hexes: the plain one.
    order(24, UnitCommand::CommandType::MOVE, {{7, 7}, {8, 8}});
    // The path ends on 8-8, where the enemy stands. Both counters are checked, so playing the
    // plain sound on top of the fight sound would fail too.
    EXPECT_EQ(heard("pathPlanFight"), 1);
    EXPECT_EQ(heard("pathPlan"), 0);
    order(23, UnitCommand::CommandType::MOVE, {{7, 5}, {8, 8}});
    EXPECT_EQ(heard("pathPlan"), 1);
    EXPECT_EQ(heard("pathPlanFight"), 1);
    const UnitCommand* kept = view->fightManager->realtimeUnits.tryGet(24)->command.get();
    ASSERT_TRUE(kept);
    // The helper set neither of these; they come from the selected unit 24 on 6-6.
    EXPECT_EQ(kept->uniqueid, 24);
    EXPECT_EQ(kept->startpoint, (Int2D{6, 6}));
    EXPECT_EQ(*kept->moveTo, (std::vector<Int2D>{{7, 7}, {8, 8}}));
    // Another kind of order replaces it and plays nothing.
    order(24, UnitCommand::CommandType::RANGEATTACK, {}, {8, 8});
    EXPECT_EQ(view->fightManager->realtimeUnits.tryGet(24)->command->commandType,
              UnitCommand::CommandType::RANGEATTACK);
    // The two entries are those of the two moves, so the ranged attack was silent.
    EXPECT_EQ(engine::AudioLog::entries().size(), 2u);
    // The last selection was unit 24, so its order goes while the settler's stays.
    input->deleteUnitCommand();
    EXPECT_FALSE(view->fightManager->realtimeUnits.tryGet(24)->command);
    EXPECT_TRUE(view->fightManager->realtimeUnits.tryGet(23)->command) << "only the selected unit's";
    Ruine ruin;
    EXPECT_THROW(input->selectMapEntity(ruin), std::logic_error) << "a level has no map entities";
}

}  // namespace

namespace {

using CampaignPlacement = CampaignSceneFixture;

// Two rows of one type share the placed units: a row is done once they reach its count or pass it,
// so a row of one spearman hides when a second row's two spearmen stand on the map.
TEST_F(CampaignPlacement, ARowPastItsCountHidesToo) {
    json doc = testserver::CampaignRoutes::campaignDocument();
    // Both rows are for type 3: the first allows one unit, the second two. The counts must be in
    // the configuration before the level is chosen and shown, as the rows are built from them.
    doc["campaignLevels"][1]["maxUnitCounts"] = {{{"Item1", 3}, {"Item2", 1}, {"Item3", 0}},
                                                 {{"Item1", 3}, {"Item2", 2}, {"Item3", 0}}};
    std::string error;
    ASSERT_TRUE(ConfigManager::initWorldConfig(doc, -1, &error)) << error;
    json level = plainLevel();
    level["allowedSpawnPlaces"] = {{{"Item1", "3-3"}, {"Item2", 180.0}},
                                   {{"Item1", "5-3"}, {"Item2", 180.0}}};
    // Selects the level whose counts were just changed.
    view->setLevelId(1);
    showLevel(level);
    CampaignUnitPlaceUI& place = *view->unitPlaceMode;
    place.gameObject().setActive(true);
    engine::GameObject* rows = &place.placedUnitsFrame->gameObject();
    ASSERT_EQ(rows->childCount(), 2);
    // Placing works on the selected row. Row1 is taken because its count of two lets both units be
    // placed without changing the selection.
    place.placedUnitsFrame->selectThis(rows->find("Row1")->getComponent<IndexedSelectableElement>());
    place.placeUnit({3, 3});
    // One unit is placed: 1 reaches Row0's count of 1, while Row1 still needs 2. The placed units
    // are counted per type and not per row, so a placement from Row1 finishes Row0.
    EXPECT_FALSE(rows->find("Row0")->activeSelf()) << "one spearman placed: the row of one is done";
    EXPECT_TRUE(rows->find("Row1")->activeSelf());
    place.placeUnit({5, 3});
    // Now 2 is past Row0's count of 1. A test for equality alone would bring the finished row back
    // here.
    EXPECT_FALSE(rows->find("Row0")->activeSelf()) << "two spearmen placed: past its count";
    EXPECT_FALSE(rows->find("Row1")->activeSelf());
    // The selected row has just hidden itself, so the selection must be empty; otherwise the next
    // tap would place a unit from a finished row.
    EXPECT_EQ(place.placedUnitsFrame->getSelectedElement(), nullptr);
    view->leaveView();
    EXPECT_TRUE(place.placedUnits.empty());
    EXPECT_TRUE(place.placableTileMarkers.empty());
}

}  // namespace

namespace {

// The app's rules context, installed when the game starts.
class CampaignPreview : public CampaignSceneFixture {
protected:
    // The context goes in after the scene and out before it, so the rules never outlive the
    // objects they may look at.
    void SetUp() override {
        CampaignSceneFixture::SetUp();
        WorldRulesContext::install();
    }
    void TearDown() override {
        WorldRulesContext::uninstall();
        CampaignSceneFixture::TearDown();
    }
};

// The fight preview of the campaign over a hand-built level: the world's formulas with the level's
// diplomacy, my units the flank of a ranged attack.
TEST_F(CampaignPreview, ShowsTheWorldsTotals) {
    struct Case {
        const char* name;
        int type;  // my attacker's: 3 spearman, 4 archer
        // 0 stands for full health: the value is left out of the JSON and set from getMaxHp once
        // the unit exists.
        int hp;
        Int2D from;
        bool besideTarget;  // my other spearman on 4-2
        int dealt;
    };
    // The first case attacks from the neighbouring hex, the archers from two hexes away on the
    // same row. The last two differ only in my unit on 4-2, beside the target on 3-2, which raises
    // the damage from 10 to 11.
    const Case cases[] = {
        {"spearman at 20 of 40", 3, 20, {2, 2}, false, 14},
        {"archer alone", 4, 0, {1, 2}, false, 10},
        {"archer with my unit beside the target", 4, 0, {1, 2}, true, 11},
    };
    showLevel(plainLevel());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json attacker = unit(30, c.from.x, c.from.y, ME);
        attacker["t"] = c.type;
        if (c.hp)
            attacker["h"] = c.hp;
        else
            attacker.erase("h");
        json horseman = unit(31, 3, 2, ENEMY);
        horseman["t"] = 7;
        horseman.erase("h");
        json entities = json::array({attacker, horseman});
        if (c.besideTarget) entities.push_back(unit(32, 4, 2, ME));
        view->fightManager->addNewActivityRound(round(json::array({tick(entities)})));
        for (int i = 0; i < 200 && view->fightManager->isInAnimation(); ++i) eng->step(0.1f);
        auto* input = view->inputController;
        auto* me = view->fightManager->getById<PlayerEntity>(30);
        // The health is written after the replay, into the record that getById returns, because
        // the maximum is only known from the created unit. A case with its own health keeps it.
        if (auto* military = dynamic_cast<MilitaryPlayerEntity*>(me); military && !c.hp)
            military->h = military->getMaxHp();
        if (auto* enemy = view->fightManager->getById<MilitaryPlayerEntity>(31)) enemy->h = enemy->getMaxHp();
        input->selectEntities({me}, -1);
        UnitCommand order;
        order.uniqueid = 30;
        order.startpoint = c.from;
        // A melee attack is an ordinary move whose path ends on the enemy's hex, while a ranged
        // one names the target as its destination and has no path. The preview must recognise both
        // as a fight.
        if (c.type == 3) {
            order.commandType = UnitCommand::CommandType::MOVE;
            order.moveTo = std::vector<Int2D>{{3, 2}};
        } else {
            order.commandType = UnitCommand::CommandType::RANGEATTACK;
            order.destination = {3, 2};
        }
        view->fightMode->displayUnitCommand(&order);
        EXPECT_TRUE(view->fightMode->isFight);
        EXPECT_EQ(view->fightMode->playerTotalDamageFP->label()->text, std::to_string(c.dealt));
        // The selection was made from a pointer into this round, so it is cleared before the
        // manager is reset. The reset lets the next case use ids 30 to 32 again without anything
        // left over.
        input->resetAllSelections();
        view->fightManager->reset();
    }
}

}  // namespace
