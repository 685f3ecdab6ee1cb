// The chunk activity cache on arbitrary input: its file (read when the loader is made, its lines when
// their rounds are needed), a "getChunkActivity" answer, and a round in the wire form through the
// conversion. Nothing crashes; every stored record has its round's ticks; a converted record writes
// as JSON that reads back to the same JSON, with no action linked back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "FuzzHome.h"
#include "core/net/JsonRecordReader.h"
#include "core/net/WebanswerSmall.h"
#include "map/replay/ActivityRound.h"
#include "map/replay/ChunkActivityLoader.h"
#include "support/InlineActivityOutside.h"

namespace {

constexpr int32_t ROUNDS = 4, TICKS = 2;

void checkStored(const ChunkActivityLoader& loader) {
    for (int32_t r = 0; r < ROUNDS; ++r)
        if (const ActivityRound* a = loader.getActivity(r);
            a && a->tickCount() != std::optional<size_t>(TICKS))
            std::abort();
}

void checkConverted(const ActivityRound& round) {
    for (const auto& tick : round.actionticks)
        for (const auto& [id, a] : tick)
            if (a->c && a->c->c) std::abort();
    const auto written = round.toJson();
    const auto back = ActivityRound::fromJson(written, jsonread::Path{});
    if (back.toJson() != written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string folder = FuzzHome::get().folder().string();
    const std::string file = folder + "/Chunk_1-2_Activity";
    std::vector<ChunkActivityLoader::KnownRound> rounds;
    for (int32_t r = 1; r <= ROUNDS; ++r) rounds.push_back({r, TICKS});

    switch (data[0] % 3) {
        case 0: {  // the file
            FuzzHome::put(file, text);
            auto outside = std::make_shared<InlineActivityOutside>();
            ChunkActivityLoader loader(nullptr, Int2D{1, 2}, folder, rounds, outside);
            loader.checkLoadWindow(1, 0);
            outside->run();
            checkStored(loader);
            break;
        }
        case 1: {  // an answer
            std::filesystem::remove(file);
            auto outside = std::make_shared<InlineActivityOutside>();
            outside->answerText = text;
            ChunkActivityLoader loader(nullptr, Int2D{1, 2}, folder, rounds, outside);
            loader.checkLoadWindow(1, 0);
            outside->run();
            checkStored(loader);
            break;
        }
        default: {  // a round through the conversion
            const auto doc = nlohmann::json::parse(text, nullptr, false);
            if (doc.is_discarded()) return 0;
            std::optional<ActivityRound> round;
            try {
                auto wedge = ActivityRound::ActivityRoundWedge::fromJson(doc, jsonread::Path{});
                round = wedge.toActivityRound(Int2D{1, 2});
            } catch (const std::exception&) {
                return 0;  // rejected with a reason
            }
            checkConverted(*round);
        }
    }
    return 0;
}
