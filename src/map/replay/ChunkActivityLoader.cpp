/*
 * Brings one map chunk's round activity into memory in three stages: saved line, parsed record,
 * published pointer. A tick change on the main thread marks missing rounds and queues a worker
 * job, which first tries the lines that the constructor read from disk and then sends one request
 * covering what is left. The answer returns on the main thread and is queued back to the worker,
 * which publishes the records, stores their lines and rewrites the file. LOCKER covers the line
 * and mark arrays, atomics publish the records, and Lifetime keeps queued jobs from touching a
 * destroyed loader.
 */
#include "map/replay/ChunkActivityLoader.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "core/net/JsonRecordReader.h"
#include "core/net/MyTaskManager.h"
#include "core/net/ResponsibleBehaviour.h"
#include "core/net/WebanswerSmall.h"
#include "core/storage/DiskUtils.h"
#include "map/replay/DiplomacySnapshot.h"
#include "world/model/City.h"
#include "world/model/LoadedWorld.h"
#include "world/model/PlayerManager.h"
#include "world/rules/ConfigManager.h"

namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

// The gap between the two distances saves requests. At index 10 a missing 12 loads 7..13; at 11
// the check covers 9..13 and finds nothing missing, and only at 12, where 14 comes into reach,
// does the next load start.
constexpr int32_t WINDOW_TRIGGER = 2;  // a missing round this close to the shown one starts a load
constexpr int32_t WINDOW_LOAD = 3;     // and every missing round this close is loaded with it
constexpr int32_t SPAWN_CHOICE_VISION = 3;

}  // namespace

// A round index is a position in this list, so the order of ticksperRound carries over to all
// per-round arrays. roundIndexForRound searches the list by halves and needs it ascending. Without
// a loaded world the list is empty and the loader has no valid index.
std::vector<ChunkActivityLoader::KnownRound> ChunkActivityLoader::loadedRounds() {
    std::vector<ChunkActivityLoader::KnownRound> out;
    if (const auto* state = LoadedWorld::state())
        for (const auto& [round, ticks] : state->ticksperRound) out.push_back({round, ticks});
    return out;
}

std::string ChunkActivityLoader::loadedWorldFolder() {
    auto* state = LoadedWorld::state();
    return DiskUtils::getWorldFilesPath(state ? state->id : 0, PlayerManager::myPlayerId());
}

namespace {

// {"Item1": "x-y", "Item2": {"Item1": round, "Item2": wedge}}; the chunk text is not used.
struct AnswerLine {
    int32_t round = 0;
    ActivityRound::ActivityRoundWedge wedge;
};

// Throws when a member is absent or has the wrong type, which ends the handling of the whole
// answer in onNewActivityDataReceived. The paths point to their parents, so root and item must
// stay alive while the inner path is in use.
AnswerLine readAnswerLine(const std::string& line) {
    const json doc = json::parse(line);
    const jsonread::Path root;
    const json& obj = jsonread::requireObject(doc, root);
    const jsonread::Path item{&root, "Item2", 0};
    const json& pair = jsonread::requireObject(jsonread::member(obj, "Item2", root), item);
    AnswerLine out;
    jsonread::required(pair, "Item1", out.round, item);
    out.wedge = ActivityRound::ActivityRoundWedge::fromJson(jsonread::member(pair, "Item2", item),
                                                            jsonread::Path{&item, "Item2", 0});
    return out;
}

// "a\nb\n" is cut into "a", "b" and an empty rest, which is dropped. An empty line in the middle
// is kept and later fails as JSON, so a gap in an answer counts as an error and is not skipped.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // A line feed at the end of the text ends its last line rather than starting an empty one; a
    // text of one empty line holds no lines.
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    // Reached by a lone line feed: it yields two empty pieces, the step above removes one and this
    // removes the other.
    if (lines.size() == 1 && lines.front().empty()) lines.clear();
    return lines;
}

}  // namespace

// ---- construction and the file

ChunkActivityLoader::ChunkActivityLoader(ChunkBorderSite* terrainChunk, Int2D chunk, std::string worldFolder,
                                         std::vector<KnownRound> knownRounds,
                                         std::shared_ptr<Outside> outside)
    : terrainChunk(terrainChunk),
      chunk(chunk),
      knownRounds(std::move(knownRounds)),
      outside(std::move(outside)),
      filePath(std::move(worldFolder) + "/Chunk_" + std::to_string(chunk.x) + "-" + std::to_string(chunk.y) +
               "_Activity"),
      chunkEntityManager(std::make_unique<ChunkEntityManager>(*this)) {
    // The parameter of the same name hides the member and was moved from in the initializer list,
    // so the count has to come from the member.
    const size_t n = this->knownRounds.size();
    // The entity manager was constructed before this body and holds a reference to this loader.
    // Its constructor must therefore not ask for rounds, because the arrays behind those lookups
    // are only made here.
    rawRoundActivity.resize(n);
    runningRoundRequestIndices.assign(n, 0);
    // An atomic can be neither copied nor moved, so a vector could not be resized to hold them;
    // these arrays get their size once and keep it.
    emptyRoundIndices = std::make_unique<std::atomic<bool>[]>(n);
    activityPerRoundIndex = std::make_unique<std::atomic<ActivityRound*>[]>(n);
    for (size_t r = 0; r < n; ++r) {
        emptyRoundIndices[r].store(false, std::memory_order_relaxed);
        activityPerRoundIndex[r].store(nullptr, std::memory_order_relaxed);
    }
    // Must come last: it turns round numbers into indices and stores into rawRoundActivity, which
    // needs its full size by then. It keeps text only; a line is parsed when loadActivityData
    // wants its round.
    readFile();
}

ChunkActivityLoader::~ChunkActivityLoader() {
    {
        // Waits for a running job to end. Jobs that start later find alive false and return, so
        // the records below can be deleted without a worker using them.
        std::lock_guard lock(lifetime->running);
        lifetime->alive = false;
    }
    for (int32_t r = 0; r < knownRoundCount(); ++r)
        delete activityPerRoundIndex[static_cast<size_t>(r)].load();
}

void ChunkActivityLoader::queueWhileAlive(std::function<void()> job) {
    // The task holds its own share of the lifetime, so the mutex and the flag outlive the loader.
    // The lock spans the whole job, not just the test; otherwise the loader could be destroyed
    // between the two. As the mutex is recursive, a queue that runs a task at once from inside
    // another job does not deadlock.
    outside->queueChunkTask(chunk, [life = lifetime, job = std::move(job)] {
        std::lock_guard lock(life->running);
        if (life->alive) job();
    });
}

// The exception object is only handed over, not thrown, so the caller carries on with its own
// fallback.
void ChunkActivityLoader::report(const std::string& text) {
    MyTaskManager::reportException(std::runtime_error(text));
}

int32_t ChunkActivityLoader::roundIndexForRound(int32_t round) const {
    // Finds the first known round not below the wanted one, then tests for equality. With rounds
    // 3, 5 and 8, round 5 gives index 1, while 6 lands on 8 and gives -1.
    auto it = std::lower_bound(knownRounds.begin(), knownRounds.end(), round,
                               [](const KnownRound& k, int32_t r) { return k.round < r; });
    if (it == knownRounds.end() || it->round != round) return -1;
    return static_cast<int32_t>(it - knownRounds.begin());
}

// Reads the number by scanning, so the file can be sorted into rounds without parsing each record
// as JSON. It relies on fileLine writing the round first.
std::optional<int32_t> ChunkActivityLoader::roundOfFileLine(std::string_view line) {
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const size_t comma = line.find(',');
    std::string_view number;
    if (comma == std::string_view::npos) {
        // At least one character must follow the colon, since the last one is cut off as the
        // closing brace. Without this test the length below would wrap around to a huge value.
        if (line.size() < colon + 2) return std::nullopt;
        // For {"Item1":12} this takes the text between the colon and the brace, "12".
        number = line.substr(colon + 1, line.size() - 1 - (colon + 1));
    } else {
        // A comma ahead of the colon would make the length below wrap around.
        if (comma < colon) return std::nullopt;
        number = line.substr(colon + 1, comma - colon - 1);
    }
    while (!number.empty() && number.front() == ' ') number.remove_prefix(1);
    while (!number.empty() && number.back() == ' ') number.remove_suffix(1);
    int32_t round = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), round);
    // The number must use up the whole text: "12x" stops early and is refused, and so is a value
    // too large for 32 bits.
    if (number.empty() || ec != std::errc() || end != number.data() + number.size()) return std::nullopt;
    return round;
}

void ChunkActivityLoader::readFile() {
    // A chunk without a file starts with no lines, and its rounds are then requested as they are
    // needed.
    std::ifstream in(filePath, std::ios::binary);
    if (!in) return;
    // A damaged or foreign file is dropped whole: every round is then fetched again.
    std::optional<std::string> damage;
    std::string line;
    while (!damage && std::getline(in, line)) {
        // An empty line has no colon and so counts as damage. If a round appears twice, the later
        // line replaces the earlier one.
        const auto round = roundOfFileLine(line);
        const int32_t r = round ? roundIndexForRound(*round) : -1;
        if (!round) {
            damage = "DISK ACTIVITY LINE CORRUPTED: " + line;
        } else if (r < 0 || r >= knownRoundCount()) {
            // A round that the loaded world does not list has index -1 and ends up here.
            damage = "DISK ACTIVITY OUT OR RANGE";
        } else {
            std::lock_guard lock(LOCKER);
            rawRoundActivity[static_cast<size_t>(r)] = std::move(line);
        }
    }
    // Closed before the removal below, because some platforms refuse to delete an open file.
    in.close();
    if (!damage) return;
    report(*damage);
    {
        std::lock_guard lock(LOCKER);
        // Drops the good lines read before the damage too, but keeps the size, since the array is
        // indexed by round index.
        rawRoundActivity.assign(rawRoundActivity.size(), std::nullopt);
    }
    // The overload with an error code does not throw when the file cannot be removed, so that
    // failure does not abort the constructor.
    std::error_code ignored;
    std::filesystem::remove(filePath, ignored);
}

std::string ChunkActivityLoader::fileLine(int32_t round, const ActivityRound* activity) {
    ojson pair = ojson::object();
    // Has to be set first: the ordered JSON type writes keys in the order they were added, and
    // roundOfFileLine takes the number behind the first colon. Round 7 without a record becomes
    // {"Item1":7}.
    pair["Item1"] = round;
    if (activity) pair["Item2"] = activity->toJson();
    // Invalid UTF-8 in a name is replaced rather than thrown.
    return pair.dump(-1, ' ', false, ojson::error_handler_t::replace);
}

// Takes round numbers, not round indices.
std::string ChunkActivityLoader::requestBody(Int2D chunk, int32_t firstRound, int32_t lastRound) {
    return json{{"Item1", chunk.toText()}, {"Item2", firstRound}, {"Item3", lastRound}}.dump();
}

void ChunkActivityLoader::checkTicks(int32_t roundIndex, std::optional<size_t> ticks) const {
    const KnownRound& known = knownRounds[static_cast<size_t>(roundIndex)];
    // An absent count means that the record's own lists differ in length. A negative tick count of
    // the round is treated as 0, as the cast would otherwise turn it into a huge size.
    if (!ticks || *ticks != static_cast<size_t>(std::max(0, known.ticks)))
        throw ActivityRound::ConversionError(
            "round " + std::to_string(known.round) + ": tick lists of " +
            (ticks ? std::to_string(*ticks) : std::string("different lengths")) + " ticks, the round has " +
            std::to_string(known.ticks));
}

ChunkActivityLoader::ParsedLine ChunkActivityLoader::parseFileLine(int32_t roundIndex,
                                                                   const std::string& line) const {
    const ojson doc = ojson::parse(line);
    if (!doc.is_object()) throw jsonread::ReadError("file line: expected an object");
    ParsedLine out;
    auto item1 = doc.find("Item1");
    if (item1 == doc.end()) throw jsonread::ReadError("file line: no round");
    out.round = jsonread::readInteger<int32_t>(json(*item1), jsonread::Path{nullptr, "Item1", 0});
    // The line was filed under the number found by scanning its text; here the parsed number has
    // to agree. They differ when another key with a number stands before Item1.
    if (out.round != knownRounds[static_cast<size_t>(roundIndex)].round)
        throw jsonread::ReadError("file line: round " + std::to_string(out.round) +
                                  " at another round's place");
    auto item2 = doc.find("Item2");
    // A line without a record is a valid result: the round was saved as empty. The null activity
    // makes addActivityToRAM mark it so, and there are no ticks to check.
    if (item2 == doc.end() || item2->is_null()) return out;
    out.activity =
        std::make_unique<ActivityRound>(ActivityRound::fromJson(*item2, jsonread::Path{nullptr, "Item2", 0}));
    checkTicks(roundIndex, out.activity->tickCount());
    return out;
}

// Rewrites the whole file from the lines in memory, in index order; rounds without a line are left
// out. The text is gathered under the lock but written after it is released, so the main thread
// does not wait for the disk in checkLoadWindow.
void ChunkActivityLoader::writeFile() {
    std::string text;
    {
        std::lock_guard lock(LOCKER);
        for (const auto& line : rawRoundActivity)
            if (line) text += *line + '\n';
    }
    try {
        DiskUtils::writeFileWhole(filePath, text);
    } catch (const std::exception& e) {
        report(std::string("DISK ACTIVITY NOT WRITTEN: ") + e.what());
    }
}

// ---- state

const ActivityRound* ChunkActivityLoader::getActivity(int32_t roundIndex) const {
    if (roundIndex < 0 || roundIndex >= knownRoundCount()) return nullptr;
    // Pairs with the release store in addActivityToRAM: whoever sees the pointer also sees the
    // finished record behind it.
    return activityPerRoundIndex[static_cast<size_t>(roundIndex)].load(std::memory_order_acquire);
}

bool ChunkActivityLoader::isKnownEmpty(int32_t roundIndex) const {
    if (roundIndex < 0 || roundIndex >= knownRoundCount()) return false;
    return emptyRoundIndices[static_cast<size_t>(roundIndex)].load(std::memory_order_acquire);
}

bool ChunkActivityLoader::isLoaded(int32_t roundIndex) const {
    // An index outside the known rounds is never loaded, so code that looks for missing rounds has
    // to clamp its range first.
    return getActivity(roundIndex) || isKnownEmpty(roundIndex);
}

// ---- main thread

void ChunkActivityLoader::onTickChange(bool forceJump) {
    // Shows what is in memory already. Rounds that arrive later for the shown position come back
    // through requestTickChange.
    chunkEntityManager->onTickChange(forceJump);
    checkLoadWindow(MapView::currentRoundIndex, MapView::currentTick);
}

void ChunkActivityLoader::checkLoadWindow(int32_t current, int32_t tick) {
    if (current == currentLoadedRoundIndex.load() && tick == currentLoadedTick.load()) return;
    // Stored before the early returns below, because the worker compares its finished rounds with
    // this index to decide whether the map must show the tick again.
    currentLoadedRoundIndex.store(current);
    currentLoadedTick.store(tick);
    const int32_t count = knownRoundCount();
    int32_t from = -1, to = -1;
    {
        std::lock_guard lock(LOCKER);
        // Call only with LOCKER held: the marks are plain chars that the worker also writes.
        auto missing = [&](int32_t r) {
            return !isLoaded(r) && !runningRoundRequestIndices[static_cast<size_t>(r)];
        };
        bool trigger = false;
        for (int32_t r = std::max(0, current - WINDOW_TRIGGER);
             r <= std::min(count - 1, current + WINDOW_TRIGGER); ++r) {
            if (missing(r)) {
                trigger = true;
                break;
            }
        }
        if (!trigger) return;
        for (int32_t r = std::max(0, current - WINDOW_LOAD); r <= std::min(count - 1, current + WINDOW_LOAD);
             ++r) {
            if (!missing(r)) continue;
            // Only missing rounds are marked, yet from and to may enclose others. If 7, 12 and 13
            // are missing around 10, the span is 7..13 and the worker skips 8..11 where they are
            // loaded.
            runningRoundRequestIndices[static_cast<size_t>(r)] = 1;
            if (from < 0) from = r;
            to = r;
        }
    }
    if (from < 0) return;
    // Queued after LOCKER is released, since the job takes that lock itself and it is not
    // recursive.
    queueWhileAlive([this, from, to] { loadActivityData(from, to); });
}

int64_t ChunkActivityLoader::getTileOwner(Int2D hex) const {
    const ActivityRound* record = getActivity(MapView::currentRoundIndex);
    const int32_t tick = MapView::currentTick;
    if (!record || tick < 0 || static_cast<size_t>(tick) >= record->claimedbyticks.size()) return -10;
    const int64_t* owner = record->claimedbyticks[static_cast<size_t>(tick)].tryGet(hex);
    return owner ? *owner : -10;
}

const ActivityRound::EntityTick* ChunkActivityLoader::getEntities(int32_t roundIndex, int32_t tick) const {
    const ActivityRound* record = getActivity(roundIndex);
    if (!record || tick < 0 || static_cast<size_t>(tick) >= record->entityticks.size()) return nullptr;
    // Points into the record, which is kept until the loader is destroyed; callers must not hold
    // it longer than that.
    return &record->entityticks[static_cast<size_t>(tick)];
}

// ---- chunk worker

bool ChunkActivityLoader::spanInsideRounds(int32_t from, int32_t to, const char* where) {
    // The order of the bounds matters as well: the answer handler sizes its result list as maxI -
    // minI + 1.
    if (from >= 0 && to < knownRoundCount() && from <= to) return true;
    // Nothing of such a span can be loaded or shown: the cover does not wait for this chunk.
    report(std::string(where) + ": span " + std::to_string(from) + ".." + std::to_string(to) +
           " outside the rounds");
    outside->reportChunkLoaded();
    return false;
}

// Takes each round from its saved line where possible and widens one request over the rest. If 4
// and 8 of the span 4..8 lack a line, 4..8 is requested, and the answer's lines for the rounds
// loaded here are skipped later.
void ChunkActivityLoader::loadActivityData(int32_t from, int32_t to) {
    if (!spanInsideRounds(from, to, "loadActivityData")) return;
    int32_t requestFrom = -1, requestTo = -1;
    for (int32_t r = from; r <= to; ++r) {
        if (isLoaded(r)) continue;
        std::optional<std::string> line;
        {
            std::lock_guard lock(LOCKER);
            // Copied so that the slow parsing runs without the lock.
            line = rawRoundActivity[static_cast<size_t>(r)];
        }
        if (line) {
            try {
                ParsedLine parsed = parseFileLine(r, *line);
                addActivityToRAM(r, std::move(parsed.activity));
                // Comes after the record is stored, so the repeated tick finds it, and before the
                // lock is taken, so outside code does not run under LOCKER.
                if (r == currentLoadedRoundIndex.load()) outside->requestTickChange(chunk, true);
                std::lock_guard lock(LOCKER);
                runningRoundRequestIndices[static_cast<size_t>(r)] = 0;
                continue;
            } catch (const std::exception& e) {
                {
                    std::lock_guard lock(LOCKER);
                    // Without this the next rewrite would put the unreadable line back into the
                    // file. The round then falls through to the request below.
                    rawRoundActivity[static_cast<size_t>(r)].reset();
                }
                report(std::string("DISK ACTIVITY LINE UNREADABLE: ") + e.what());
            }
        }
        if (requestFrom < 0) requestFrom = r;
        requestTo = r;
    }
    if (requestFrom < 0) return;
    // The server is asked by round number; the answer's numbers are turned back into indices when
    // it arrives.
    const int32_t firstRound = knownRounds[static_cast<size_t>(requestFrom)].round;
    const int32_t lastRound = knownRounds[static_cast<size_t>(requestTo)].round;
    outside->requestChunkActivity(
        requestBody(chunk, firstRound, lastRound),
        [this, requestFrom, requestTo](const WebanswerSmall& answer) {
            // The rounds keep their marks on this path, so they do not trigger another load by
            // themselves.
            if (!answer.asExpected()) {
                outside->reportChunkLoaded();
                return;
            }
            // The callback runs on the main thread, so converting is passed to the worker. The job
            // carries its own copy of the text and does not depend on the answer object.
            queueWhileAlive([this, text = answer.text.value_or(""), requestFrom, requestTo] {
                // The upper index goes first here, the reverse of loadActivityData.
                onNewActivityDataReceived(text, requestTo, requestFrom);
            });
        });
}

void ChunkActivityLoader::addActivityToRAM(int32_t r, std::unique_ptr<ActivityRound> activity) {
    const auto slot = static_cast<size_t>(r);
    if (!activity) {
        std::lock_guard lock(LOCKER);
        emptyRoundIndices[slot].store(true, std::memory_order_release);
        return;
    }
    // Taken before release() empties the owning pointer; the loop below still reads the record
    // through it.
    const ActivityRound* record = activity.get();
    {
        std::lock_guard lock(LOCKER);
        // A round is stored once; the worker tested it was missing before it converted it.
        if (activityPerRoundIndex[slot].load(std::memory_order_relaxed)) return;
        // From here on the main thread may be reading the record, so the rest of this method must
        // not change it.
        activityPerRoundIndex[slot].store(activity.release(), std::memory_order_release);
    }
    outside->startWritingFullVision(r);
    // One snapshot serves all ticks, so a diplomacy change during the loop cannot split a round
    // between two states.
    const auto diplomacy = DiplomacySnapshot::current();
    const int32_t round = knownRounds[slot].round;
    const auto rules = ConfigManager::snapshot();
    for (size_t tick = 0; tick < record->entityticks.size(); ++tick) {
        const auto t = static_cast<int32_t>(tick);
        for (const auto& [id, entity] : record->entityticks[tick]) {
            const auto* pe = dynamic_cast<const PlayerEntity*>(entity.get());
            if (!pe) continue;
            const DiplomacyStatus status = diplomacy->statusOf(pe->o);
            if (status == DiplomacyStatus::ENEMY) continue;
            // Allies count only for rounds after both joined the alliance.
            if (status == DiplomacyStatus::ALLY && (diplomacy->myClanJoinedInGlobalRound >= round ||
                                                    diplomacy->clanJoinedRoundOf(pe->o) >= round))
                continue;
            int32_t visionRange = 0;
            // Caught per entity, so a unit without a configuration loses just its own vision and
            // the round still reaches finishWritingFullVision.
            try {
                visionRange = rules->getUnitConfig(pe->t, pe->l).visionrange;
            } catch (const std::exception& e) {
                report(std::string("activity vision: ") + e.what());
                continue;
            }
            outside->addFullVision(r, t, pe->p, visionRange);
            if (const auto* city = dynamic_cast<const City*>(pe))
                for (const Int2D& field : city->cF)
                    outside->addFullVision(r, t, field, rules->cityFieldVisionRange);
            if (diplomacy->selectingSpawnPoint)
                outside->addFullVision(r, t, diplomacy->capitalPosition, SPAWN_CHOICE_VISION);
        }
    }
    outside->finishWritingFullVision(r);
}

// Works in two passes. The first converts and publishes the rounds that have a line; the second,
// reached only when all lines were read, marks the others empty and stores the file lines. A
// broken answer therefore cannot make a round look empty.
void ChunkActivityLoader::onNewActivityDataReceived(const std::string& received, int32_t maxI, int32_t minI) {
    if (!spanInsideRounds(minI, maxI, "getChunkActivity")) return;
    struct Result {
        int32_t round = 0;
        const ActivityRound* activity = nullptr;
        bool present = false;
    };
    // Slot 0 belongs to maxI: for the span 4..8, index 8 uses slot 0 and index 4 uses slot 4.
    std::vector<Result> results(static_cast<size_t>(maxI - minI + 1));
    try {
        for (const std::string& line : splitLines(received)) {
            AnswerLine answer = readAnswerLine(line);
            const int32_t r = roundIndexForRound(answer.round);
            // An unknown round has index -1 and is caught here too, as minI is at least 0 after
            // the span check.
            if (r < minI || r > maxI) {
                report("getChunkActivity: skipped the line of round " + std::to_string(answer.round) +
                       ", outside the requested rounds");
                continue;
            }
            // Also covers a round listed twice in one answer: the first line is stored and the
            // second is passed over.
            if (isLoaded(r)) continue;
            checkTicks(r, answer.wedge.tickCount());
            auto activity = std::make_unique<ActivityRound>(answer.wedge.toActivityRound(chunk));
            Result& result = results[static_cast<size_t>(maxI - r)];
            result = {answer.round, activity.get(), true};
            addActivityToRAM(r, std::move(activity));
            // The slot may have been filled meanwhile; the stored record is the one to write.
            result.activity = getActivity(r);
        }
    } catch (const std::exception& e) {
        // Rounds converted so far stay; nothing is written and the span keeps its marks. The cover
        // still gets this chunk's report, so a bad answer does not hide the map.
        report(std::string("getChunkActivity: ") + e.what());
        outside->reportChunkLoaded();
        return;
    }
    for (int32_t r = maxI; r >= minI; --r) {
        Result& result = results[static_cast<size_t>(maxI - r)];
        if (!result.present) {
            // Loaded before this answer, so it already has its line or gets it from the answer
            // that loaded it.
            if (isLoaded(r)) continue;
            addActivityToRAM(r, nullptr);
            // Saved without a record, so that after a restart the round is read as empty and not
            // requested again.
            result = {knownRounds[static_cast<size_t>(r)].round, nullptr, true};
        }
        if (r == currentLoadedRoundIndex.load()) outside->requestTickChange(chunk, true);
        std::string line = fileLine(result.round, result.activity);
        std::lock_guard lock(LOCKER);
        rawRoundActivity[static_cast<size_t>(r)] = std::move(line);
        // The round already counts as loaded, so clearing the mark does not make it look missing.
        runningRoundRequestIndices[static_cast<size_t>(r)] = 0;
    }
    {
        std::lock_guard lock(LOCKER);
        if (savingInProgress) return;  // this answer's lines reach the file with a later rewrite
        savingInProgress = true;
    }
    // Called without LOCKER, which writeFile takes itself. It catches a failed write, so the flag
    // is still cleared afterwards.
    writeFile();
    std::lock_guard lock(LOCKER);
    savingInProgress = false;
}
