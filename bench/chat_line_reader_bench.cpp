// The chat channel's line reader on 10,000 server lines (chat messages with multi-byte text, map
// pings, control messages and world events) arriving in seeded segments of 1..8,192 and of 1..16
// bytes, beside a plain JSON parse of the same lines already split, the least any reader has to do.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/net/ChatLineReader.h"

namespace {

using nlohmann::json;

// Both benchmarks compare their count of values with this number, so every generated line has to
// give exactly one value.
constexpr size_t LINES = 10'000;

// The fixed seed gives the same lines on every run, so timings of different runs compare. dump()
// without an indent writes a record on one line and escapes line breaks inside strings, so a
// newline can only mean the end of a record.
std::vector<std::string> makeLines() {
    std::mt19937 random(37);
    const char* texts[] = {"hello", "Grüße aus Köln", "漢字とかなの混じった文", "🙂🙂 ok",
                           "attack at dawn"};
    std::vector<std::string> lines;
    lines.reserve(LINES);
    for (size_t i = 0; i < LINES; ++i) {
        json m = {{"type", 0},
                  {"timestamp", 1'767'225'600'000 + int64_t(i)},
                  {"round", 6},
                  {"sender", 1000 + i % 50},
                  {"receiver", i % 3 == 0 ? -1 : -2}};
        // Two of the four cases make chat text, so about half the lines are chat, a quarter pings
        // and a quarter the rest.
        switch (random() % 4) {
            case 0:
            case 1:
                m["text"] = std::string(texts[random() % 5]) + " #" + std::to_string(i);
                break;
            case 2:
                m["text"] = "Ping";
                m["ping"] = {{"pos", std::to_string(random() % 300) + "-" + std::to_string(random() % 300)},
                             {"playerId", 1000 + i % 50},
                             {"entityType", 2},
                             {"entityLevel", 3}};
                break;
            default:
                // The type falls in 1..7: a 7 carries an event and no text, 1 to 6 carry a short
                // text.
                m["type"] = 1 + random() % 7;
                if (m["type"] == 7)
                    m["evt"] = {{"type", 8}, {"parameters", {"Player", "Köln", 12}}};
                else
                    m["text"] = "TAG";
                break;
        }
        lines.push_back(m.dump());
    }
    return lines;
}

struct Fixture {
    std::vector<std::string> lines = makeLines();
    std::string stream;
    size_t bytes = 0;

    Fixture() {
        // The last line gets its newline too, so the stream ends on a complete record.
        for (const auto& l : lines) stream += l + "\n";
        bytes = stream.size();
    }

    // The stream cut into segments of 1..maxSegment bytes, always the same for one maximum.
    std::vector<std::string_view> segments(size_t maxSegment) const {
        std::mt19937 random(static_cast<uint32_t>(maxSegment));
        std::uniform_int_distribution<size_t> length(1, maxSegment);
        std::vector<std::string_view> out;
        for (size_t at = 0; at < stream.size();) {
            // A draw is at least 1, so the loop always advances, and the last piece is cut to what
            // is left: with 5 bytes remaining, a draw of 16 gives 5.
            const size_t n = std::min(length(random), stream.size() - at);
            // The pieces are views into stream, valid only while this fixture lives, and a cut may
            // fall inside a multi-byte character.
            out.push_back(std::string_view(stream).substr(at, n));
            at += n;
        }
        return out;
    }
};

const Fixture& fixture() {
    static const Fixture f;
    return f;
}

void BM_ChatLineReader(benchmark::State& state) {
    const Fixture& f = fixture();
    const auto segments = f.segments(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        // A fresh reader for each pass keeps any state from one pass out of the next.
        ChatLineReader reader;
        size_t values = 0;
        for (std::string_view s : segments) {
            ChatLineReader::Result r = reader.feed(s);
            // With segments of at most 16 bytes a line spans several feeds, so many calls add
            // nothing here.
            values += r.values.size();
            if (r.failure) state.SkipWithError("a line failed");
        }
        if (values != LINES) state.SkipWithError("lines lost");
        benchmark::DoNotOptimize(values);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * LINES));
}
BENCHMARK(BM_ChatLineReader)->Arg(8'192)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_PlainJsonParseOfTheSplitLines(benchmark::State& state) {
    const Fixture& f = fixture();
    for (auto _ : state) {
        size_t values = 0;
        for (const std::string& line : f.lines) {
            // With exceptions off, a bad line comes back as a discarded value, counts 0 and shows
            // up in the check below.
            json v = json::parse(line, nullptr, false);
            values += v.is_discarded() ? 0 : 1;
            benchmark::DoNotOptimize(v);
        }
        if (values != LINES) state.SkipWithError("lines lost");
    }
    // The newlines are counted here as well, so both benchmarks' byte rates rest on the same size.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * LINES));
}
BENCHMARK(BM_PlainJsonParseOfTheSplitLines)->Unit(benchmark::kMillisecond);

}  // namespace
