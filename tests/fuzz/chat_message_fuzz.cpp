// The chat message and chat history readers on arbitrary JSON text: they never throw or crash, a
// message that reads writes a text that reads back as the same message, and the report of a value
// that does not read stays within what a report carries, however large or deep the value. The
// dictionary and seeds carry values nested far deeper than a stack frame per level would survive,
// alone and inside a history, so the runs reach those reports.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "FuzzSeeds.h"
#include "core/net/JsonRecordReader.h"
#include "core/net/ResponsibleBehaviour.h"
#include "menus/social/ChatMenu.h"

namespace {

std::string nested(size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    std::cerr.rdbuf(nullptr);  // every unreadable message is reported to the error log
    FuzzSeeds::install(
        argc, argv,
        {"[", "]", "{", "}", "[[[[[[[[", "]]]]]]]]", "{\"Item1\":-1,\"Item2\":[", "]}]",
         "{\"text\":", "{\"evt\":{\"type\":8,\"parameters\":[", "{\"ping\":{\"pos\":\"1-1\"}}",
         std::string(64, '['), std::string(64, ']')},
        {nested(20'000), R"([{"Item1":-1,"Item2":[)" + nested(20'000) + R"(,{"sender":3,"text":"a"}]}])",
         R"({"text":"hi","evt":{"type":8,"parameters":[)" + nested(20'000) + "]}}"});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const nlohmann::json j =
        nlohmann::json::parse(std::string(reinterpret_cast<const char*>(data), size), nullptr, false);
    if (j.is_discarded()) return 0;
    if (const auto m = ChatMenu::ChatMessage::fromJson(j)) {
        const auto back = ChatMenu::ChatMessage::fromJson(nlohmann::json::parse(m->toJson()));
        if (!back || !(*back == *m)) std::abort();
    } else {
        // What the chat menu reports of a live line that is no message.
        const size_t cap = ResponsibleBehaviour::MAX_REPORTED_BODY_BYTES;
        if (jsonread::reportText(j, cap).size() > cap + 3) std::abort();
    }
    ChatMenu::readChats(j, {1, 2});
    return 0;
}
