#pragma once

#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/audio/SoundStorage.h"
#include "core/types/WorldEnums.h"
#include "engine/AnimationCurve.h"
#include "engine/Component.h"
#include "engine/math/Vector2.h"

namespace engine {
class GameObject;
}

// The registry of map and menu assets of the registry G: materials, sprites, scene object templates,
// per-level unit visuals and sounds, resource visuals and the two settings tables the app start
// applies. Materials and sprites are the names the engine takes; templates the names they are
// instantiated by. Lookups by an id from the world configuration are checked: a missing entry is
// reported and gives null.
class PrefabStorage final : public engine::Component {
public:
    using Sound = SoundStorage::Sound;

    struct UnitSeriesPrefab {
        // One unit type at one level.
        struct UnitPrefab {
            std::string singleUnit;  // template of one figure of the formation
            float singleUnitScaleFactor = 1.f;
            std::string model;  // template
            std::string icon;   // sprite
            std::vector<Sound> runSounds, meleeSounds, bombardSounds, bombardHitSounds, deathSound,
                onRangedAttackPlanned;
            std::vector<MilitaryClass> bombardHitSoundExceptionGroupIDs;
            std::vector<Sound> bombardHitSoundException;  // parallel to the group ids

            // A random sound of that kind; null when there is none.
            const Sound* getRandomRunSound() const;
            const Sound* getRandomMeleeSound() const;
            const Sound* getRandomBombardSound() const;
            const Sound* getRandomDeathSound() const;
            const Sound* getRandomRangedAttackPlannedSound() const;
            // The special sound of the hit entity's unit group when it has one (first match), else a
            // random hit sound.
            const Sound* getRandomBombardHitSound(PlayerEntityType hitType) const;
        };
        std::vector<UnitPrefab> levelPrefabs;  // by unit level
    };

    struct ResourceAsset {
        std::string model;  // template
        std::string icon;   // sprite
        engine::Vector2 spriteLocalOffset;
    };

    struct GraphicSetting {
        std::string name;  // part of its display key
        float lod_bias = 1.f;
        float shadow_distance = 150.f;

        // Sets the engine's shadow distance and level-of-detail bias.
        void apply() const;
        // "§graphicslevel-" + name + "§".
        std::string getNameTranslationTag() const;
    };

    // ---- materials
    std::string terrainMaterial, waterMaterial, noVisionFoWMaterial, minimapMaterial;
    std::vector<std::string> needHalfVisionInfoMaterials, unitMats_AntikeInfantry, unitMats_AntikeShips,
        unitMats_ModernShips, unitMats_ModernInfantry, unitMats_WW1Infantry, unitMats_ModernTanks;

    // ---- sprites: unit flags by diplomacy
    std::string militPirate, militEnemy, militAlly, militMine;

    // ---- unit templates, by PlayerEntityType
    std::vector<UnitSeriesPrefab> unitSeriesPrefabs;

    // ---- templates
    std::vector<std::string> mountains, mountainsDesert, forests, specialEntities, foodIcon;
    std::string unitFlagSolo, ruineIcon, tankDeathVFX, pathPoint1Sprite, pathLine1Sprite, pathPoint2Sprite,
        pathLine2Sprite, pathPoint3Sprite, pathLine3Sprite, pathPoint1Decal, pathLine1Decal, pathPoint2Decal,
        pathLine2Decal, pathPoint3Decal, pathLine3Decal, attackRangeBorder, attackRangeBorderDecal,
        cityBorderMine, cityBorderEnemy, cityBorderAlly, cityBorderMineDecal, cityBorderEnemyDecal,
        cityBorderAllyDecal, scienceMapIcon, resourceIconFrame, luxuryResourceIconFrame, uIAboveUnit,
        civilCollectingText, healVFX, spawnVFX, CityspawnVFX, claimedTileMarkerDecal, claimedTileMarkerSprite,
        plannedBorderExtensionDecal, plannedBorderExtensionSprite, notPlannedBorderExtensionDecal,
        notPlannedBorderExtensionSprite, enemyTargetCircleDecalPrefab, rangedAttackArrow,
        pathSuggestionPartPrefab, entitySelectSuggestionMinePrefab, entitySelectSuggestionEnemyPrefab;

    // ---- resource visuals
    std::vector<ResourceAsset> globalResources;  // by GlobalResource
    std::vector<ResourceAsset> localResources;   // by LocalResource
    std::vector<ResourceAsset> luxuryDesert, luxurySavannah, luxuryPlain, luxuryGras, luxuryJungle,
        luxuryWater;

    // ---- terrain shaping: land value 0 (water) .. 1 (land) to height / 5, and a blended hex's
    // closeness 0 .. 1 to its weight
    engine::AnimationCurve islandNoiseCurve, hexSmoothingNoiseCurve;

    // ---- settings tables
    std::vector<int> fpsCaps;                     // by the setting "fpscap"
    std::vector<GraphicSetting> graphicSettings;  // by the setting "graphicslevel"

    // ---- lookups
    // unitSeriesPrefabs[type].levelPrefabs[level]; null (reported) when either is missing.
    const UnitSeriesPrefab::UnitPrefab* getPlayerEntityPrefab(PlayerEntityType type, int32_t level) const;
    // The same for the type of the entity's series and the entity's level (an entity of the world's
    // model); null (reported) when the world's tables do not hold its series.
    template <class Entity>
    const UnitSeriesPrefab::UnitPrefab* getPlayerEntityPrefab(const Entity& entity) const {
        try {
            return getPlayerEntityPrefab(entity.getSeriesConfig().type, entity.l);
        } catch (const std::out_of_range& e) {
            reportLookup(e);
            return nullptr;
        }
    }

    // The unit group of a unit type by the world's rules; throws std::out_of_range for a type the
    // world's tables do not hold. Installed at start-up by the rules' layer; empty, every hit takes an
    // ordinary sound.
    static inline std::function<MilitaryClass(PlayerEntityType)> militaryClassOf;
    // A random visual of the luxury list for the tile: water for WATER, else by humidity (JUNGLE and
    // any unknown value take the jungle list); null when that list is empty.
    const ResourceAsset* getRandomLuxuryResourceAsset(HexTerrain terrain, HexHumidity humidity) const;

    // The tables the game ships with, set on a fresh component under the persistent object.
    static PrefabStorage* build(engine::GameObject& owner);

private:
    static void reportLookup(const std::exception& e);
};
