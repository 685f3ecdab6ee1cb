// The chat line reader on arbitrary bytes split into reads at points the fuzzer chooses: the values it
// gives and the line it fails at are those of the same bytes in one whole read, it never crashes,
// and nothing stays pending past a failure.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/net/ChatLineReader.h"

namespace {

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
    return 0;
}
