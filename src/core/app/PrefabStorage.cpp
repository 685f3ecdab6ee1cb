/*
 * Fills the tables of asset names, unit visuals, sounds and graphics settings in code and answers
 * lookups in them. build sets them on a new component; the asset lookups are const and hand out
 * pointers into the tables, so a pointer lasts only while its vector is left unchanged. Position
 * carries meaning: units are indexed by type and then by level, and a special hit sound by its
 * place in the list of unit groups. Random picks share the generator of Utils::prng.
 */
#include "core/app/PrefabStorage.h"

#include <random>
#include <stdexcept>

#include "core/app/AssetIndex.h"
#include "core/geometry/Utils.h"
#include "core/net/MyTaskManager.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"

namespace {

template <class T>
const T* randomOf(const std::vector<T>& list) {
    // Must come before the range below: size() is unsigned, so size() - 1 on an empty list would
    // wrap to a huge upper bound. Both bounds are inclusive, so a list of two gives index 0 or 1.
    if (list.empty()) return nullptr;
    std::uniform_int_distribution<size_t> pick(0, list.size() - 1);
    return &list[pick(Utils::prng())];
}

}  // namespace

// Needs a current engine. The two values belong to its app as a whole, so applying another setting
// replaces them.
void PrefabStorage::GraphicSetting::apply() const {
    auto& app = engine::Engine::current()->app();
    app.shadowDistance = shadow_distance;
    app.lodBias = lod_bias;
}

// The setting "low" gives "§graphicslevel-low§", so renaming a setting also changes the language
// key it needs.
std::string PrefabStorage::GraphicSetting::getNameTranslationTag() const {
    return "§graphicslevel-" + name + "§";
}

using UnitPrefab = PrefabStorage::UnitSeriesPrefab::UnitPrefab;

// This getter and the four below differ only in the list they draw from; a kind without sounds
// gives null, which the caller must handle.
const PrefabStorage::Sound* UnitPrefab::getRandomRunSound() const {
    return randomOf(runSounds);
}
const PrefabStorage::Sound* UnitPrefab::getRandomMeleeSound() const {
    return randomOf(meleeSounds);
}
const PrefabStorage::Sound* UnitPrefab::getRandomBombardSound() const {
    return randomOf(bombardSounds);
}
const PrefabStorage::Sound* UnitPrefab::getRandomDeathSound() const {
    return randomOf(deathSound);
}
const PrefabStorage::Sound* UnitPrefab::getRandomRangedAttackPlannedSound() const {
    return randomOf(onRangedAttackPlanned);
}

// Looks for the hit type's group among the exception ids and takes the sound at the same index;
// without a match it draws an ordinary hit sound. With the lists set by build, a hit on a
// PIRATEBASE matches at index 1 and gives the hit_piratebase clip.
const PrefabStorage::Sound* UnitPrefab::getRandomBombardHitSound(PlayerEntityType hitType) const {
    // Calling an empty std::function throws std::bad_function_call, which the catch below does not
    // cover.
    if (!PrefabStorage::militaryClassOf) return randomOf(bombardHitSounds);
    try {
        const MilitaryClass group = PrefabStorage::militaryClassOf(hitType);
        // The first match returns at once, even if no sound stands at that index; the checked
        // lookup then decides the result, not the ordinary list.
        for (size_t i = 0; i < bombardHitSoundExceptionGroupIDs.size(); ++i)
            if (bombardHitSoundExceptionGroupIDs[i] == group)
                return AssetIndex::at(bombardHitSoundException, static_cast<int64_t>(i),
                                      "bombardHitSoundException");
    } catch (const std::out_of_range& e) {
        // A type the world's tables do not hold has no group: it takes an ordinary hit sound.
        MyTaskManager::reportException(e);
    }
    return randomOf(bombardHitSounds);
}

// Both indices are used as they are, so levels count from 0: with the tables of build, types 0 to
// 18 and levels 0 to 9 have an entry.
const UnitPrefab* PrefabStorage::getPlayerEntityPrefab(PlayerEntityType type, int32_t level) const {
    const UnitSeriesPrefab* series =
        AssetIndex::at(unitSeriesPrefabs, static_cast<int64_t>(type), "unitSeriesPrefabs");
    return series ? AssetIndex::at(series->levelPrefabs, level, "unitSeriesPrefabs.levelPrefabs") : nullptr;
}

void PrefabStorage::reportLookup(const std::exception& e) {
    MyTaskManager::reportException(e);
}

const PrefabStorage::ResourceAsset* PrefabStorage::getRandomLuxuryResourceAsset(HexTerrain terrain,
                                                                                HexHumidity humidity) const {
    // Water is decided before humidity, so the humidity of a water tile has no effect.
    if (terrain == HexTerrain::WATER) return randomOf(luxuryWater);
    switch (humidity) {
        case HexHumidity::DESERT:
            return randomOf(luxuryDesert);
        case HexHumidity::SAVANNAH:
            return randomOf(luxurySavannah);
        case HexHumidity::PLAIN:
            return randomOf(luxuryPlain);
        case HexHumidity::GRAS:
            return randomOf(luxuryGras);
        default:
            return randomOf(luxuryJungle);
    }
}

namespace {

// numbered("Mountain", 4) gives "Mountain/0" to "Mountain/3"; a count of zero or less gives an
// empty list.
std::vector<std::string> numbered(const std::string& prefix, int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back(prefix + "/" + std::to_string(i));
    return out;
}

PrefabStorage::Sound sfx(const std::string& clip, float length) {
    return {engine::AudioClip{clip, length}, 1.f, 0.f, false};
}

// Both names follow from prefix and index: the second entry of "resources/global" has the model
// "resources/global/1/model" and the icon "resources/global/1/icon".
std::vector<PrefabStorage::ResourceAsset> resources(const std::string& prefix, int count) {
    std::vector<PrefabStorage::ResourceAsset> out;
    for (int i = 0; i < count; ++i) {
        const std::string n = prefix + "/" + std::to_string(i);
        out.push_back({n + "/model", n + "/icon", {0.f, 0.5f}});
    }
    return out;
}

// Unit types 0 .. 18 (SETTLER to PIRATEBASELAND), each with this many levels.
constexpr int UNIT_TYPE_COUNT = 19;
constexpr int UNIT_LEVEL_COUNT = 10;

}  // namespace

// Adds the component to owner and fills it in place, returning a pointer to that same component.
// The island curve holds heights divided by 5: 0.6 for water at 3.0 and 1.002 for land at 5.01.
PrefabStorage* PrefabStorage::build(engine::GameObject& owner) {
    auto* p = owner.addComponent<PrefabStorage>();
    p->fpsCaps = {30, 60, 120};
    // Each row is name, level-of-detail bias and shadow distance, in the order of the struct's
    // fields. The setting "graphicslevel" picks a row by position, so reordering the rows changes
    // what a given value means.
    p->graphicSettings = {{"low", 0.5f, 40.f}, {"medium", 1.f, 80.f}, {"high", 2.f, 150.f}};

    // Water at 3.0 lies under the sea sheet at 4.25; land at 5.01 is the height of the hex centres.
    p->islandNoiseCurve = engine::AnimationCurve({{0.0f, 0.6f, 0.0f, 0.0f}, {1.0f, 1.002f, 0.0f, 0.0f}});
    p->hexSmoothingNoiseCurve = engine::AnimationCurve({{0.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 0.0f, 0.0f}});

    p->terrainMaterial = "materials/terrain";
    p->waterMaterial = "materials/water";
    p->noVisionFoWMaterial = "materials/fog_of_war";
    p->minimapMaterial = "materials/minimap";
    p->needHalfVisionInfoMaterials = {"materials/terrain", "materials/water", "materials/fog_of_war"};
    p->unitMats_AntikeInfantry = numbered("materials/units/antike_infantry", 4);
    p->unitMats_AntikeShips = numbered("materials/units/antike_ships", 4);
    p->unitMats_ModernShips = numbered("materials/units/modern_ships", 4);
    p->unitMats_ModernInfantry = numbered("materials/units/modern_infantry", 4);
    p->unitMats_WW1Infantry = numbered("materials/units/ww1_infantry", 4);
    p->unitMats_ModernTanks = numbered("materials/units/modern_tanks", 4);

    p->militPirate = "flags/milit_pirate";
    p->militEnemy = "flags/milit_enemy";
    p->militAlly = "flags/milit_ally";
    p->militMine = "flags/milit_mine";

    // The loops make the vector positions equal to type and level, as getPlayerEntityPrefab
    // indexes them; skipping an entry would shift every later one.
    for (int t = 0; t < UNIT_TYPE_COUNT; ++t) {
        UnitSeriesPrefab series;
        for (int l = 0; l < UNIT_LEVEL_COUNT; ++l) {
            const std::string n = "units/" + std::to_string(t) + "/" + std::to_string(l);
            UnitPrefab u;
            u.singleUnit = n + "/figure";
            u.model = n + "/model";
            u.icon = n + "/icon";
            u.runSounds = {sfx(n + "/run", 1.2f)};
            u.meleeSounds = {sfx(n + "/melee1", 0.8f), sfx(n + "/melee2", 0.9f)};
            u.bombardSounds = {sfx(n + "/bombard", 1.0f)};
            u.bombardHitSounds = {sfx(n + "/hit1", 0.6f), sfx(n + "/hit2", 0.7f)};
            u.deathSound = {sfx(n + "/death", 1.1f)};
            u.onRangedAttackPlanned = {sfx(n + "/ranged_planned", 0.5f)};
            u.bombardHitSoundExceptionGroupIDs = {MilitaryClass::BUILDINGUNIT, MilitaryClass::PIRATEBASE};
            u.bombardHitSoundException = {sfx(n + "/hit_building", 0.9f), sfx(n + "/hit_piratebase", 0.9f)};
            series.levelPrefabs.push_back(std::move(u));
        }
        p->unitSeriesPrefabs.push_back(std::move(series));
    }

    p->mountains = numbered("Mountain", 4);
    p->mountainsDesert = numbered("MountainDesert", 3);
    p->forests = numbered("Forest", 5);  // one per humidity
    p->specialEntities = numbered("SpecialEntity", 3);
    p->foodIcon = numbered("FoodIcon", 3);
    // Pairs a pointer to a string member with the template name to store in it, so a single loop
    // can fill the many fields.
    struct Named {
        std::string PrefabStorage::*field;
        const char* name;
    };
    const Named templates[] = {
        {&PrefabStorage::unitFlagSolo, "UnitFlagSolo"},
        {&PrefabStorage::ruineIcon, "RuineIcon"},
        {&PrefabStorage::tankDeathVFX, "TankDeathVFX"},
        {&PrefabStorage::pathPoint1Sprite, "PathPoint1Sprite"},
        {&PrefabStorage::pathLine1Sprite, "PathLine1Sprite"},
        {&PrefabStorage::pathPoint2Sprite, "PathPoint2Sprite"},
        {&PrefabStorage::pathLine2Sprite, "PathLine2Sprite"},
        {&PrefabStorage::pathPoint3Sprite, "PathPoint3Sprite"},
        {&PrefabStorage::pathLine3Sprite, "PathLine3Sprite"},
        {&PrefabStorage::pathPoint1Decal, "PathPoint1Decal"},
        {&PrefabStorage::pathLine1Decal, "PathLine1Decal"},
        {&PrefabStorage::pathPoint2Decal, "PathPoint2Decal"},
        {&PrefabStorage::pathLine2Decal, "PathLine2Decal"},
        {&PrefabStorage::pathPoint3Decal, "PathPoint3Decal"},
        {&PrefabStorage::pathLine3Decal, "PathLine3Decal"},
        {&PrefabStorage::attackRangeBorder, "AttackRangeBorder"},
        {&PrefabStorage::attackRangeBorderDecal, "AttackRangeBorderDecal"},
        {&PrefabStorage::cityBorderMine, "CityBorderMine"},
        {&PrefabStorage::cityBorderEnemy, "CityBorderEnemy"},
        {&PrefabStorage::cityBorderAlly, "CityBorderAlly"},
        {&PrefabStorage::cityBorderMineDecal, "CityBorderMineDecal"},
        {&PrefabStorage::cityBorderEnemyDecal, "CityBorderEnemyDecal"},
        {&PrefabStorage::cityBorderAllyDecal, "CityBorderAllyDecal"},
        {&PrefabStorage::scienceMapIcon, "ScienceMapIcon"},
        {&PrefabStorage::resourceIconFrame, "ResourceIconFrame"},
        {&PrefabStorage::luxuryResourceIconFrame, "LuxuryResourceIconFrame"},
        {&PrefabStorage::uIAboveUnit, "UIAboveUnit"},
        {&PrefabStorage::civilCollectingText, "CivilCollectingText"},
        {&PrefabStorage::healVFX, "HealVFX"},
        {&PrefabStorage::spawnVFX, "SpawnVFX"},
        {&PrefabStorage::CityspawnVFX, "CitySpawnVFX"},
        {&PrefabStorage::claimedTileMarkerDecal, "ClaimedTileMarkerDecal"},
        {&PrefabStorage::claimedTileMarkerSprite, "ClaimedTileMarkerSprite"},
        {&PrefabStorage::plannedBorderExtensionDecal, "PlannedBorderExtensionDecal"},
        {&PrefabStorage::plannedBorderExtensionSprite, "PlannedBorderExtensionSprite"},
        {&PrefabStorage::notPlannedBorderExtensionDecal, "NotPlannedBorderExtensionDecal"},
        {&PrefabStorage::notPlannedBorderExtensionSprite, "NotPlannedBorderExtensionSprite"},
        {&PrefabStorage::enemyTargetCircleDecalPrefab, "EnemyTargetCircleDecal"},
        {&PrefabStorage::rangedAttackArrow, "RangedAttackArrow"},
        {&PrefabStorage::pathSuggestionPartPrefab, "PathSuggestionPart"},
        {&PrefabStorage::entitySelectSuggestionMinePrefab, "EntitySelectSuggestionMine"},
        {&PrefabStorage::entitySelectSuggestionEnemyPrefab, "EntitySelectSuggestionEnemy"},
    };
    // p->*(n.field) is the member of this component that the row points to; a template field that
    // is set nowhere else and has no row stays an empty string.
    for (const Named& n : templates) p->*(n.field) = n.name;

    // The first two lists are indexed by their resource enum, so order and count matter there; the
    // luxury lists are drawn from at random.
    p->globalResources = resources("resources/global", 6);
    p->localResources = resources("resources/local", 3);
    p->luxuryDesert = resources("resources/luxury_desert", 2);
    p->luxurySavannah = resources("resources/luxury_savannah", 2);
    p->luxuryPlain = resources("resources/luxury_plain", 3);
    p->luxuryGras = resources("resources/luxury_gras", 3);
    p->luxuryJungle = resources("resources/luxury_jungle", 2);
    p->luxuryWater = resources("resources/luxury_water", 2);
    return p;
}
