#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/geometry/Int2D.h"
#include "core/net/ResponsibleBehaviour.h"
#include "core/types/WorldEnums.h"

namespace engine {
class ComputeBuffer;
}
struct HexTile;

// The in-game scene's bit maps of what the player knows and sees of the map, packed into 32-bit words
// and handed to the terrain, water, fog-of-war and minimap shaders as GPU buffers bound by property
// name. Hex n = x + t y (odd-r, t the map side) with value v of a map of b bits per hex sets bit
// n b + v, the most significant bit of a word first. Knowledge maps are filled when the component
// wakes and by the minimap; vision maps (half: seen by then, full: in sight then) per round index
// and tick, half by the terrain chunks on the main thread, full by the chunk worker and the main
// thread. The maps of the shown position are uploaded on every tick change.
class GPUBufferManager final : public ResponsibleBehaviour {
public:
    using Words = std::vector<uint32_t>;
    // Per round index, one map per tick; empty until a writer first starts on that round index.
    using VisionMaps = std::vector<std::vector<Words>>;

    // Words that hold t² x b bits: ceil(t² x b / 32), so maps of any side keep their last hexes.
    static size_t wordsFor(int32_t side, int32_t bitsPerHex);
    // ORs the bit into its word; false (nothing written) when the word lies outside the map.
    static bool setBit(Words& map, int64_t bitIndex);

    // ---- knowledge, main thread
    // Humidity of every stored hex into the map's array, and of hexes with a known fT into the
    // minimap's.
    void addMinimapHumidityKnowledge(const HexTile& tile);
    // Terrain of hexes that have been fully seen.
    void addTerrainKnowledge(const HexTile& tile);
    void resetDiploKnowledge();
    // status: NEUTRAL -1, MINE 0, ALLY 1, ENEMY 2.
    void addDiplomacyKnowledge(Int2D hex, int32_t status);
    void flushDiploKnowledge();
    void resetCityKnowledge();
    // The entity's kind bit and its owner's status bit (0 .. 2).
    void addEntityKnowledge(Int2D hex, PlayerEntityType type, int32_t status);
    void flushCityKnowledge();

    // ---- half vision, main thread
    void startWritingHalfVision(int32_t roundIndex);
    void addHalfVision(int32_t roundIndex, int32_t tick, Int2D hex);
    // Uploads the shown tick's map when roundIndex is the shown round index.
    void finishWritingHalfVision(int32_t roundIndex);

    // ---- full vision, any thread
    // Counts a writer on the round index and makes its maps on first use.
    void startWritingFullVision(int32_t roundIndex);
    // Sets every hex of the map within `rings` steps of center.
    void addFullVision(int32_t roundIndex, int32_t tick, Int2D center, int32_t rings);
    // The last writer of a round index queues the upload of the shown tick's map to the main thread,
    // where it does nothing once the shown round index is another.
    void finishWritingFullVision(int32_t roundIndex);

    // Main thread. Uploads the shown position's vision maps.
    void onTickChange();
    // Full vision around the hex at every tick of every known round, each round written whole.
    void addFullVisionEverywhere(Int2D center, int32_t rings);

    // ---- what the tests and the renderer read
    const VisionMaps& halfVision() const { return halfVisionPerRoundIndex; }
    // A copy of one full-vision map, taken under the lock; empty when it is not made.
    Words fullVisionMap(int32_t roundIndex, int32_t tick) const;
    int32_t fullVisionWriterCount(int32_t roundIndex) const;

    // Allocates the maps, fills the knowledge from the tile store, makes and binds the buffers.
    void awake() override;
    // Releases the seven buffers.
    void onDestroy() override;

    std::shared_ptr<engine::ComputeBuffer> humidityBuffer, humidityBufferMinimap, terrainBuffer,
        diplomacyBuffer, entityBuffer, halfVisionBuffer, fullVisionBuffer;
    Words _humidityBuffer, _humidityBufferMinimap, _terrainBuffer, _diplomacyBuffer, _entityBuffer;
    VisionMaps halfVisionPerRoundIndex;
    VisionMaps fullVisionPerRoundIndex;  // guarded by FULLVISIONLOCK

private:
    // The hex's number, or -1 off the map.
    int64_t hexNumber(Int2D hex) const;
    // The map of (round index, tick), or null (reported) when either is outside the known rounds.
    static Words* visionMap(VisionMaps& maps, int32_t roundIndex, int32_t tick, const char* where);
    // Makes one cleared map per tick of the round index when it has none; false (reported) for a
    // round index outside the known rounds.
    bool allocateRound(VisionMaps& maps, int32_t roundIndex, const char* where) const;
    void uploadFullVision(int32_t roundIndex);
    void bindMaterials();

    int32_t side = 0;                 // t, the map side in hexes
    size_t visionWords = 0;           // words of one vision map
    std::vector<int32_t> tickCounts;  // per known round index, taken when the component wakes
    mutable std::mutex FULLVISIONLOCK;
    std::vector<int32_t> fullVisionWriterCountsPerRoundIndex;  // guarded by FULLVISIONLOCK
};
