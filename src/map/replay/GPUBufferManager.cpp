/*
 * Packs what is known about the map into bit arrays with a fixed group of bits per hex and uploads
 * them to the compute buffers that the terrain, minimap, fog and water materials read. awake sizes
 * the arrays, creates the buffers and binds them, so it has to come first. Diplomacy and entities
 * follow a cycle of reset, add and flush. Vision is kept as one map per round index and tick, of
 * which the one at the replay position is uploaded. Full vision may be written by several writers,
 * so it is guarded by a lock and a writer count; the other arrays have no lock.
 */
#include "map/replay/GPUBufferManager.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "account/G.h"
#include "core/app/PrefabStorage.h"
#include "core/geometry/Config.h"
#include "core/geometry/Utils.h"
#include "core/net/MyTaskManager.h"
#include "engine/ComputeBuffer.h"
#include "engine/Engine.h"
#include "map/views/MapView.h"
#include "world/model/HexTile.h"
#include "world/model/LoadedWorld.h"
#include "world/rules/ConfigManager.h"

namespace {

// These are group widths, and a value sets the bit of its own index instead of being stored as a
// number. Humidity 2 on hex 10 sets bit 10 * 5 + 2 = 52. A value must stay below its width, or it
// would land in the next hex's group.
constexpr int32_t HUMIDITY_BITS = 5;
constexpr int32_t TERRAIN_BITS = 3;
constexpr int32_t DIPLOMACY_BITS = 4;
constexpr int32_t ENTITY_BITS = 7;

// Positions within the seven-bit entity group. Bits 0 to 2 hold the status, so the kinds start at
// 3.
constexpr int64_t ENTITY_CITY = 3;
constexpr int64_t ENTITY_MILITARY = 4;
constexpr int64_t ENTITY_CIVIL = 5;
constexpr int64_t ENTITY_PIRATE_BASE = 6;

// Reports without throwing, so callers have to leave or go on by themselves.
void report(const std::string& message) {
    MyTaskManager::reportException(std::runtime_error("GPUBufferManager: " + message));
}

std::shared_ptr<engine::ComputeBuffer> makeBuffer(size_t words, const GPUBufferManager::Words* fill) {
    auto buffer = std::make_shared<engine::ComputeBuffer>(words);
    // Without initial words nothing is uploaded here; the content comes with a later flush or
    // vision upload.
    if (fill) buffer->setData(*fill);
    return buffer;
}

}  // namespace

size_t GPUBufferManager::wordsFor(int32_t side, int32_t bitsPerHex) {
    if (side <= 0 || bitsPerHex <= 0) return 0;
    // Computed in 64 bits, since the square of the side times the width could exceed 32. The sum
    // is rounded up to whole words: side 10 with 5 bits gives 500 bits and so 16 words.
    const uint64_t bits =
        static_cast<uint64_t>(side) * static_cast<uint64_t>(side) * static_cast<uint64_t>(bitsPerHex);
    return static_cast<size_t>((bits + 31) / 32);
}

bool GPUBufferManager::setBit(Words& map, int64_t bitIndex) {
    // Division and remainder truncate toward zero, so bit -1 is the lowest bit of word 0.
    const int64_t word = bitIndex / 32;
    if (word < 0 || word >= static_cast<int64_t>(map.size())) return false;
    // Bit 0 is the highest bit of a word: bit 33 falls into word 1 with the mask 1 << 30. The
    // final & 31 keeps the shift in range for a negative index, where 31 - (-1) would give 32.
    map[static_cast<size_t>(word)] |= 1u << ((31 - bitIndex % 32) & 31);
    return true;
}

// Numbers the hexes row by row, so with side 100 the hex (3, 2) is 203. Off the map the result is
// -1, which callers must test before they compute a bit from it.
int64_t GPUBufferManager::hexNumber(Int2D hex) const {
    if (hex.x < 0 || hex.y < 0 || hex.x >= side || hex.y >= side) return -1;
    return int64_t{hex.x} + int64_t{side} * hex.y;
}

// ---- knowledge

void GPUBufferManager::addMinimapHumidityKnowledge(const HexTile& tile) {
    const int64_t n = hexNumber(tile.p);
    if (n < 0) return;
    const int64_t bit = n * HUMIDITY_BITS + static_cast<int64_t>(tile.h);
    setBit(_humidityBuffer, bit);
    // The minimap has an array of its own because it leaves out tiles whose fT is -1, while the
    // other array takes each tile on the map.
    if (tile.fT != -1) setBit(_humidityBufferMinimap, bit);
}

void GPUBufferManager::addTerrainKnowledge(const HexTile& tile) {
    const int64_t n = hexNumber(tile.p);
    // A tile with fR of -1 leaves its group at zero, which the shader can tell apart from each
    // terrain value.
    if (n < 0 || tile.fR == -1) return;
    setBit(_terrainBuffer, n * TERRAIN_BITS + static_cast<int64_t>(tile.t));
}

// Clears the words in memory alone; the shader keeps the previous picture until the flush, so a
// rebuild is not seen half done.
void GPUBufferManager::resetDiploKnowledge() {
    _diplomacyBuffer.assign(wordsFor(side, DIPLOMACY_BITS), 0u);
}

void GPUBufferManager::addDiplomacyKnowledge(Int2D hex, int32_t status) {
    const int64_t n = hexNumber(hex);
    if (n < 0 || status < -1 || status > 2) return;
    // A status of -1 addresses the bit just before the hex's own group: for hex 5 that is 5 * 4 -
    // 1 = 19.
    setBit(_diplomacyBuffer, n * DIPLOMACY_BITS + status);
}

void GPUBufferManager::flushDiploKnowledge() {
    if (diplomacyBuffer) diplomacyBuffer->setData(_diplomacyBuffer);
}

void GPUBufferManager::resetCityKnowledge() {
    _entityBuffer.assign(wordsFor(side, ENTITY_BITS), 0u);
}

// Sets two bits in the hex's group, one for the kind and one for the status. A city with status 1
// on hex 2 sets bits 17 and 15.
void GPUBufferManager::addEntityKnowledge(Int2D hex, PlayerEntityType type, int32_t status) {
    const int64_t n = hexNumber(hex);
    if (n < 0 || status < 0 || status > 2) return;
    int64_t kind = 0;
    if (type == PlayerEntityType::CITY) {
        kind = ENTITY_CITY;
    } else if (type == PlayerEntityType::PIRATEBASEWATER || type == PlayerEntityType::PIRATEBASELAND) {
        kind = ENTITY_PIRATE_BASE;
    } else {
        try {
            // The lookup can throw for a type. Both bits are set after it, so a failure leaves the
            // hex without a half-written entry.
            kind = ConfigManager::getUnitSeriesConfig(type).ismilitary ? ENTITY_MILITARY : ENTITY_CIVIL;
        } catch (const std::exception& e) {
            report(std::string("entity knowledge: ") + e.what());
            return;
        }
    }
    setBit(_entityBuffer, n * ENTITY_BITS + kind);
    setBit(_entityBuffer, n * ENTITY_BITS + status);
}

void GPUBufferManager::flushCityKnowledge() {
    if (entityBuffer) entityBuffer->setData(_entityBuffer);
}

// ---- vision maps

bool GPUBufferManager::allocateRound(VisionMaps& maps, int32_t roundIndex, const char* where) const {
    if (roundIndex < 0 || static_cast<size_t>(roundIndex) >= maps.size()) {
        report(std::string(where) + ": round index " + std::to_string(roundIndex) + " is not known");
        return false;
    }
    auto& ticks = maps[static_cast<size_t>(roundIndex)];
    // An empty list means that the round was not started yet. A later start finds the maps in
    // place and keeps the bits already written. A round with no ticks still gets one map.
    if (ticks.empty())
        ticks.assign(static_cast<size_t>(std::max(1, tickCounts[static_cast<size_t>(roundIndex)])),
                     Words(visionWords, 0u));
    return true;
}

// Does not allocate, so a round that was never started has no ticks and is reported. For full
// vision the caller must hold the lock for as long as it uses the returned pointer.
GPUBufferManager::Words* GPUBufferManager::visionMap(VisionMaps& maps, int32_t roundIndex, int32_t tick,
                                                     const char* where) {
    if (roundIndex < 0 || static_cast<size_t>(roundIndex) >= maps.size()) {
        report(std::string(where) + ": round index " + std::to_string(roundIndex) + " is not known");
        return nullptr;
    }
    auto& ticks = maps[static_cast<size_t>(roundIndex)];
    if (tick < 0 || static_cast<size_t>(tick) >= ticks.size()) {
        report(std::string(where) + ": no map for tick " + std::to_string(tick) + " of round index " +
               std::to_string(roundIndex));
        return nullptr;
    }
    return &ticks[static_cast<size_t>(tick)];
}

void GPUBufferManager::startWritingHalfVision(int32_t roundIndex) {
    allocateRound(halfVisionPerRoundIndex, roundIndex, "startWritingHalfVision");
}

void GPUBufferManager::addHalfVision(int32_t roundIndex, int32_t tick, Int2D hex) {
    const int64_t n = hexNumber(hex);
    // A hex off the map is skipped silently, while a bad round or tick is reported as a mistake of
    // the caller.
    if (n < 0) return;
    if (Words* map = visionMap(halfVisionPerRoundIndex, roundIndex, tick, "addHalfVision")) setBit(*map, n);
}

void GPUBufferManager::finishWritingHalfVision(int32_t roundIndex) {
    // Maps of other rounds stay in memory and are uploaded by onTickChange when the replay reaches
    // them.
    if (roundIndex != MapView::currentRoundIndex || !halfVisionBuffer || roundIndex < 0 ||
        static_cast<size_t>(roundIndex) >= halfVisionPerRoundIndex.size())
        return;
    const auto& ticks = halfVisionPerRoundIndex[static_cast<size_t>(roundIndex)];
    if (MapView::currentTick >= 0 && static_cast<size_t>(MapView::currentTick) < ticks.size())
        halfVisionBuffer->setData(ticks[static_cast<size_t>(MapView::currentTick)]);
}

void GPUBufferManager::startWritingFullVision(int32_t roundIndex) {
    std::lock_guard lock(FULLVISIONLOCK);
    if (!allocateRound(fullVisionPerRoundIndex, roundIndex, "startWritingFullVision")) return;
    // Counted after the allocation succeeded, so an unknown round leaves no count behind. Each
    // successful start needs one finish, or the upload for this round is not triggered.
    ++fullVisionWriterCountsPerRoundIndex[static_cast<size_t>(roundIndex)];
}

void GPUBufferManager::addFullVision(int32_t roundIndex, int32_t tick, Int2D center, int32_t rings) {
    // Beyond twice the side no ring reaches the map any more.
    rings = std::clamp(rings, 0, 2 * side + 1);
    // Held for the whole area, so an upload cannot catch it partly drawn.
    std::lock_guard lock(FULLVISIONLOCK);
    Words* map = visionMap(fullVisionPerRoundIndex, roundIndex, tick, "addFullVision");
    if (!map) return;
    if (const int64_t n = hexNumber(center); n >= 0) setBit(*map, n);
    const Int2D axial = Utils::oddr_to_axial(center);
    for (int32_t k = 1; k <= rings; ++k) {
        // Ring k starts k steps away in direction 4 and then takes k steps in each of the six
        // directions, which closes the ring. This depends on the order of the offsets. One ring
        // covers 7 hexes with the center, two cover 19.
        Int2D at = axial + Utils::adjacentOffsetsAxial[4] * k;
        for (const Int2D step : Utils::adjacentOffsetsAxial) {
            for (int32_t s = 0; s < k; ++s) {
                at += step;
                // The walk goes on past hexes that are off the map, because the ring may come back
                // onto it.
                if (const int64_t n = hexNumber(Utils::axial_to_oddr(at)); n >= 0) setBit(*map, n);
            }
        }
    }
}

void GPUBufferManager::finishWritingFullVision(int32_t roundIndex) {
    {
        std::lock_guard lock(FULLVISIONLOCK);
        if (roundIndex < 0 || static_cast<size_t>(roundIndex) >= fullVisionWriterCountsPerRoundIndex.size()) {
            report("finishWritingFullVision: round index " + std::to_string(roundIndex) + " is not known");
            return;
        }
        int32_t& writers = fullVisionWriterCountsPerRoundIndex[static_cast<size_t>(roundIndex)];
        if (writers <= 0) {
            report("finishWritingFullVision without a start on round index " + std::to_string(roundIndex));
            return;
        }
        // While another writer is still at work on the round, the upload is left to the last one.
        // With two writers the first finish lowers the count to 1 and returns.
        if (--writers != 0) return;
    }
    // Queued after the lock is released; whether the round index is still the shown one is decided
    // on the main thread, which alone moves the replay position.
    instantCallbackOnMe([this, roundIndex] { uploadFullVision(roundIndex); });
}

void GPUBufferManager::uploadFullVision(int32_t roundIndex) {
    // The replay may have moved to another round since this was queued. onTickChange then takes
    // care of the round shown.
    if (roundIndex != MapView::currentRoundIndex || !fullVisionBuffer) return;
    // A new writer may have started on this round in the meantime, so the words are copied to the
    // GPU under the lock.
    std::lock_guard lock(FULLVISIONLOCK);
    if (roundIndex < 0 || static_cast<size_t>(roundIndex) >= fullVisionPerRoundIndex.size()) return;
    const auto& ticks = fullVisionPerRoundIndex[static_cast<size_t>(roundIndex)];
    if (MapView::currentTick >= 0 && static_cast<size_t>(MapView::currentTick) < ticks.size())
        fullVisionBuffer->setData(ticks[static_cast<size_t>(MapView::currentTick)]);
}

void GPUBufferManager::addFullVisionEverywhere(Int2D center, int32_t rings) {
    for (int32_t r = 0; r < MapView::getKnownRoundCount(); ++r) {
        // The start creates the maps of rounds that have none yet, and later writers add their
        // bits to them. addFullVision locks per tick, so other writers can get in between.
        startWritingFullVision(r);
        for (int32_t t = 0; t < MapView::getTickCountOfRoundIndex(r); ++t) addFullVision(r, t, center, rings);
        finishWritingFullVision(r);
    }
}

void GPUBufferManager::onTickChange() {
    const int32_t r = MapView::currentRoundIndex, t = MapView::currentTick;
    // Checking the half vision list is enough for both, because awake gives the two lists the same
    // length.
    if (r < 0 || static_cast<size_t>(r) >= halfVisionPerRoundIndex.size() || t < 0) return;
    const auto& half = halfVisionPerRoundIndex[static_cast<size_t>(r)];
    if (halfVisionBuffer && static_cast<size_t>(t) < half.size())
        halfVisionBuffer->setData(half[static_cast<size_t>(t)]);
    std::lock_guard lock(FULLVISIONLOCK);
    const auto& full = fullVisionPerRoundIndex[static_cast<size_t>(r)];
    if (fullVisionBuffer && static_cast<size_t>(t) < full.size())
        fullVisionBuffer->setData(full[static_cast<size_t>(t)]);
}

// Returns a copy made under the lock, so the caller can read it while writers go on. It is empty
// if there is no such map.
GPUBufferManager::Words GPUBufferManager::fullVisionMap(int32_t roundIndex, int32_t tick) const {
    std::lock_guard lock(FULLVISIONLOCK);
    if (roundIndex < 0 || static_cast<size_t>(roundIndex) >= fullVisionPerRoundIndex.size()) return {};
    const auto& ticks = fullVisionPerRoundIndex[static_cast<size_t>(roundIndex)];
    if (tick < 0 || static_cast<size_t>(tick) >= ticks.size()) return {};
    return ticks[static_cast<size_t>(tick)];
}

int32_t GPUBufferManager::fullVisionWriterCount(int32_t roundIndex) const {
    std::lock_guard lock(FULLVISIONLOCK);
    if (roundIndex < 0 || static_cast<size_t>(roundIndex) >= fullVisionWriterCountsPerRoundIndex.size())
        return 0;
    return fullVisionWriterCountsPerRoundIndex[static_cast<size_t>(roundIndex)];
}

// ---- life

void GPUBufferManager::awake() {
    auto* state = LoadedWorld::state();
    // Without a world the side is 0. All arrays are then empty and hexNumber rejects each hex. The
    // side must be set first because the sizes below derive from it.
    side = state ? std::max(0, state->tiles_p_a) : 0;
    visionWords = wordsFor(side, 1);
    _humidityBufferMinimap.assign(wordsFor(side, HUMIDITY_BITS), 0u);
    _humidityBuffer.assign(wordsFor(side, HUMIDITY_BITS), 0u);
    _terrainBuffer.assign(wordsFor(side, TERRAIN_BITS), 0u);
    resetDiploKnowledge();
    resetCityKnowledge();
    const int32_t rounds = MapView::getKnownRoundCount();
    // A copy of the tick counts, so that allocateRound does not have to ask MapView when it runs
    // for a background writer.
    tickCounts.clear();
    for (int32_t r = 0; r < rounds; ++r) tickCounts.push_back(MapView::getTickCountOfRoundIndex(r));
    {
        std::lock_guard lock(FULLVISIONLOCK);
        fullVisionWriterCountsPerRoundIndex.assign(static_cast<size_t>(rounds), 0);
        fullVisionPerRoundIndex.assign(static_cast<size_t>(rounds), {});
    }
    halfVisionPerRoundIndex.assign(static_cast<size_t>(rounds), {});
    // The known tiles are entered before the buffers are made, since the humidity and terrain
    // arrays are uploaded as their buffers are created.
    if (state) {
        for (const auto& [p, tile] : state->tileStore.tiles) {
            addMinimapHumidityKnowledge(tile);
            addTerrainKnowledge(tile);
        }
    }
    humidityBuffer = makeBuffer(_humidityBuffer.size(), &_humidityBuffer);
    humidityBufferMinimap = makeBuffer(_humidityBufferMinimap.size(), &_humidityBufferMinimap);
    terrainBuffer = makeBuffer(_terrainBuffer.size(), &_terrainBuffer);
    diplomacyBuffer = makeBuffer(_diplomacyBuffer.size(), nullptr);
    entityBuffer = makeBuffer(_entityBuffer.size(), nullptr);
    halfVisionBuffer = makeBuffer(visionWords, nullptr);
    fullVisionBuffer = makeBuffer(visionWords, nullptr);
    bindMaterials();
}

// Runs after the buffers exist, as it hands them to the materials. Later uploads go into the same
// buffers, so nothing has to be bound again for a new tick.
void GPUBufferManager::bindMaterials() {
    const PrefabStorage* assets = G::S ? G::S->prefabStorage : nullptr;
    if (!assets) {
        report("no asset registry: the shader buffers stay unbound");
        return;
    }
    engine::Materials& materials = engine().materials();
    const auto sizes = [&](engine::Material& m) {
        m.setFloat("_hexsize", Config::hexSize);
        m.setInt("_mapsize", side);
    };
    engine::Material& terrain = materials.get(assets->terrainMaterial);
    terrain.setBuffer("_humidity", humidityBuffer);
    sizes(terrain);
    engine::Material& minimap = materials.get(assets->minimapMaterial);
    minimap.setBuffer("_humidity", humidityBufferMinimap);
    minimap.setBuffer("_terrain", terrainBuffer);
    minimap.setBuffer("_diplomacy", diplomacyBuffer);
    minimap.setBuffer("_entities", entityBuffer);
    sizes(minimap);
    engine::Material& fog = materials.get(assets->noVisionFoWMaterial);
    // The property names sit one level below the buffers: half vision goes to _novision here, and
    // full vision goes to _halfvision further down.
    fog.setBuffer("_novision", halfVisionBuffer);
    sizes(fog);
    std::vector<engine::Material*> fullVision{&terrain, &materials.get(assets->waterMaterial)};
    for (const std::string& name : assets->needHalfVisionInfoMaterials)
        fullVision.push_back(&materials.get(name));
    for (engine::Material* m : fullVision) {
        m->setBuffer("_halfvision", fullVisionBuffer);
        sizes(*m);
    }
}

// Releases each buffer explicitly, because materials were given the same shared pointers and
// resetting ours need not free it. The null pointers then turn later flushes and an upload still
// in the queue into no-ops.
void GPUBufferManager::onDestroy() {
    for (auto* buffer : {&humidityBuffer, &humidityBufferMinimap, &terrainBuffer, &diplomacyBuffer,
                         &entityBuffer, &halfVisionBuffer, &fullVisionBuffer}) {
        if (*buffer) (*buffer)->release();
        buffer->reset();
    }
}
