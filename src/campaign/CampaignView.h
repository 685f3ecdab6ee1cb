#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/geometry/Int2D.h"
#include "core/geometry/MyHashMap.h"
#include "map/replay/ActivityRound.h"
#include "map/views/EntityContext.h"
#include "world/model/HexTile.h"
#include "world/model/UnitCommand.h"
#include "world/rules/ConfigManager.h"

class BeginFightWindow;
class CampaignFightManager;
class CampaignFightUI;
class CampaignFinishedUI;
class CampaignUnitPlaceUI;
class SmartButton;
class SmartText;
class WebanswerSmall;

namespace engine {
class Animator;
class ComputeBuffer;
class GameObject;
class Material;
}  // namespace engine

// The map view of one campaign level: starts the level on the campaign server, builds its 20 x 20
// hex map (terrain and water meshes, decorations, the shaders' knowledge buffers, camera bounds) and
// hands each round the server sends to the fight manager, which replays it. Owns the level's three
// modes (placement, fight, outcome), shown by activating their panels. One per campaign scene, on the
// view's object, inactive until a level starts. Main thread.
class CampaignView final : public EntityContext {
public:
    enum class CampaignFightStatus : int32_t { RUNNING = 0, WON = 1, LOST = 2 };

    // A level as the campaign server sends it. Tiles with fR >= 0 form the playable, visible map;
    // the others only shape the terrain and the humidity bits.
    struct CampaignLevelDetails {
        MyHashMap<Int2D, HexTile> tiles;
        // (hex, facing in degrees); none: the level has no placement phase.
        std::optional<std::vector<std::pair<Int2D, float>>> allowedSpawnPlaces;
        std::vector<std::vector<int64_t>> killTargets;  // the opening tour's groups of entity ids

        // {"tiles": {"x-y": tile, ...}, "allowedSpawnPlaces": [{"Item1": "x-y", "Item2": deg}] | null,
        //  "killTargets": [[id, ...], ...]}. Throws jsonread::ReadError.
        static CampaignLevelDetails fromJson(const nlohmann::json& j, const jsonread::Path& p);
    };

    // One round as the campaign server sends it, its activity already in the per-tick form.
    struct CampaignRound {
        struct OpenedFlagPack {
            int32_t chestTier = 0;
            std::vector<std::pair<int32_t, int32_t>> flags;  // (flag type, flag tier)
        };
        int32_t round = 0;
        std::shared_ptr<ActivityRound> activity;  // at least one tick
        std::optional<std::vector<UnitCommand>> unitCommands;
        CampaignFightStatus fightStatus = CampaignFightStatus::RUNNING;
        int32_t earnedStars = 0;
        int32_t ownUnitsDied = 0;
        std::optional<std::vector<ConfigManager::CampaignLevel::Loot>> earnedLoot;
        std::optional<std::vector<OpenedFlagPack>> openedFlagPacks;

        // {"round", "activity": round wedge (entities with type tags), "unitCommands": [...] | null,
        //  "fightStatus": 0..2, "earnedStars": 0..3, "ownUnitsDied", "earnedLoot": [loot] | null,
        //  "openedFlagPacks": [{"Item1": tier, "Item2": [{"Item1": type, "Item2": tier}]}] | null}.
        // Throws jsonread::ReadError, the binder's UnknownTypeError or ActivityRound::ConversionError;
        // a missing activity, one without ticks and an unknown status are read errors.
        static CampaignRound fromJson(const nlohmann::json& j, const jsonread::Path& p);
    };

    // The start answer {"Item1": details, "Item2": first round}, or a round answer; none (reported,
    // naming the route) for anything that does not read as the records.
    static std::optional<std::pair<CampaignLevelDetails, CampaignRound>> readStartAnswer(
        const WebanswerSmall& answer);
    static std::optional<CampaignRound> readRoundAnswer(const WebanswerSmall& answer);
    // An answer of the campaign server that is not as expected: the scene is left for the server
    // selection (the request layer has reported it).
    static void unexpectedAnswer();

    // Words of each knowledge buffer; the row stride of its bit numbering ("_mapsize").
    static constexpr size_t BUFFER_WORDS = 250;
    static constexpr int32_t BUFFER_FAKE_SIZE_PA = 40;
    static constexpr int32_t HUMIDITY_VALUES = 5;
    // The level's map: 2 x 2 chunks of 10 x 10 hexes.
    static constexpr int32_t LEVEL_SIDE = 20;
    // The camera's z bounds lie this far before the hexes they follow.
    static constexpr float CAMERA_Z_SHIFT = 100.f;

    // ---- the level
    // Starts the level currentLevelId (callers set it first).
    void enterView() override;
    void leaveView() override;
    void resetAll();
    // The leave button: a warning during the campaign tutorial, else the confirm pop-up.
    void leaveCampaignButtonPressed();
    void showMissionInfo();
    void unShowMissionInfo();
    // Hands a placement or fight round to the panel and the fight manager.
    void addCampaignRound(CampaignRound newRound);
    // Builds the map of levelDetails: meshes, bits and camera bounds, decorations, mission info.
    void initLevel();

    // ---- queries
    const ConfigManager::CampaignLevel* getCampaignLevel() const;
    int32_t getLevelId() const { return currentLevelId; }
    void setLevelId(int32_t id) { currentLevelId = id; }
    HexTile getTileOrDefault(Int2D hex) const;
    bool isInMap(Int2D hex) const;
    bool isInUnitPlaceMode() const;
    bool isInFightMode() const;
    // Increases with every start and leave: an answer for an older one is dropped.
    uint64_t levelGeneration() const { return generation; }

    // Bit n of a knowledge buffer, numbered from the most significant bit of each word.
    static void setBit(std::array<uint32_t, BUFFER_WORDS>& words, int32_t n);
    static bool bitSet(const std::array<uint32_t, BUFFER_WORDS>& words, int32_t n);

    // ---- EntityContext
    // Destroys the entity's scene object.
    void freeEntityContainer(Entity& entity) override;
    bool pauseAnimatorsOnIdle() override { return false; }

    void awake() override;
    void onDestroy() override;

    // ---- set when the scene is built
    engine::Animator* mapDownloadCover = nullptr;
    CampaignUnitPlaceUI* unitPlaceMode = nullptr;
    BeginFightWindow* beginFightWindowAnimation = nullptr;
    CampaignFightUI* fightMode = nullptr;
    CampaignFinishedUI* campaignFinishedUI = nullptr;
    std::array<engine::GameObject*, 4> terrains{};
    std::array<engine::GameObject*, 4> waters{};
    engine::GameObject* mapAssetParent = nullptr;
    engine::GameObject* cityBorderParent = nullptr;
    engine::GameObject* playerEntityParent = nullptr;
    engine::Material* mapAssetMaterial = nullptr;
    SmartButton* infoWindowButton = nullptr;
    engine::Animator* infoWindow = nullptr;
    SmartText* infoWindowTitle = nullptr;
    SmartText* infoWindowDescription = nullptr;
    engine::Material* terrainMaterial = nullptr;
    engine::Material* waterMaterial = nullptr;
    engine::Material* noVisionFOWMaterial = nullptr;

    // ---- state
    std::unique_ptr<CampaignFightManager> fightManager;  // made when the view wakes
    int32_t currentLevelId = -1;
    std::optional<CampaignLevelDetails> levelDetails;
    std::array<uint32_t, BUFFER_WORDS> humidityBits{};
    std::array<uint32_t, BUFFER_WORDS> visionBits{};
    std::shared_ptr<engine::ComputeBuffer> humidityBuffer, visionBuffer;

    CampaignView();
    ~CampaignView() override;

private:
    void onLevelStarted(const WebanswerSmall& answer, uint64_t startedGeneration);
    void placeDecorations(const HexTile& tile);
    void showMissionInfoTexts();

    uint64_t generation = 0;
};
