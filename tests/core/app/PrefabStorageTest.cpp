/*
 * Checks the lookups of the prefab and UI storages: which entry a key selects, and that keys from
 * outside the tables give null or a fallback instead of an invalid access. The luxury test fills
 * the lists by hand, while the others build the storage on an engine object and query the result.
 * Random picks are made testable either by one-entry lists or by repeated draws. The unit test
 * also loads the world config, which has to happen before units are looked up by type.
 */
#include "core/app/PrefabStorage.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "core/app/UiStorage.h"
#include "core/types/GlobalResource.h"
#include "engine/Engine.h"
#include "world/rules/ConfigManager.h"

namespace {

// The checks compare the model alone, so the other members stay empty.
PrefabStorage::ResourceAsset asset(const char* model) {
    return {model, "", {}};
}
PrefabStorage::Sound sound(const char* clip) {
    return {engine::AudioClip{clip, 1.f}};
}

}  // namespace

TEST(PrefabStorage, LuxuryVisualByTerrainAndHumidity) {
    engine::Engine eng;
    auto* p = eng.createObject("prefabs")->addComponent<PrefabStorage>();
    // With one entry per list the random pick has a single outcome, and the model name tells which
    // list was used.
    p->luxuryWater = {asset("water")};
    p->luxuryDesert = {asset("desert")};
    p->luxurySavannah = {asset("savannah")};
    p->luxuryPlain = {asset("plain")};
    p->luxuryGras = {asset("gras")};
    p->luxuryJungle = {asset("jungle")};
    struct Case {
        HexTerrain terrain;
        HexHumidity humidity;
        const char* want;
    };
    // Water wins over humidity, so WATER with DESERT still gives "water". Mountains go by humidity
    // just as land does, and a humidity outside the enum, here 9, falls back to the jungle list.
    const Case cases[] = {
        {HexTerrain::WATER, HexHumidity::DESERT, "water"},
        {HexTerrain::WATER, HexHumidity::JUNGLE, "water"},
        {HexTerrain::LAND, HexHumidity::DESERT, "desert"},
        {HexTerrain::MOUNTAIN, HexHumidity::SAVANNAH, "savannah"},
        {HexTerrain::LAND, HexHumidity::PLAIN, "plain"},
        {HexTerrain::LAND, HexHumidity::GRAS, "gras"},
        {HexTerrain::LAND, HexHumidity::JUNGLE, "jungle"},
        {HexTerrain::LAND, static_cast<HexHumidity>(9), "jungle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        const auto* got = p->getRandomLuxuryResourceAsset(c.terrain, c.humidity);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->model, c.want);
    }
    // An empty list gives null, so callers have to check the result.
    p->luxuryJungle.clear();
    EXPECT_EQ(p->getRandomLuxuryResourceAsset(HexTerrain::LAND, HexHumidity::JUNGLE), nullptr);
}

TEST(PrefabStorage, UnitLookupsAreCheckedAndHitSoundsHonourExceptionGroups) {
    std::ifstream in(std::string(TEST_DATA_DIR) + "/worldconfig/worldconfig.json");
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    // A config that fails to load ends the test here, with the loader's error, before any lookup
    // relies on it.
    ASSERT_TRUE(ConfigManager::initWorldConfig(nlohmann::json::parse(text.str()), 1, &error)) << error;

    engine::Engine eng;
    auto* p = PrefabStorage::build(*eng.createObject("prefabs"));
    struct Case {
        PlayerEntityType type;
        int32_t level;
        bool found;
    };
    // One valid pair, then one bad key at a time: no type, a type beyond the tables, a level too
    // high and a negative level.
    for (const Case& c :
         {Case{PlayerEntityType::ARCHER, 2, true}, Case{PlayerEntityType::NONE, 0, false},
          Case{static_cast<PlayerEntityType>(40), 0, false}, Case{PlayerEntityType::SETTLER, 99, false},
          Case{PlayerEntityType::SETTLER, -1, false}}) {
        // Packs type and level into one number for the failure trace: type 40 at level 0 reads
        // 40000.
        SCOPED_TRACE(static_cast<int>(c.type) * 1000 + c.level);
        EXPECT_EQ(p->getPlayerEntityPrefab(c.type, c.level) != nullptr, c.found);
    }

    PrefabStorage::UnitSeriesPrefab::UnitPrefab catapult;
    catapult.bombardHitSounds = {sound("hit1"), sound("hit2")};
    // Groups and exception sounds are paired by index: BUILDINGUNIT is second here, so a city gets
    // the second sound, "hit-city".
    catapult.bombardHitSoundExceptionGroupIDs = {MilitaryClass::SHIPMELEEUNIT, MilitaryClass::BUILDINGUNIT};
    catapult.bombardHitSoundException = {sound("hit-ship"), sound("hit-city")};
    // The pick is random, so one draw could hide a wrong sound; twenty draws make that unlikely.
    for (int i = 0; i < 20; ++i) {
        // The fixture's cities are building units; its archers ranged units, which have no special sound.
        EXPECT_EQ(catapult.getRandomBombardHitSound(PlayerEntityType::CITY)->clip_DE->name, "hit-city");
        const std::string archer = catapult.getRandomBombardHitSound(PlayerEntityType::ARCHER)->clip_DE->name;
        EXPECT_TRUE(archer == "hit1" || archer == "hit2") << archer;
    }
    // A type outside the tables is reported and takes an ordinary sound.
    EXPECT_NE(catapult.getRandomBombardHitSound(static_cast<PlayerEntityType>(40)), nullptr);
    // No death sounds were ever set, and archers have no exception sound to fall back on, so both
    // lookups end at an empty list and give null.
    catapult.bombardHitSounds.clear();
    EXPECT_EQ(catapult.getRandomDeathSound(), nullptr);
    EXPECT_EQ(catapult.getRandomBombardHitSound(PlayerEntityType::ARCHER), nullptr);
}

TEST(PrefabStorage, GraphicsLevelDisplayKeyAndApply) {
    engine::Engine eng;
    auto* p = PrefabStorage::build(*eng.createObject("prefabs"));
    // The last entry is the "high" level. Its translation tag is built from the name, and apply()
    // writes its values into the engine's app settings, where they are read back.
    const auto& high = p->graphicSettings.back();
    EXPECT_EQ(high.name, "high");
    EXPECT_EQ(high.getNameTranslationTag(), "§graphicslevel-high§");
    high.apply();
    EXPECT_FLOAT_EQ(eng.app().shadowDistance, high.shadow_distance);
    EXPECT_FLOAT_EQ(eng.app().lodBias, high.lod_bias);
}

TEST(UiStorage, LookupsByOutsideIdsAreChecked) {
    engine::Engine eng;
    auto* u = UiStorage::build(*eng.createObject("ui"));
    EXPECT_EQ(u->cannotAffordCostColor, engine::Color(1, 0, 0, 1));
    EXPECT_EQ(u->canAffordCostColor, engine::Color(0, 1, 0, 1));
    ASSERT_NE(u->getGlobalResourceSprite(GlobalResource::CROWN), nullptr);
    // From here the ids lie past the end or below zero, as ids from outside may; the item at 0, 0
    // shows that a valid one still resolves.
    EXPECT_EQ(u->getGlobalResourceSprite(static_cast<GlobalResource>(6)), nullptr);
    EXPECT_NE(u->getItemSprite(0, 0), nullptr);
    EXPECT_EQ(u->getItemSprite(0, 1000), nullptr);
    EXPECT_EQ(u->getItemSprite(-1, 0), nullptr);
    EXPECT_EQ(u->getCivVisuals(1'000'000), nullptr);
}
