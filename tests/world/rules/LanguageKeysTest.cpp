#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "RulesTestSupport.h"
#include "core/lang/LanguageStorage.h"
#include "world/rules/ConfigManager.h"
#include "world/rules/RulesContext.h"

namespace {

// The rules' texts as they ask for them, recorded lower-cased as the language storage looks them up.
class KeyRecorder final : public RulesContext {
public:
    KeyRecorder() { RulesContext::install(this); }
    ~KeyRecorder() override { RulesContext::install(nullptr); }
    std::string getText(std::string_view key) const override {
        keys.insert(LanguageStorage::lowerKey(key));
        return std::string(key);
    }
    mutable std::set<std::string> keys;
};

nlohmann::json bundled(const std::string& code) {
    std::ifstream in(std::filesystem::path(SOURCE_DIR) / "data" / "lang" / (code + ".json"),
                     std::ios::binary);
    return nlohmann::json::parse(in, nullptr, false);
}

// Every name and description that the local world's rules tables give a player (research, units at
// each level, unit groups, buildings, items at each level) has a text in both bundled languages.
TEST(LanguageKeys, TheLocalWorldsRulesHaveTheirTexts) {
    rulestest::loadFixtureConfig();
    KeyRecorder recorder;
    for (const auto& r : ConfigManager::getResearchConfigs()) {
        r.getTranslatedName();
        r.getTranslatedDesc();
    }
    for (const auto& unit : ConfigManager::getUnitSeriesConfigs()) {
        for (size_t level = 0; level < unit.levels.size(); ++level) {
            unit.getTranslatedName(static_cast<int32_t>(level));
            unit.getTranslatedDesc(static_cast<int32_t>(level));
        }
        unit.getTranslatedUnitGroup();
    }
    for (const auto& building : ConfigManager::getBuildingConfigs()) building.getTranslatedName();
    for (const auto& series : ConfigManager::tables().itemSeries)
        for (size_t level = 0; level < series.level.size(); ++level)
            series.getTranslatedName(static_cast<int32_t>(level));
    ASSERT_GT(recorder.keys.size(), 200u) << "the tables were read";

    for (const char* code : {"en", "de"}) {
        const nlohmann::json dict = bundled(code);
        ASSERT_TRUE(dict.is_object()) << code;
        std::string missing;
        for (const std::string& key : recorder.keys)
            if (!dict.contains(key)) missing += " " + key;
        EXPECT_EQ(missing, "") << code << " lacks these keys";
    }
}

}  // namespace
