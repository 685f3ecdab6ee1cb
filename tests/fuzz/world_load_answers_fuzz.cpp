// The world load's readers of its small answers (ping, world details, spawn status, configuration hash,
// rounds) on arbitrary JSON: an answer reads or is rejected with a reason, never crashes, and what
// reads lies in the ranges the load relies on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "world/loading/WorldStateAnswers.h"

namespace {

template <class T>
bool rejectedWithAReason(const std::optional<T>& read, const std::string& error) {
    if (!read && error.empty()) std::abort();
    return !read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const auto answer = nlohmann::json::parse(text, nullptr, false);
    if (answer.is_discarded()) return 0;
    std::string error;
    switch (data[0] % 5) {
        case 0:
            rejectedWithAReason(worldstate::readPing(answer, &error), error);
            break;
        case 1: {
            const auto details = worldstate::readWorldDetails(answer, &error);
            if (rejectedWithAReason(details, error)) break;
            if (details->mapsize <= 0 || details->mapsize > 32767) std::abort();
            break;
        }
        case 2: {
            const auto status = worldstate::readSpawnStatus(answer, &error);
            if (rejectedWithAReason(status, error)) break;
            const auto result = static_cast<int32_t>(status->result);
            if (result < 0 || result > 3) std::abort();
            break;
        }
        case 3:
            rejectedWithAReason(worldstate::readConfigHash(answer, &error), error);
            break;
        default: {
            const auto rounds = worldstate::readTicksPerRound(answer, &error);
            if (rejectedWithAReason(rounds, error)) break;
            if (rounds->size() != answer.size()) std::abort();  // every entry, none twice
            for (const auto& [round, ticks] : *rounds)
                if (ticks < 0) std::abort();
            break;
        }
    }
    return 0;
}
