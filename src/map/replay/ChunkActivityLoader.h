#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/geometry/Int2D.h"
#include "map/replay/ActivityRound.h"
#include "map/replay/ChunkEntityManager.h"
#include "map/views/MapView.h"

namespace engine {
class GameObject;
}
class ResponsibleBehaviour;
class WebanswerSmall;

// The chunk as the replay shows its city borders on it: the object they hang under and which hexes are
// its own. The streaming's TerrainChunk is one.
class ChunkBorderSite {
public:
    virtual bool realPartOfThisChunk(Int2D hex) const = 0;

    engine::GameObject* cityBorderParent = nullptr;  // set in the template

protected:
    ChunkBorderSite() = default;
    ~ChunkBorderSite() = default;
};

// The round activity of one map chunk for every round the loaded world knows, owned by the chunk. It
// reads the rounds from the chunk's file in the world folder, fetches the missing ones from the world
// server ("getChunkActivity"), converts and keeps them, writes each loaded round's full vision and
// rewrites the file; it keeps the rounds around the shown one present. Records are made on the chunk
// worker and published to the main thread, which reads them without a lock: a record is complete when
// stored and never replaced.
class ChunkActivityLoader {
public:
    // What the loader reaches beyond its chunk. The default goes through the registries and the
    // chunk's capsule; tests record.
    class Outside {
    public:
        virtual ~Outside() = default;
        // Any thread. A job for the chunk worker.
        virtual void queueChunkTask(Int2D chunk, std::function<void()> task) = 0;
        // Chunk worker. Sends "getChunkActivity" with the body (world server, retried while there is
        // no answer); the callback runs on the main thread while the chunk lives.
        virtual void requestChunkActivity(std::string body,
                                          std::function<void(const WebanswerSmall&)> callback) = 0;
        // Any thread. The map shows the chunk's tick again.
        virtual void requestTickChange(Int2D chunk, bool forceJump) = 0;
        // Any thread. One load report to the loading cover, on the main thread while the chunk lives.
        virtual void reportChunkLoaded() = 0;
        // Chunk worker. Full vision of a round: between a start and a finish, rings around hexes.
        virtual void startWritingFullVision(int32_t roundIndex) = 0;
        virtual void addFullVision(int32_t roundIndex, int32_t tick, Int2D center, int32_t rings) = 0;
        virtual void finishWritingFullVision(int32_t roundIndex) = 0;
    };

    // The route that fetches a chunk's missing rounds.
    static constexpr const char* ACTIVITY_ROUTE = "getChunkActivity";

    // The known rounds as the loaded world state lists them, oldest first: a round index is a position.
    struct KnownRound {
        int32_t round = 0;
        int32_t ticks = 0;
    };

    // Main thread. The way out through the registries: the chunk's capsule, this scene's map manager
    // and shader buffers, all taken now, so the worker reads no registry. It reaches the streaming
    // above, so it is defined with it (TerrainChunkCapsule.cpp).
    static std::shared_ptr<Outside> registryOutside(ResponsibleBehaviour* capsule);
    // Main thread. The loaded world's rounds and the folder of its files.
    static std::vector<KnownRound> loadedRounds();
    static std::string loadedWorldFolder();
    // Chunk worker. For the chunk at `chunk`: the folder of the world's files, the known rounds and
    // the way out; reads the chunk's file.
    ChunkActivityLoader(ChunkBorderSite* terrainChunk, Int2D chunk, std::string worldFolder,
                        std::vector<KnownRound> knownRounds, std::shared_ptr<Outside> outside);
    ~ChunkActivityLoader();
    ChunkActivityLoader(const ChunkActivityLoader&) = delete;
    ChunkActivityLoader& operator=(const ChunkActivityLoader&) = delete;

    // ---- main thread
    // Called whenever the chunk applies the replay position: checks the load window around it.
    void onTickChange(bool forceJump);
    // The load window for this position: when one of the rounds current - 2 .. current + 2 is neither
    // loaded nor under way, every such round of current - 3 .. current + 3 is marked under way and one
    // chunk task loads the span. Nothing when the position is the one tested last.
    void checkLoadWindow(int32_t currentRoundIndex, int32_t currentTick);

    // Owner of the hex at the current round index and tick; -10 without a claim or a record.
    int64_t getTileOwner(Int2D hex) const;
    // The tick's entities; null when the round has no record or the tick is outside it.
    const ActivityRound::EntityTick* getEntities(int32_t roundIndex, int32_t tick) const;
    // The tick's entities that are a T and stand on the hex, possibly none; none when the round has
    // no record.
    template <class T>
    std::optional<std::vector<std::shared_ptr<T>>> getAllEntitiesAt(int32_t roundIndex, int32_t tick,
                                                                    Int2D hex) const;
    // The entity with that id at the current round index and tick; null without a record, without the
    // id, or (reported) when it is not a T.
    template <class T>
    std::shared_ptr<T> getEntityByID(int64_t id) const;

    // The record of a round index (acquire), null while there is none; never replaced once set.
    const ActivityRound* getActivity(int32_t roundIndex) const;
    // Whether the round is known to have no activity in this chunk (acquire).
    bool isKnownEmpty(int32_t roundIndex) const;
    // Record or known empty.
    bool isLoaded(int32_t roundIndex) const;

    // ---- chunk worker
    // Reads the span's rounds from the file lines and requests the rest in one request.
    void loadActivityData(int32_t fromRoundIndex, int32_t toRoundIndex);
    // Stores a record, or marks the round empty without one, and writes the record's full vision.
    void addActivityToRAM(int32_t roundIndex, std::unique_ptr<ActivityRound> activity);
    // Handles a "getChunkActivity" answer for the round-index span minI..maxI.
    void onNewActivityDataReceived(const std::string& received, int32_t maxI, int32_t minI);

    // ---- formats
    // A file line without its line feed: {"Item1": round, "Item2": record}, only "Item1" without one.
    static std::string fileLine(int32_t round, const ActivityRound* activity);
    // The round number of a file line: the text between the first ':' and the first ',' (without a ','
    // up to the last character), decimal.
    static std::optional<int32_t> roundOfFileLine(std::string_view line);
    // {"Item1": "x-y", "Item2": first round, "Item3": last round}.
    static std::string requestBody(Int2D chunk, int32_t firstRound, int32_t lastRound);

    Int2D chunkCoord() const { return chunk; }
    ChunkBorderSite* getTerrainChunk() const { return terrainChunk; }
    const std::string& getFilePath() const { return filePath; }
    int32_t knownRoundCount() const { return static_cast<int32_t>(knownRounds.size()); }

private:
    struct ParsedLine {
        int32_t round = 0;
        std::unique_ptr<ActivityRound> activity;  // none for a known-empty round
    };

    void readFile();
    // A file line; throws for one that does not read, or whose record does not have its round's ticks.
    ParsedLine parseFileLine(int32_t roundIndex, const std::string& line) const;
    // Throws ActivityRound::ConversionError when a record's tick lists do not have the round's ticks.
    void checkTicks(int32_t roundIndex, std::optional<size_t> ticks) const;
    int32_t roundIndexForRound(int32_t round) const;
    // Whether from..to is a span of known round indices; one that is not is reported and counts as
    // this chunk's load for the cover.
    bool spanInsideRounds(int32_t from, int32_t to, const char* where);
    void writeFile();
    static void report(const std::string& text);
    // Queues a job for the chunk worker that runs only while this loader lives.
    void queueWhileAlive(std::function<void()> job);

    ChunkBorderSite* terrainChunk = nullptr;
    const Int2D chunk;
    const std::vector<KnownRound> knownRounds;
    const std::shared_ptr<Outside> outside;
    std::string filePath;
    std::atomic<int32_t> currentLoadedRoundIndex{-1}, currentLoadedTick{-1};

    mutable std::mutex LOCKER;  // guards the per-round arrays' writes and savingInProgress
    std::vector<std::optional<std::string>> rawRoundActivity;
    std::vector<char> runningRoundRequestIndices;
    std::unique_ptr<std::atomic<bool>[]> emptyRoundIndices;
    std::unique_ptr<std::atomic<ActivityRound*>[]> activityPerRoundIndex;  // owned, deleted with the loader
    bool savingInProgress = false;

    // A worker job holds `running` while it runs and skips once the loader is gone; the destructor
    // takes it, so the scene's teardown waits for a running job instead of freeing the loader under it.
    struct Lifetime {
        std::recursive_mutex running;
        bool alive = true;
    };
    const std::shared_ptr<Lifetime> lifetime = std::make_shared<Lifetime>();

public:
    // Shows the chunk's entities at the replay position; made with the loader, used on the main thread.
    std::unique_ptr<ChunkEntityManager> chunkEntityManager;
    void onDiplomacyChange() { chunkEntityManager->onDiplomacyChange(); }
};

template <class T>
std::optional<std::vector<std::shared_ptr<T>>> ChunkActivityLoader::getAllEntitiesAt(int32_t roundIndex,
                                                                                     int32_t tick,
                                                                                     Int2D hex) const {
    const auto* entities = getEntities(roundIndex, tick);
    if (!entities) {
        if (getActivity(roundIndex)) return std::vector<std::shared_ptr<T>>{};
        return std::nullopt;
    }
    return entities->template FindAll<T>([hex](const T& e) { return e.p == hex; });
}

template <class T>
std::shared_ptr<T> ChunkActivityLoader::getEntityByID(int64_t id) const {
    const auto* entities = getEntities(MapView::currentRoundIndex, MapView::currentTick);
    if (!entities) return nullptr;
    const auto* found = entities->tryGet(id);
    if (!found) return nullptr;
    auto typed = std::dynamic_pointer_cast<T>(*found);
    if (!typed) report("getEntityByID: entity " + std::to_string(id) + " is of another kind");
    return typed;
}
