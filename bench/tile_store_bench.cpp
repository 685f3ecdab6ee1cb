// Reading and writing the tile store's file form for 250,000 and 1,000,000 tiles in three orders,
// next to a plain copy of the same bytes and to a reference read in the same run. The reference does
// the least a read must do with this layout (the count, the code fields, negative and twice-seen
// positions checked; the same dense grid of entry indices built), as fast as it could be made, and
// nothing else. At the end a table puts the store's read, the reference and the copy side by side.
// The machine is shared and noisy: run with --benchmark_repetitions=5 (the table takes the medians)
// and --benchmark_enable_random_interleaving=true.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/geometry/Utils.h"
#include "world/model/TileStore.h"

namespace {

// The orders a store's file can hold its tiles in: the order they were first seen.
enum class Order : int64_t {
    ROW,       // row by row: a map seen all at once
    RING,      // by distance from the centre, in no order within a distance: as play reveals a map
    SHUFFLED,  // no order at all
};
const char* orderName(int64_t order) {
    switch (static_cast<Order>(order)) {
        case Order::ROW:
            return "row";
        case Order::RING:
            return "ring";
        case Order::SHUFFLED:
            return "shuffled";
    }
    return "?";
}

struct Record {
    int16_t x, y;
    uint32_t code;
};

// n mixed tiles on a square block of hexes (the last row short), in the given order.
std::vector<Record> recordsOf(int64_t n, Order order) {
    std::mt19937 rng(12345);
    const auto side = static_cast<int32_t>(std::ceil(std::sqrt(static_cast<double>(n))));
    std::vector<Record> records;
    std::vector<uint32_t> tieBreak;
    records.reserve(static_cast<size_t>(n));
    for (int64_t k = 0; k < n; ++k) {
        HexTile t;
        t.p = {static_cast<int32_t>(k % side), static_cast<int32_t>(k / side)};
        t.t = static_cast<HexTerrain>(rng() % 3);
        t.h = static_cast<HexHumidity>(rng() % 5);
        t.f = rng() % 2;
        t.fR = static_cast<int32_t>(rng() % 60) - 1;
        t.fT = static_cast<int32_t>(rng() % 20) - 1;
        if (rng() % 8 == 0) t.gR = static_cast<GlobalResource>(rng() % GLOBAL_RESOURCE_COUNT);
        if (rng() % 8 == 0) t.lR = static_cast<LocalResource>(rng() % LOCAL_RESOURCE_COUNT);
        records.push_back({static_cast<int16_t>(t.p.x), static_cast<int16_t>(t.p.y),
                           static_cast<uint32_t>(TileStore::encodeHextile(t))});
        tieBreak.push_back(static_cast<uint32_t>(rng()));
    }
    if (order == Order::RING) {
        const Int2D centre{side / 2, side / 2};
        std::vector<std::pair<uint64_t, size_t>> keyed;
        for (size_t k = 0; k < records.size(); ++k) {
            const auto d = static_cast<uint64_t>(Utils::oddr_distance({records[k].x, records[k].y}, centre));
            keyed.emplace_back(d << 32 | tieBreak[k], k);
        }
        std::sort(keyed.begin(), keyed.end());
        std::vector<Record> ring;
        ring.reserve(records.size());
        for (const auto& [key, k] : keyed) ring.push_back(records[k]);
        records = std::move(ring);
    } else if (order == Order::SHUFFLED) {
        std::shuffle(records.begin(), records.end(), rng);
    }
    return records;
}

// The file's bytes (little-endian, as the store writes them on this machine).
const std::string& bytesOf(int64_t n, int64_t order) {
    static std::map<std::pair<int64_t, int64_t>, std::string> made;
    auto it = made.find({n, order});
    if (it != made.end()) return it->second;
    const std::vector<Record> records = recordsOf(n, static_cast<Order>(order));
    std::string bytes(8 + records.size() * sizeof(Record), '\0');
    const int32_t header[2] = {40, static_cast<int32_t>(records.size())};
    std::memcpy(bytes.data(), header, sizeof header);
    std::memcpy(bytes.data() + 8, records.data(), records.size() * sizeof(Record));
    return made.emplace(std::pair{n, order}, std::move(bytes)).first->second;
}

const TileStore& storeOf(int64_t n) {
    static std::map<int64_t, TileStore> made;
    auto it = made.find(n);
    if (it != made.end()) return it->second;
    BinaryReader reader(bytesOf(n, 0));
    TileStore store;
    store.readFromBinary(reader);
    return made.emplace(n, std::move(store)).first->second;
}

// The store's file, as the world folder keeps it.
const std::string& fileOf(int64_t n, int64_t order) {
    static std::map<std::pair<int64_t, int64_t>, std::string> made;
    auto it = made.find({n, order});
    if (it != made.end()) return it->second;
    const auto path =
        std::filesystem::temp_directory_path() / ("tile_store_bench_" + std::to_string(::getpid()) + "_" +
                                                  std::to_string(n) + "_" + orderName(order) + ".bin");
    std::ofstream(path, std::ios::binary) << bytesOf(n, order);
    static struct Cleanup {
        std::vector<std::filesystem::path> paths;
        ~Cleanup() {
            for (const auto& p : paths) std::filesystem::remove(p);
        }
    } cleanup;
    cleanup.paths.push_back(path);
    return made.emplace(std::pair{n, order}, path.string()).first->second;
}

void setCounters(benchmark::State& state, const std::string& bytes) {
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// ---- the reference read

namespace reference {

constexpr std::align_val_t LINE{64};
struct FreeAligned {
    void operator()(void* p) const { ::operator delete(p, LINE); }
};
template <class T>
std::unique_ptr<T[], FreeAligned> allocate(size_t n) {
    return std::unique_ptr<T[], FreeAligned>(static_cast<T*>(::operator new(n * sizeof(T), LINE)));
}

// What the read leaves: the records and a grid over the rectangle of their positions, widened by
// 8 cells on every side, holding each position's record index (all ones: none).
struct Store {
    int32_t round = -1;
    size_t n = 0;
    std::unique_ptr<Record[], FreeAligned> records;
    std::unique_ptr<uint32_t[], FreeAligned> grid;
    int64_t width = 0, height = 0, originX = 0, originY = 0;
};

#if defined(__SSE2__)
inline __m128i positionsOf(__m128i a, __m128i b) {
    return _mm_castps_si128(
        _mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
}
inline __m128i positionsAt(const Record* r) {
    return positionsOf(_mm_load_si128(reinterpret_cast<const __m128i*>(r)),
                       _mm_load_si128(reinterpret_cast<const __m128i*>(r + 2)));
}
inline bool allOnes(__m128i v) {
    return _mm_movemask_epi8(v) == 0xFFFF;
}
#endif

// False for a short input, a negative count, a code field without a member (terrain 3, humidity
// above 4, a resource above its count and not 15), a negative position or a position twice.
bool read(std::string_view bytes, Store& out) {
    if (bytes.size() < 8) return false;
    int32_t header[2];
    std::memcpy(header, bytes.data(), 8);
    if (header[1] < 0 || (bytes.size() - 8) / 8 < static_cast<size_t>(header[1])) return false;
    const auto n = static_cast<size_t>(header[1]);
    const char* src = bytes.data() + 8;
    auto records = allocate<Record>(n);
    Record* const dst = records.get();

    // 1. Copy and check in one pass, eight records at a time. Lanes x | y << 16 give the rectangle by
    // 16-bit mins and maxes; the code fields are checked by the largest value each byte takes:
    // terrain (byte 0) with local resource + 1 (byte 3, high half) and 4 x humidity (byte 0) with
    // global resource + 1 (byte 3, low half).
    int32_t loX = 32767, loY = 32767, hiX = -32768, hiY = -32768;
    bool wrong = false;
    size_t k = 0;
#if defined(__SSE2__)
    {
        __m128i lo = _mm_set1_epi16(32767), hi = _mm_set1_epi16(-32768);
        __m128i tl = _mm_setzero_si128(), hg = _mm_setzero_si128();
        const __m128i addTl = _mm_set1_epi32(0x10000000),
                      maskTl = _mm_set1_epi32(static_cast<int32_t>(0xF0000003u));
        const __m128i addHg = _mm_set1_epi32(0x01000000), maskHg = _mm_set1_epi32(0x0F00001C);
        auto four = [&](size_t at) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 8 * at));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 8 * at + 16));
            _mm_store_si128(reinterpret_cast<__m128i*>(dst + at), a);
            _mm_store_si128(reinterpret_cast<__m128i*>(dst + at + 2), b);
            const __m128i xy = positionsOf(a, b);
            const __m128i c = _mm_castps_si128(
                _mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(3, 1, 3, 1)));
            lo = _mm_min_epi16(lo, xy);
            hi = _mm_max_epi16(hi, xy);
            tl = _mm_max_epu8(tl, _mm_and_si128(_mm_add_epi32(c, addTl), maskTl));
            hg = _mm_max_epu8(hg, _mm_and_si128(_mm_add_epi32(c, addHg), maskHg));
        };
        for (; k + 8 <= n; k += 8) {
            four(k);
            four(k + 4);
        }
        for (; k + 4 <= n; k += 4) four(k);
        alignas(16) int16_t los[8], his[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(los), lo);
        _mm_store_si128(reinterpret_cast<__m128i*>(his), hi);
        for (int i = 0; i < 8; i += 2) {
            loX = std::min<int32_t>(loX, los[i]);
            loY = std::min<int32_t>(loY, los[i + 1]);
            hiX = std::max<int32_t>(hiX, his[i]);
            hiY = std::max<int32_t>(hiY, his[i + 1]);
        }
        const __m128i mostTl = _mm_set1_epi32(LOCAL_RESOURCE_COUNT << 28 | 2);
        const __m128i mostHg = _mm_set1_epi32(GLOBAL_RESOURCE_COUNT << 24 | 16);
        wrong = !allOnes(_mm_and_si128(_mm_cmpeq_epi8(_mm_max_epu8(tl, mostTl), mostTl),
                                       _mm_cmpeq_epi8(_mm_max_epu8(hg, mostHg), mostHg)));
    }
#endif
    for (; k < n; ++k) {
        Record r;
        std::memcpy(&r, src + 8 * k, 8);
        dst[k] = r;
        const uint32_t t = r.code & 3, h = (r.code >> 2) & 7, g = ((r.code >> 24) + 1) & 15,
                       l = ((r.code >> 28) + 1) & 15;
        wrong |= t == 3 || h > 4 || g > GLOBAL_RESOURCE_COUNT || l > LOCAL_RESOURCE_COUNT;
        loX = std::min<int32_t>(loX, r.x);
        loY = std::min<int32_t>(loY, r.y);
        hiX = std::max<int32_t>(hiX, r.x);
        hiY = std::max<int32_t>(hiY, r.y);
    }
    if (wrong || (n > 0 && (loX < 0 || loY < 0))) return false;
    out.round = header[0];
    out.n = n;
    if (n == 0) {
        out.records = std::move(records);
        return true;
    }

    // 2. The grid. While the records come in row order each cell is written once, in order, with
    // no look at it (positions in strict order cannot repeat): four or eight side by side that go on
    // from the four before with plain stores.
    const int64_t width = hiX - loX + 17, height = hiY - loY + 17;
    const auto cellCount = static_cast<size_t>(width * height);
    auto grid = allocate<uint32_t>(cellCount);
    uint32_t* const cells = grid.get();
    const int64_t origin = (loY - 8) * width + (loX - 8);
    auto cellOf = [&](uint32_t xy) {
        return static_cast<size_t>(int64_t{xy >> 16} * width + (xy & 0xFFFF) - origin);
    };
    auto cellOfRecord = [&](const Record& r) {
        return static_cast<size_t>(int64_t{r.y} * width + r.x - origin);
    };
    size_t next = 0;
    k = 0;
    bool inOrder = true;
#if defined(__SSE2__)
    {
        const __m128i steps = _mm_setr_epi32(0, 1, 2, 3), four = _mm_set1_epi32(4), eight = _mm_set1_epi32(8);
        __m128i indices = steps, onward = _mm_set1_epi32(-1);
        while (inOrder && k + 4 <= n) {
            if (k + 8 <= n) {
                const __m128i a = positionsAt(dst + k), b = positionsAt(dst + k + 4);
                const __m128i onward4 = _mm_add_epi32(onward, four);
                if (allOnes(_mm_and_si128(_mm_cmpeq_epi32(a, onward), _mm_cmpeq_epi32(b, onward4)))) {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + next), indices);
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + next + 4),
                                     _mm_add_epi32(indices, four));
                    next += 8;
                    k += 8;
                    onward = _mm_add_epi32(onward, eight);
                    indices = _mm_add_epi32(indices, eight);
                    continue;
                }
            }
            const __m128i xy = positionsAt(dst + k);
            size_t cell = next;
            if (!allOnes(_mm_cmpeq_epi32(xy, onward))) {
                if (!allOnes(_mm_cmpeq_epi32(xy, _mm_add_epi32(_mm_shuffle_epi32(xy, 0), steps)))) {
                    onward = _mm_set1_epi32(-1);
                    for (size_t end = k + 4; k < end; ++k) {
                        const size_t c = cellOfRecord(dst[k]);
                        if (c < next) {
                            inOrder = false;
                            break;
                        }
                        if (c > next) std::memset(cells + next, 0xFF, (c - next) * 4);
                        cells[c] = static_cast<uint32_t>(k);
                        next = c + 1;
                    }
                    indices = _mm_add_epi32(_mm_set1_epi32(static_cast<int32_t>(k)), steps);
                    continue;
                }
                cell = cellOf(static_cast<uint32_t>(_mm_cvtsi128_si32(xy)));
                if (cell < next) {
                    inOrder = false;
                    break;
                }
                if (cell > next) std::memset(cells + next, 0xFF, (cell - next) * 4);
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + cell), indices);
            next = cell + 4;
            k += 4;
            onward = _mm_add_epi32(xy, four);
            indices = _mm_add_epi32(indices, four);
        }
    }
#endif
    for (; inOrder && k < n; ++k) {
        const size_t c = cellOfRecord(dst[k]);
        if (c < next) {
            inOrder = false;
            break;
        }
        if (c > next) std::memset(cells + next, 0xFF, (c - next) * 4);
        cells[c] = static_cast<uint32_t>(k);
        next = c + 1;
    }
    std::memset(cells + next, 0xFF, (cellCount - next) * 4);

    // 3. Records out of row order: each looks at its cell first (all ones: free); four side by side
    // with one load and one store.
    uint32_t taken = 0;
#if defined(__SSE2__)
    {
        const __m128i steps = _mm_setr_epi32(0, 1, 2, 3), four = _mm_set1_epi32(4), ones = _mm_set1_epi32(-1);
        __m128i takenFour = _mm_setzero_si128();
        __m128i indices = _mm_add_epi32(_mm_set1_epi32(static_cast<int32_t>(k)), steps);
        for (; k + 4 <= n; k += 4, indices = _mm_add_epi32(indices, four)) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + k));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + k + 2));
            const __m128i xy = positionsOf(a, b);
            if (allOnes(_mm_cmpeq_epi32(xy, _mm_add_epi32(_mm_shuffle_epi32(xy, 0), steps)))) {
                auto* quad =
                    reinterpret_cast<__m128i*>(cells + cellOf(static_cast<uint32_t>(_mm_cvtsi128_si32(xy))));
                takenFour = _mm_or_si128(takenFour, _mm_xor_si128(_mm_loadu_si128(quad), ones));
                _mm_storeu_si128(quad, indices);
                continue;
            }
            for (size_t i = k; i < k + 4; ++i) {
                uint32_t& cell = cells[cellOfRecord(dst[i])];
                taken |= ~cell;
                cell = static_cast<uint32_t>(i);
            }
        }
        taken |= static_cast<uint32_t>(!allOnes(_mm_cmpeq_epi8(takenFour, _mm_setzero_si128())));
    }
#endif
    for (; k < n; ++k) {
        uint32_t& cell = cells[cellOfRecord(dst[k])];
        taken |= ~cell;
        cell = static_cast<uint32_t>(k);
    }
    if (taken != 0) return false;
    out.records = std::move(records);
    out.grid = std::move(grid);
    out.width = width;
    out.height = height;
    out.originX = loX - 8;
    out.originY = loY - 8;
    return true;
}

}  // namespace reference

// ---- the benchmarks; arguments: tiles, order

void BM_CopyBytes(benchmark::State& state) {
    const std::string& bytes = bytesOf(state.range(0), 0);
    std::string target(bytes.size(), '\0');
    for (auto _ : state) {
        std::memcpy(target.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    setCounters(state, bytes);
}

// The same copy into memory taken fresh each time, as a read must put the tiles somewhere new.
void BM_CopyBytesFresh(benchmark::State& state) {
    const std::string& bytes = bytesOf(state.range(0), 0);
    for (auto _ : state) {
        std::unique_ptr<char[]> target(new char[bytes.size()]);
        std::memcpy(target.get(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(target.get());
        benchmark::ClobberMemory();
    }
    setCounters(state, bytes);
}

// Opens `path` through a buffer of the size the disk reads use; the buffer must outlive the stream.
std::unique_ptr<char[]> openBuffered(std::ifstream& in, const std::string& path) {
    auto buffer = std::make_unique<char[]>(BinaryReader::BUFFER_SIZE);
    in.rdbuf()->pubsetbuf(buffer.get(), BinaryReader::BUFFER_SIZE);
    in.open(path, std::ios::binary);
    return buffer;
}

// The file's bytes read whole into memory through a buffer of the size the disk reads use.
void BM_CopyFile(benchmark::State& state) {
    const std::string& bytes = bytesOf(state.range(0), 0);
    const std::string& path = fileOf(state.range(0), 0);
    for (auto _ : state) {
        std::ifstream in;
        auto buffer = openBuffered(in, path);
        std::unique_ptr<char[]> target(new char[bytes.size()]);
        in.read(target.get(), static_cast<std::streamsize>(bytes.size()));
        benchmark::DoNotOptimize(target.get());
    }
    setCounters(state, bytes);
}

// Whether the reference read and the store's read give the same index for these bytes: every
// record's cell holds its index, and the store finds each record's tile where the record says.
bool sameIndex(const std::string& bytes) {
    reference::Store ref;
    BinaryReader reader(bytes);
    TileStore store;
    store.readFromBinary(reader);
    if (!reference::read(bytes, ref) || ref.n != store.tiles.size()) return false;
    for (size_t k = 0; k < ref.n; ++k) {
        const Record& r = ref.records[k];
        const auto cell = static_cast<size_t>((r.y - ref.originY) * ref.width + (r.x - ref.originX));
        const auto tile = store.tiles.tryGet({r.x, r.y});
        if (ref.grid[cell] != k || !tile || static_cast<uint32_t>(TileStore::encodeHextile(*tile)) != r.code)
            return false;
    }
    return true;
}

void BM_ReadReference(benchmark::State& state) {
    const std::string& bytes = bytesOf(state.range(0), state.range(1));
    state.SetLabel(orderName(state.range(1)));
    static std::set<const std::string*> agreed;
    if (!agreed.count(&bytes)) {
        if (!sameIndex(bytes)) state.SkipWithError("the reference and the store disagree");
        agreed.insert(&bytes);
    }
    for (auto _ : state) {
        reference::Store store;
        if (!reference::read(bytes, store)) state.SkipWithError("the reference read refused the file");
        benchmark::DoNotOptimize(store.n);
    }
    setCounters(state, bytes);
}

void BM_ReadStore(benchmark::State& state) {
    const std::string& bytes = bytesOf(state.range(0), state.range(1));
    state.SetLabel(orderName(state.range(1)));
    for (auto _ : state) {
        BinaryReader reader(bytes);
        TileStore store;
        store.readFromBinary(reader);
        benchmark::DoNotOptimize(store.tiles.size());
    }
    setCounters(state, bytes);
}

// The store read from its file the way the disk reads do it (a stream through the reader's buffer).
void BM_ReadStoreFile(benchmark::State& state) {
    const std::string& bytes = bytesOf(state.range(0), state.range(1));
    const std::string& path = fileOf(state.range(0), state.range(1));
    state.SetLabel(orderName(state.range(1)));
    for (auto _ : state) {
        std::ifstream in;
        auto buffer = openBuffered(in, path);
        BinaryReader reader(in);
        TileStore store;
        store.readFromBinary(reader);
        benchmark::DoNotOptimize(store.tiles.size());
    }
    setCounters(state, bytes);
}

void BM_CopyBytesThroughWriter(benchmark::State& state) {
    const std::string& bytes = bytesOf(state.range(0), 0);
    for (auto _ : state) {
        std::ostringstream out;
        BinaryWriter writer(out);
        writer.writeBytes(bytes.data(), bytes.size());
        writer.flush();
        benchmark::DoNotOptimize(out.tellp());
    }
    setCounters(state, bytes);
}

void BM_WriteStore(benchmark::State& state) {
    const TileStore& store = storeOf(state.range(0));
    const std::string& bytes = bytesOf(state.range(0), 0);
    for (auto _ : state) {
        std::ostringstream out;
        BinaryWriter writer(out);
        store.writeToBinary(writer);
        writer.flush();
        benchmark::DoNotOptimize(out.tellp());
    }
    setCounters(state, bytes);
}

void sizes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"tiles"})->Arg(250'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
}
void sizesAndOrders(benchmark::internal::Benchmark* b) {
    b->ArgNames({"tiles", "order"})
        ->ArgsProduct({{250'000, 1'000'000}, {0, 1, 2}})
        ->Unit(benchmark::kMillisecond);
}

// The console report, then the reads side by side: the medians when there were repetitions.
class SideBySide : public benchmark::ConsoleReporter {
public:
    SideBySide() : ConsoleReporter(OO_None) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median) continue;
            const std::string name = run.run_name.function_name + "/" + run.run_name.args;
            if (median || !medians.count(name)) times[name] = run.GetAdjustedRealTime();
            if (median) medians[name] = true;
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        auto time = [&](const std::string& name) {
            const auto it = times.find(name);
            return it == times.end() ? std::nan("") : it->second;
        };
        std::FILE* out = stdout;
        std::fprintf(out,
                     "\nms            order     memcpy  reference       read   file read   "
                     "read/ref  read/memcpy  file/read\n");
        for (int64_t n : {250'000, 1'000'000}) {
            const double copy = time("BM_CopyBytes/tiles:" + std::to_string(n));
            for (int64_t order : {0, 1, 2}) {
                const std::string args = "/tiles:" + std::to_string(n) + "/order:" + std::to_string(order);
                const double ref = time("BM_ReadReference" + args), read = time("BM_ReadStore" + args);
                const double file = time("BM_ReadStoreFile" + args);
                std::fprintf(out, "%9lld  %-9s  %8.3f  %9.3f  %9.3f  %10.3f  %8.2fx  %10.2fx  %8.2fx\n",
                             static_cast<long long>(n), orderName(order), copy, ref, read, file, read / ref,
                             read / copy, file / read);
            }
        }
    }

private:
    std::map<std::string, double> times;  // real time per iteration, in the benchmarks' unit
    std::map<std::string, bool> medians;
};

}  // namespace

BENCHMARK(BM_CopyBytes)->Apply(sizes);
BENCHMARK(BM_CopyBytesFresh)->Apply(sizes);
BENCHMARK(BM_CopyFile)->Apply(sizes);
BENCHMARK(BM_ReadReference)->Apply(sizesAndOrders);
BENCHMARK(BM_ReadStore)->Apply(sizesAndOrders);
BENCHMARK(BM_ReadStoreFile)->Apply(sizesAndOrders);
BENCHMARK(BM_CopyBytesThroughWriter)->Apply(sizes);
BENCHMARK(BM_WriteStore)->Apply(sizes);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SideBySide reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
