/*
 * Runs one campaign level on screen, from the start request to its fight rounds. enterView asks
 * the server for currentLevelId, onLevelStarted decodes the answer, initLevel turns its tiles into
 * meshes, bit buffers, decorations and camera bounds, and the rounds go to the
 * CampaignFightManager, later ones through addCampaignRound. A generation number, raised on
 * entering and on leaving, lets late answers be recognised and dropped. awake must come first,
 * since it makes the fight manager and the buffers, and resetAll must empty the view between two
 * levels.
 */
#include "campaign/CampaignView.h"

#include <limits>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "account/G.h"
#include "account/GlobalMeManager.h"
#include "campaign/BeginFightWindow.h"
#include "campaign/CS.h"
#include "campaign/CampaignFightManager.h"
#include "campaign/CampaignFightUI.h"
#include "campaign/CampaignFinishedUI.h"
#include "campaign/CampaignMenu.h"
#include "campaign/CampaignTutorialManager.h"
#include "campaign/CampaignUnitPlaceUI.h"
#include "core/app/ConfirmPopUp.h"
#include "core/app/PrefabStorage.h"
#include "core/audio/MainSoundSystem.h"
#include "core/audio/SoundStorage.h"
#include "core/geometry/Config.h"
#include "core/geometry/Utils.h"
#include "core/lang/LanguageStorage.h"
#include "core/net/JsonRecordReader.h"
#include "core/net/MyTaskManager.h"
#include "core/net/WebanswerSmall.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "engine/Animator.h"
#include "engine/ComputeBuffer.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Material.h"
#include "engine/MeshFilter.h"
#include "engine/MeshRenderer.h"
#include "map/objects/AssetPool.h"
#include "map/objects/EntityContainer.h"
#include "map/replay/ChunkEntityManager.h"
#include "map/streaming/MeshGenerator.h"
#include "map/views/CameraController.h"
#include "map/views/UnitInputController.h"
#include "world/model/Entity.h"
#include "world/model/PlayerEntitySerializationNameBinder.h"
#include "world/model/TileStore.h"

using engine::GameObject;

namespace {

// Wraps a plain message in an exception, the form in which reportException takes it.
void report(const std::string& what) { MyTaskManager::reportException(std::runtime_error(what)); }

// Takes a pointer to member, so that callers can name a sound without touching G::S; the storage
// is read after the null checks, and without a sound system nothing plays.
void playSound(const SoundStorage::Sound SoundStorage::*sound) {
    if (G::S && G::S->mainSoundSystem && G::S->soundStorage)
        G::S->mainSoundSystem->playGlobalSound(G::S->soundStorage->*sound);
}

void setActive(engine::Component* c, bool active) {
    // Accepts null, so that callers need not test for panels the scene did not set.
    if (c) c->gameObject().setActive(active);
}

// {"flagChest": {"Item1": count, "Item2": tier} | null, "gems": int}
ConfigManager::CampaignLevel::Loot readLoot(const nlohmann::json& j, const jsonread::Path& p) {
    const nlohmann::json& obj = jsonread::requireObject(j, p);
    ConfigManager::CampaignLevel::Loot loot;
    jsonread::field(obj, "flagChest", loot.flagChest, p);
    jsonread::field(obj, "gems", loot.gems, p);
    return loot;
}

// The dereference at the end relies on jsonread::fail not returning; the answer readers below
// catch what it throws.
Int2D readHex(const nlohmann::json& j, const jsonread::Path& p) {
    std::string text;
    jsonread::read(j, text, p);
    const auto hex = Int2D::tryParse(text);
    if (!hex) jsonread::fail(p, "not a hex \"x-y\"");
    return *hex;
}

}  // namespace

// ---- records

CampaignView::CampaignLevelDetails CampaignView::CampaignLevelDetails::fromJson(const nlohmann::json& j,
                                                                                const jsonread::Path& p) {
    const nlohmann::json& obj = jsonread::requireObject(j, p);
    CampaignLevelDetails out;
    // A path points to its parent, so tilesAt must live as long as the paths made from it in the
    // loop.
    const jsonread::Path tilesAt{&p, "tiles", 0};
    const nlohmann::json& tiles = jsonread::requireObject(jsonread::member(obj, "tiles", p), tilesAt);
    for (const auto& [key, value] : tiles.items()) {
        const jsonread::Path at{&tilesAt, key.c_str(), 0};
        const auto hex = Int2D::tryParse(key);
        if (!hex) jsonread::fail(at, "the key is not a hex \"x-y\"");
        HexTile tile = value.get<HexTile>();
        // The key decides the position, so that the tile and its place in the map agree whatever
        // the value carried.
        tile.p = *hex;
        out.tiles.insert_or_assign(*hex, tile);
    }
    // Missing and null both leave the places unset, meaning a level without placement; an empty
    // array gives a list that is set but empty.
    if (const auto it = obj.find("allowedSpawnPlaces"); it != obj.end() && !it->is_null()) {
        const jsonread::Path at{&p, "allowedSpawnPlaces", 0};
        std::vector<std::pair<Int2D, float>> places;
        size_t i = 0;
        for (const auto& e : jsonread::requireArray(*it, at)) {
            const jsonread::Path entry{&at, nullptr, i++};
            const nlohmann::json& pair = jsonread::requireObject(e, entry);
            float facing = 0.f;
            jsonread::required(pair, "Item2", facing, entry);
            places.emplace_back(readHex(jsonread::member(pair, "Item1", entry), {&entry, "Item1", 0}), facing);
        }
        out.allowedSpawnPlaces = std::move(places);
    }
    jsonread::field(obj, "killTargets", out.killTargets, p);
    return out;
}

CampaignView::CampaignRound CampaignView::CampaignRound::fromJson(const nlohmann::json& j,
                                                                  const jsonread::Path& p) {
    const nlohmann::json& obj = jsonread::requireObject(j, p);
    CampaignRound out;
    jsonread::field(obj, "round", out.round, p);
    const jsonread::Path activityAt{&p, "activity", 0};
    const nlohmann::json& activity = jsonread::member(obj, "activity", p);
    // A member that is present but null gets past the lookup, so it is refused here with its own
    // message.
    if (activity.is_null()) jsonread::fail(activityAt, "no activity");
    ActivityRound::ActivityRoundWedge wedge = ActivityRound::ActivityRoundWedge::fromJson(activity, activityAt);
    const auto ticks = wedge.tickCount();
    // Refused before the conversion, so that an accepted round has at least one tick to replay; a
    // tick count that cannot be had is treated like 0.
    if (!ticks || *ticks == 0) jsonread::fail(activityAt, "a round without ticks");
    out.activity = std::make_shared<ActivityRound>(wedge.toActivityRound(std::nullopt));
    // Missing or null leaves the commands unset, which differs from an empty list. The loot and
    // the flag packs below follow the same rule.
    if (const auto it = obj.find("unitCommands"); it != obj.end() && !it->is_null()) {
        const jsonread::Path at{&p, "unitCommands", 0};
        std::vector<UnitCommand> commands;
        size_t i = 0;
        for (const auto& c : jsonread::requireArray(*it, at)) commands.push_back(UnitCommand::fromJson(c, {&at, nullptr, i++}));
        out.unitCommands = std::move(commands);
    }
    int32_t status = 0;
    jsonread::field(obj, "fightStatus", status, p);
    // Tested as a number, because the cast below would take 3 or -1 without complaint.
    if (status < 0 || status > 2) jsonread::fail({&p, "fightStatus", 0}, "not a fight status");
    out.fightStatus = static_cast<CampaignFightStatus>(status);
    jsonread::field(obj, "earnedStars", out.earnedStars, p);
    jsonread::field(obj, "ownUnitsDied", out.ownUnitsDied, p);
    if (const auto it = obj.find("earnedLoot"); it != obj.end() && !it->is_null()) {
        const jsonread::Path at{&p, "earnedLoot", 0};
        std::vector<ConfigManager::CampaignLevel::Loot> loot;
        size_t i = 0;
        for (const auto& l : jsonread::requireArray(*it, at)) loot.push_back(readLoot(l, {&at, nullptr, i++}));
        out.earnedLoot = std::move(loot);
    }
    if (const auto it = obj.find("openedFlagPacks"); it != obj.end() && !it->is_null()) {
        std::vector<std::tuple<int32_t, std::vector<std::pair<int32_t, int32_t>>>> packs;
        // Read as plain tuples first, then moved into the named records, so the flag lists are not
        // copied.
        jsonread::read(*it, packs, {&p, "openedFlagPacks", 0});
        std::vector<OpenedFlagPack> opened;
        for (auto& [tier, flags] : packs) opened.push_back({tier, std::move(flags)});
        out.openedFlagPacks = std::move(opened);
    }
    return out;
}

std::optional<std::pair<CampaignView::CampaignLevelDetails, CampaignView::CampaignRound>>
CampaignView::readStartAnswer(const WebanswerSmall& answer) {
    // Parsing and decoding share one try: bad JSON, a missing member or a wrong value ends in one
    // report with the route and an empty result, on which onLevelStarted leaves the scene. Level
    // and round come back together or not at all.
    try {
        const nlohmann::json j = answer.parse();
        const jsonread::Path root{};
        const nlohmann::json& obj = jsonread::requireObject(j, root);
        CampaignLevelDetails details =
            CampaignLevelDetails::fromJson(jsonread::member(obj, "Item1", root), {&root, "Item1", 0});
        CampaignRound round = CampaignRound::fromJson(jsonread::member(obj, "Item2", root), {&root, "Item2", 0});
        return std::make_pair(std::move(details), std::move(round));
    } catch (const std::exception& e) {
        report(answer.route + ": the answer is not a level and its first round: " + e.what());
        return std::nullopt;
    }
}

std::optional<CampaignView::CampaignRound> CampaignView::readRoundAnswer(const WebanswerSmall& answer) {
    try {
        // Here the round is the root of the answer, not its Item2 as at the start of a level.
        // CampaignUnitPlaceUI reads the answer to a placement with this.
        return CampaignRound::fromJson(answer.parse(), jsonread::Path{});
    } catch (const std::exception& e) {
        report(answer.route + ": the answer is not a campaign round: " + e.what());
        return std::nullopt;
    }
}

// ---- bits

void CampaignView::setBit(std::array<uint32_t, BUFFER_WORDS>& words, int32_t n) {
    // Bits run from the highest down within a word: n = 0 sets bit 31 of word 0, and n = 33 sets
    // bit 30 of word 1. There is no range test, so n must lie from 0 to 32 * BUFFER_WORDS - 1;
    // initLevel checks the hex and humidity beforehand.
    words[static_cast<size_t>(n) / 32] |= 1u << (31 - n % 32);
}

bool CampaignView::bitSet(const std::array<uint32_t, BUFFER_WORDS>& words, int32_t n) {
    // Must keep to the bit order of setBit: n = 33 reads bit 30 of word 1.
    return (words[static_cast<size_t>(n) / 32] & (1u << (31 - n % 32))) != 0;
}

// ---- lifecycle

CampaignView::CampaignView() = default;
// Defined here, where CampaignFightManager is a complete type, as destroying the owned manager
// requires.
CampaignView::~CampaignView() = default;

void CampaignView::awake() {
    EntityContext::awake();
    fightManager = std::make_unique<CampaignFightManager>(*this);
    if (G::S && G::S->prefabStorage) ChunkEntityManager::registerBorderTemplates(engine(), *G::S->prefabStorage);
    // Made before the materials take them. initLevel refills these same two buffers for a new
    // level, so the bindings below need no renewal.
    humidityBuffer = std::make_shared<engine::ComputeBuffer>(BUFFER_WORDS);
    visionBuffer = std::make_shared<engine::ComputeBuffer>(BUFFER_WORDS);
    for (engine::Material* m : {terrainMaterial, waterMaterial, noVisionFOWMaterial}) {
        if (!m) continue;
        m->setFloat("_hexsize", Config::hexSize);
        // initLevel numbers its cells with this same size; if the two differed, the materials
        // would be told a different row length from the one the bits are laid out in.
        m->setInt("_mapsize", BUFFER_FAKE_SIZE_PA);
    }
    if (terrainMaterial) {
        terrainMaterial->setBuffer("_halfvision", visionBuffer);
        terrainMaterial->setBuffer("_humidity", humidityBuffer);
    }
    if (waterMaterial) waterMaterial->setBuffer("_halfvision", visionBuffer);
    // The same buffer as _halfvision above, so one upload in initLevel serves the three materials.
    if (noVisionFOWMaterial) noVisionFOWMaterial->setBuffer("_novision", visionBuffer);
}

void CampaignView::onDestroy() {
    // The null checks cover a view destroyed without awake having run.
    if (fightManager) fightManager->reset();
    if (humidityBuffer) humidityBuffer->release();
    if (visionBuffer) visionBuffer->release();
}

void CampaignView::unexpectedAnswer() {
    // The request layer has reported the answer already.
    if (G::S) G::S->engine().loadScene("ServerSelectScene");
}

void CampaignView::enterView() {
    EntityContext::enterView();
    if (G::S && G::S->mainSoundSystem) G::S->mainSoundSystem->stopAmbience();
    // Leaves currentLevelId alone, so the level chosen before this call is the one requested
    // below.
    resetAll();
    playSound(&SoundStorage::campaignBeginSoundHorn);
    playSound(&SoundStorage::campaignBeginSoundDrums);
    // Hides the map until onLevelStarted has built it and triggers Close.
    if (mapDownloadCover) mapDownloadCover->gameObject().setActive(true);
    setActive(unitPlaceMode, false);
    setActive(fightMode, false);
    if (cameraController) cameraController->setDirectInputEnabled(false);
    // Identifies this start, not just the level: if a level is started as 4 and again as 5, the
    // answer to 4 is dropped although the level number is the same.
    const uint64_t started = ++generation;
    requestWithCallbackOnMe(
        false, "v1/startCampaignLevel",
        [this, started](const WebanswerSmall& answer) { onLevelStarted(answer, started); },
        nlohmann::json{{"Item1", currentLevelId}}.dump());
}

void CampaignView::onLevelStarted(const WebanswerSmall& answer, uint64_t startedGeneration) {
    // The level was left or started again since: this answer belongs to no level on screen.
    if (startedGeneration != generation) return;
    // Comes after the generation test, so that a failed answer to an abandoned start does not take
    // the player out of the scene.
    if (!answer.asExpected()) return unexpectedAnswer();
    auto read = readStartAnswer(answer);
    if (!read) return unexpectedAnswer();
    // Stored before initLevel, which reads it and would otherwise return without building
    // anything.
    levelDetails = std::move(read->first);
    initLevel();
    if (mapDownloadCover) mapDownloadCover->setTrigger("Close");
    // Handed over once the map stands. It bypasses addCampaignRound, so neither the round display
    // nor the refetch after a win happens for the first round.
    fightManager->addNewActivityRound(read->second);
}

void CampaignView::resetAll() {
    if (infoWindow) infoWindow->gameObject().setActive(false);
    if (inputController) inputController->resetAllSelections();
    // The fight manager and the placement panel let go of their objects before the parents'
    // children are destroyed below.
    if (fightManager) fightManager->reset();
    if (unitPlaceMode) unitPlaceMode->reset();
    for (GameObject* parent : {playerEntityParent, cityBorderParent, mapAssetParent})
        if (parent) Utils::clearChildren(parent, 0);
    // setBit can only add bits, so initLevel depends on these zeros. The GPU buffers and the chunk
    // meshes keep the former level until initLevel overwrites them.
    humidityBits.fill(0);
    visionBits.fill(0);
    // Unset details are the sign of no loaded level: addCampaignRound then ignores a round, and
    // isInMap gives false.
    levelDetails.reset();
}

void CampaignView::leaveView() {
    EntityContext::leaveView();
    resetAll();
    // Makes the answer to a start or a placement still under way fail its generation test.
    ++generation;
    // With -1 getCampaignLevel returns null, on which placeUnit and confirmUnitPlacement return at
    // once.
    currentLevelId = -1;
    setActive(unitPlaceMode, false);
    setActive(fightMode, false);
}

void CampaignView::leaveCampaignButtonPressed() {
    CampaignTutorialManager* tutorial = CS::S ? CS::S->tutorialManager : nullptr;
    if (tutorial && tutorial->inAnyTutorial()) {
        tutorial->showTutorialBlockedFeatureWarning();
        return;
    }
    if (!G::S || !G::S->confirmPopUp) return;
    // The level goes on until the callback runs; it then empties the view first and brings up the
    // menu after.
    G::S->confirmPopUp->openPopUp("leave-campaign", "dyrw-leave-campaign", [this] {
        playSound(&SoundStorage::campaignSoundLoss);
        leaveView();
        if (CS::S && CS::S->fullScreenMenuParent) CS::S->fullScreenMenuParent->setActive(true);
        if (CS::S && CS::S->campaignMenu) CS::S->campaignMenu->gameObject().setActive(true);
    });
}

void CampaignView::showMissionInfo() {
    if (!infoWindow) return;
    infoWindow->gameObject().setActive(true);
    infoWindow->setTrigger("show");
}

void CampaignView::unShowMissionInfo() {
    if (!infoWindow) return;
    infoWindow->setTrigger("unshow");
    // The object stays active for 0.2 seconds after the trigger, since switching it off at once
    // would cut the animation short.
    after(0.2f, [window = infoWindow] { window->gameObject().setActive(false); });
}

void CampaignView::addCampaignRound(CampaignRound newRound) {
    if (!levelDetails) return;  // the level this round belongs to was left
    if (fightMode) {
        const ConfigManager::CampaignLevel* level = getCampaignLevel();
        // A level without a config passes 0 as its turn limit for the star.
        fightMode->setNewRoundInfo(newRound.round, level ? level->maxTurnsForStar : 0);
    }
    // Read before the round is handed on, so that the refetch does not depend on what the fight
    // manager does with its argument.
    const bool won = newRound.fightStatus == CampaignFightStatus::WON;
    fightManager->addNewActivityRound(newRound);
    // A win can bring loot, so the account data held here is out of date and is fetched again.
    if (won && G::S && G::S->globalMeManager) G::S->globalMeManager->refetchGlobalMe();
}

// ---- the map

void CampaignView::initLevel() {
    if (!levelDetails) return;
    const CampaignLevelDetails& details = *levelDetails;

    // Terrain and water, one mesh of each per chunk.
    TileStore::TileMap store(details.tiles.size());
    // Tiles outside the store's range are skipped without a report here; the buffer test further
    // down counts against its own limits.
    for (const auto& [hex, tile] : details.tiles)
        if (hex.x >= 0 && hex.y >= 0 && hex.x <= TileStore::TileMap::MAX_POSITION && hex.y <= TileStore::TileMap::MAX_POSITION)
            store.insert_or_assign(hex, tile);
    const PrefabStorage* prefabs = G::S ? G::S->prefabStorage : nullptr;
    for (int32_t cy = 0; cy < 2; ++cy) {
        for (int32_t cx = 0; cx < 2; ++cx) {
            // Cut to a whole number once and used for both the generation and the placing, so that
            // the two agree.
            const auto z = static_cast<int32_t>(Config::chunksize_y * static_cast<float>(cy));
            const MeshGenerator::ChunkTiles tiles({cx, cy}, store);
            MeshGenerator::Meshes meshes =
                MeshGenerator::generateMeshes({cx, cy}, z, tiles, prefabs ? prefabs->islandNoiseCurve : engine::AnimationCurve{},
                                              prefabs ? prefabs->hexSmoothingNoiseCurve : engine::AnimationCurve{});
            // Row by row: chunk (1, 0) takes slot 1, (0, 1) slot 2 and (1, 1) slot 3, so terrains
            // and waters must be set in that order.
            const auto slot = static_cast<size_t>(cx + 2 * cy);
            // A chunk without a mesh clears its filter, so that the former level's ground or water
            // does not stay on show.
            const auto place = [](GameObject* holder, const std::unique_ptr<MeshData>& mesh, engine::Vector3 at) {
                if (!holder) return;
                holder->transform().localPosition = at;
                if (auto* filter = holder->getComponent<engine::MeshFilter>())
                    filter->mesh = mesh ? mesh->CreateMesh() : nullptr;
            };
            const float x = static_cast<float>(cx * Config::chunksize_x);
            place(terrains[slot], meshes.terrain, {x, 0.f, static_cast<float>(z)});
            place(waters[slot], meshes.water, {x, 4.25f, static_cast<float>(z)});
        }
    }

    // The knowledge bits, the bounds of the visible hexes and their decorations.
    Int2D min{std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max()};
    // The bounds start inverted: the first visible hex replaces both, and min.x > max.x still
    // holds afterwards if there was none.
    Int2D max{std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min()};
    size_t outside = 0;
    for (const auto& [hex, tile] : details.tiles) {
        const auto humidity = static_cast<int32_t>(tile.h);
        // Keeps the bit numbers in range and unique. An x equal to BUFFER_FAKE_SIZE_PA, for
        // instance, would give the cell number of x = 0 in row y + 1, and a humidity past its
        // range would set a bit of another cell.
        if (hex.x < 0 || hex.y < 0 || hex.x >= BUFFER_FAKE_SIZE_PA || hex.y >= BUFFER_FAKE_SIZE_PA ||
            !HexTile::isHumidity(humidity)) {
            ++outside;
            continue;
        }
        const int32_t cell = hex.x + BUFFER_FAKE_SIZE_PA * hex.y;
        // A cell owns HUMIDITY_VALUES bits in a row and sets the one of its value: cell 2 with
        // humidity 1 sets bit 2 * HUMIDITY_VALUES + 1.
        setBit(humidityBits, cell * HUMIDITY_VALUES + humidity);
        // A tile with a negative fR keeps its humidity bit but gets no vision bit and no
        // decorations and does not widen the bounds. isInMap draws the line by the same test.
        if (tile.fR < 0) continue;
        setBit(visionBits, cell);
        min = {std::min(min.x, hex.x), std::min(min.y, hex.y)};
        max = {std::max(max.x, hex.x), std::max(max.y, hex.y)};
        placeDecorations(tile);
    }
    // One report with the count, so that a bad level does not send one for each tile.
    if (outside > 0)
        report("campaign level " + std::to_string(currentLevelId) + ": " + std::to_string(outside) +
               " tiles outside the map's buffers left out");
    if (min.x > max.x) {
        // No visible hex: the level's whole map.
        min = {0, 0};
        max = {LEVEL_SIDE - 1, LEVEL_SIDE - 1};
    }
    // The limits form a rectangle around the visible hexes, so it may take in hidden ones. Both z
    // limits move by CAMERA_Z_SHIFT, which shifts the range without changing its length.
    if (cameraController) {
        const engine::Vector3 low = Utils::coordToVec(min, 0.f), high = Utils::coordToVec(max, 0.f);
        cameraController->minX = low.x;
        cameraController->maxX = high.x;
        cameraController->minZ = low.z - CAMERA_Z_SHIFT;
        cameraController->maxZ = high.z - CAMERA_Z_SHIFT;
    }
    // Uploaded after the loop, when the bits are complete; until then the materials still see the
    // former data.
    humidityBuffer->setData(humidityBits);
    visionBuffer->setData(visionBits);
    showMissionInfoTexts();
}

void CampaignView::placeDecorations(const HexTile& tile) {
    AssetPool* pool = CS::S ? CS::S->assetPool : nullptr;
    if (!pool) return;
    // The campaign's pool makes decorations under mapAssetParent and never parks them: the reset
    // destroys them with their parent's children.
    const auto assets = pool->getMapAssets(tile);
    if (!assets) return;
    for (const auto& [type, object] : *assets) {
        if (!object) continue;
        // Objects that came with another parent are moved, because resetAll clears mapAssetParent
        // and would miss them elsewhere.
        if (mapAssetParent && object->parent() != mapAssetParent) object->setParent(mapAssetParent, true);
        if (!mapAssetMaterial) continue;
        // The object's own renderer is set here and those below it in the loop, so the material
        // reaches decorations of one part or several.
        if (auto* own = object->getComponent<engine::MeshRenderer>()) own->sharedMaterial = mapAssetMaterial;
        for (auto* renderer : object->getComponentsInChildren<engine::MeshRenderer>(true))
            renderer->sharedMaterial = mapAssetMaterial;
    }
}

void CampaignView::showMissionInfoTexts() {
    const LanguageStorage* lang = G::S ? G::S->languageStorage : nullptr;
    // For level 3 the key is campaignmissioninfotitle3. The title decides for the whole window:
    // without it the button is hidden and the texts stay as they were.
    const auto title =
        lang ? lang->getTextNullable("campaignmissioninfotitle" + std::to_string(currentLevelId)) : std::nullopt;
    if (infoWindowButton) infoWindowButton->gameObject().setActive(title.has_value());
    if (!title) return;
    if (infoWindowTitle) infoWindowTitle->setTaggedText("§campaignmissioninfotitle" + std::to_string(currentLevelId) + "§");
    if (infoWindowDescription)
        infoWindowDescription->setTaggedText("§campaignmissioninfodesc" + std::to_string(currentLevelId) + "§");
}

// ---- queries

const ConfigManager::CampaignLevel* CampaignView::getCampaignLevel() const {
    const auto& levels = ConfigManager::tables().campaignLevels;
    if (!levels || currentLevelId < 0 || static_cast<size_t>(currentLevelId) >= levels->size()) return nullptr;
    // Leads into the shared config tables, so it holds only as long as those tables are not
    // replaced.
    return &(*levels)[static_cast<size_t>(currentLevelId)];
}

HexTile CampaignView::getTileOrDefault(Int2D hex) const {
    // A hex the level does not list gets a default tile, so callers need no null test; use isInMap
    // to tell whether the hex is visible.
    if (levelDetails)
        if (const HexTile* tile = levelDetails->tiles.tryGet(hex)) return *tile;
    return HexTile::getDefault(hex);
}

bool CampaignView::isInMap(Int2D hex) const {
    // Being listed is not enough: a tile with a negative fR counts as outside.
    const HexTile* tile = levelDetails ? levelDetails->tiles.tryGet(hex) : nullptr;
    return tile && tile->fR >= 0;
}

bool CampaignView::isInUnitPlaceMode() const {
    // The panel's active flag is itself the mode, so there is no second variable to keep in step;
    // a panel that was not set counts as closed.
    return unitPlaceMode && unitPlaceMode->gameObject().activeSelf();
}

bool CampaignView::isInFightMode() const { return fightMode && fightMode->gameObject().activeSelf(); }

// Cuts the links on both sides before destroying the model, so that neither side keeps a pointer
// to the other. The entity itself lives on, and one without a container is left with a null link.
void CampaignView::freeEntityContainer(Entity& entity) {
    EntityContainer* container = EntityContainer::of(entity.container);
    entity.container = nullptr;
    if (!container) return;
    container->entity = nullptr;
    engine().destroy(&container->gameObject());
}
