// The reader of my per-world remote settings text ("getSettings") on arbitrary bytes: a text reads or is
// rejected with a reason, never crashes, and it reads exactly when the settings store takes it, so a
// text the load accepts can never fail the entry into the world.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "core/storage/SettingsManager.h"
#include "world/loading/WorldStateAnswers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto read = worldstate::readRemoteSettingsText(text, &error);
    if (!read && error.empty()) std::abort();
    if (read && !read->is_object()) std::abort();
    bool taken = true;
    try {
        SettingsManager::initRemoteWorldSettings(std::string(text));
    } catch (const std::exception&) {
        taken = false;
    }
    if (taken != read.has_value()) std::abort();
    return 0;
}
