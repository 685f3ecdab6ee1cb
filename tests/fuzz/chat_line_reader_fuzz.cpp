// The chat line reader on arbitrary bytes split into reads at points the fuzzer chooses: the values it
// gives and the line it fails at are those of the same bytes in one whole read, it never crashes,
// nothing stays pending past a failure, and no value it gives is nested deeper than its cap. The
// dictionary and seeds carry nesting around the cap, in lists, objects and texts.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "FuzzSeeds.h"
#include "core/net/ChatLineReader.h"

namespace {

// Depth of arrays and objects, without recursion.
size_t depthOf(const nlohmann::json& root) {
    size_t deepest = 0;
    std::vector<std::pair<const nlohmann::json*, size_t>> open{{&root, 1}};
    while (!open.empty()) {
        const auto [j, depth] = open.back();
        open.pop_back();
        if (!j->is_structured()) continue;
        deepest = std::max(deepest, depth);
        for (const auto& child : *j) open.emplace_back(&child, depth + 1);
    }
    return deepest;
}

struct Outcome {
    std::vector<nlohmann::json> values;
    bool failed = false;
};

Outcome readAll(const std::vector<std::string_view>& reads) {
    ChatLineReader reader;
    Outcome out;
    for (std::string_view read : reads) {
        ChatLineReader::Result r = reader.feed(read);
        for (auto& v : r.values) out.values.push_back(std::move(v));
        if (r.failure) {
            if (reader.pendingBytes() != 0) std::abort();
            out.failed = true;
            break;
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    const size_t cap = ChatLineReader::MAX_NESTING;
    auto nested = [](size_t depth, char open, char close) {
        return std::string(depth, open) + std::string(depth, close);
    };
    // The first byte of an input says how many cut points follow; 0: one whole read.
    FuzzSeeds::install(
        argc, argv,
        {"[", "]", "{", "}", "[[[[[[[[", "]]]]]]]]", "{\"a\":", "{\"a\":[", "\n", "\"", "\\\"", "\r\n",
         std::string(cap, '['), std::string(cap, ']')},
        {std::string(1, '\0') + nested(cap, '[', ']') + "\n{\"a\":1}\n",
         std::string(1, '\0') + nested(cap + 1, '[', ']') + "\n{\"a\":1}\n",
         std::string(1, '\0') + nested(cap + 1, '{', '}') + "\n",
         std::string(1, '\0') + "\"" + std::string(cap + 1, '[') + "\"\n",
         std::string("\x02\x20\x40") + nested(cap + 1, '[', ']') + "\n" + nested(2'000, '[', ']') + "\n"});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte sets how many cut points follow, each one byte: a read length of 1..256.
    if (size == 0) return 0;
    const size_t cuts = data[0] % 16;
    if (size < 1 + cuts) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1 + cuts, size - 1 - cuts);

    std::vector<std::string_view> reads;
    size_t at = 0;
    for (size_t i = 0; i < cuts && at < bytes.size(); ++i) {
        const size_t n = std::min<size_t>(size_t{data[1 + i]} + 1, bytes.size() - at);
        reads.push_back(bytes.substr(at, n));
        at += n;
    }
    if (at < bytes.size()) reads.push_back(bytes.substr(at));

    const Outcome split = readAll(reads);
    const Outcome whole = readAll({bytes});
    if (split.failed != whole.failed || split.values != whole.values) std::abort();
    for (const auto& v : whole.values)
        if (depthOf(v) > ChatLineReader::MAX_NESTING) std::abort();
    return 0;
}
