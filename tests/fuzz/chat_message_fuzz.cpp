// The chat message and chat history readers on arbitrary JSON text: they never throw or crash, and a
// message that reads writes a text that reads back as the same message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "menus/social/ChatMenu.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const nlohmann::json j =
        nlohmann::json::parse(std::string(reinterpret_cast<const char*>(data), size), nullptr, false);
    if (j.is_discarded()) return 0;
    if (const auto m = ChatMenu::ChatMessage::fromJson(j)) {
        const auto back = ChatMenu::ChatMessage::fromJson(nlohmann::json::parse(m->toJson()));
        if (!back || !(*back == *m)) std::abort();
    }
    ChatMenu::readChats(j, {1, 2});
    return 0;
}
