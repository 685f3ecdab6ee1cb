// A "getChats" answer of 200 chats with 100 messages each applied to the chat menu (read, ranked, 200
// cards built, the selected chat's 30 rows shown, the old cards destroyed), beside a plain JSON parse
// of the same text, the least any reader of it has to do.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/RectTransform.h"
#include "menus/social/ChatMenu.h"

namespace {

using nlohmann::json;

constexpr int CHATS = 200;
constexpr int MESSAGES = 100;

std::string makeAnswer() {
    json chats = json::array();
    for (int c = 0; c < CHATS; ++c) {
        const int64_t id = c == 0 ? -1 : c == 1 ? -2 : 5'000 + c;
        json messages = json::array();
        for (int m = 0; m < MESSAGES; ++m) {
            json msg = {{"type", 0},
                        {"timestamp", 1'767'225'600'000 + c * 7'919 + m * 1'000},
                        {"round", 3},
                        {"sender", m % 2 ? id : 1'000},
                        {"receiver", id < 0 ? id : 1'000},
                        {"text", "message number " + std::to_string(m)}};
            if (m % 10 == 0)
                msg["ping"] = {{"pos", "12-7"}, {"playerId", 1'000}, {"entityType", 3}, {"entityLevel", 1}};
            messages.push_back(std::move(msg));
        }
        chats.push_back({{"Item1", id}, {"Item2", std::move(messages)}});
    }
    return chats.dump();
}

void BM_ChatHistoryApplied(benchmark::State& state) {
    const std::string text = makeAnswer();
    engine::Engine eng;
    engine::GameObject* canvas = eng.createObject("Canvas");
    canvas->addComponent<engine::RectTransform>();
    ChatMenu* menu = ChatMenu::build(*canvas);
    for (auto _ : state) {
        auto chats = ChatMenu::readChats(json::parse(text), {});
        menu->applyChats(std::move(*chats), std::nullopt);
        eng.step(0);
        benchmark::DoNotOptimize(menu->existingChats.size());
    }
}
BENCHMARK(BM_ChatHistoryApplied)->Unit(benchmark::kMillisecond);

void BM_ChatHistoryPlainParse(benchmark::State& state) {
    const std::string text = makeAnswer();
    for (auto _ : state) benchmark::DoNotOptimize(json::parse(text).size());
}
BENCHMARK(BM_ChatHistoryPlainParse)->Unit(benchmark::kMillisecond);

}  // namespace
