// The entity JSON reader (and the action and player readers beside it) on arbitrary text: a record
// reads or is rejected with a reason, never crashes; what reads writes back to JSON that reads again
// to the same JSON.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "world/model/Entity.h"
#include "world/model/EntityAction.h"
#include "world/model/Player.h"
#include "world/model/PlayerEntitySerializationNameBinder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const auto doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded()) return 0;
    std::string error;
    switch (data[0] % 3) {
        case 0: {
            const auto& settings = Entity::ENTITY_SERIALIZATION_NAME_BINDER;
            auto entity = settings.tryRead(doc, &error);
            if (!entity) {
                if (error.empty()) std::abort();
                return 0;
            }
            const nlohmann::json written = settings.write(*entity);
            auto back = settings.tryRead(written, &error);
            if (!back || settings.write(*back) != written) std::abort();
            break;
        }
        case 1: {
            auto action = EntityAction::tryFromJson(doc, &error);
            if (!action) {
                if (error.empty()) std::abort();
                return 0;
            }
            const nlohmann::json written = action->toJson();
            auto back = EntityAction::tryFromJson(written, &error);
            if (!back || back->toJson() != written) std::abort();
            break;
        }
        default: {
            auto player = Player::playerJsonSerializerSettings.tryRead(doc, &error);
            if (!player && error.empty()) std::abort();
            break;
        }
    }
    return 0;
}
