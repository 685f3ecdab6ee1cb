// Reading the world configuration document: initWorldConfig on a scaled-up copy of the test fixture
// (200 researches, 20 unit series, 11 buildings with 30 levels each), side by side with a plain JSON
// parse of the same text; and the lookups that every rule formula makes into the tables read.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "world/rules/ConfigManager.h"

namespace {

using nlohmann::json;

json scaledDocument() {
    // The fixture lives beside the sources; the build compiles this file by its full path.
    const auto path = std::filesystem::path(__FILE__).parent_path().parent_path() /
                      "tests/data/worldconfig/worldconfig.json";
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("fixture document not found");
    std::stringstream ss;
    ss << in.rdbuf();
    json doc = json::parse(ss.str());

    json& research = doc["researchtree"];
    const json base = research;
    for (size_t id = base.size(); id < 200; ++id) {
        json r = base[id % base.size()];
        r["id"] = id;
        research.push_back(std::move(r));
    }
    json& units = doc["unitlist"];
    while (units.size() < 20) units.push_back(units[3]);
    for (json& b : doc["buildinglist"]["citybuildinglist"]) {
        json& levels = b["levels"];
        const json last = levels.back();
        while (levels.size() < 30) {
            json l = last;
            l["level"] = levels.size();
            l["duration"] = last["duration"].get<int64_t>() * static_cast<int64_t>(levels.size());
            levels.push_back(std::move(l));
        }
    }
    return doc;
}

const std::string& documentText() {
    static const std::string text = scaledDocument().dump();
    return text;
}

void BM_PlainJsonParse(benchmark::State& state) {
    const std::string& text = documentText();
    for (auto _ : state) {
        json doc = json::parse(text);
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PlainJsonParse)->Unit(benchmark::kMicrosecond);

void BM_InitWorldConfig(benchmark::State& state) {
    const json doc = json::parse(documentText());
    for (auto _ : state) {
        std::string error;
        if (!ConfigManager::initWorldConfig(doc, 1, &error)) state.SkipWithError(error.c_str());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * documentText().size()));
}
BENCHMARK(BM_InitWorldConfig)->Unit(benchmark::kMicrosecond);

void BM_ParseThenInitWorldConfig(benchmark::State& state) {
    const std::string& text = documentText();
    for (auto _ : state) {
        std::string error;
        if (!ConfigManager::initWorldConfig(json::parse(text), 1, &error)) state.SkipWithError(error.c_str());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseThenInitWorldConfig)->Unit(benchmark::kMicrosecond);

// One lookup by position: a building level, then a unit level, cycling through the tables.
void BM_LookupBuildingAndUnitLevel(benchmark::State& state) {
    std::string error;
    if (!ConfigManager::initWorldConfig(json::parse(documentText()), 1, &error))
        state.SkipWithError(error.c_str());
    const auto buildings = static_cast<int32_t>(ConfigManager::getBuildingConfigs().size());
    int32_t i = 0;
    for (auto _ : state) {
        const auto type = static_cast<BuildingType>(i % buildings);
        benchmark::DoNotOptimize(&ConfigManager::getBuildingConfig(type).levelAt(i % 30));
        benchmark::DoNotOptimize(&ConfigManager::getUnitConfig(PlayerEntityType::SPEARMAN, i % 5));
        ++i;
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_LookupBuildingAndUnitLevel);

}  // namespace
