/*
 * Parses the translation JSON of each shipped language and checks that a fixed list of keys, plus
 * one explanation key per entity type, leads to a non-empty string.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/app/GameInitializer.h"
#include "core/lang/LanguageStorage.h"
#include "core/types/WorldEnums.h"

// Every key the map canvas, the banners and the map pop-ups show has a text in every shipped language.
TEST(MapTexts, EveryShippedLanguageHasThem) {
    std::vector<std::string> keys = {"unitmustbeinownterritory",
                                     "unitwillbedeletednextround",
                                     "cityfound_successmessage",
                                     "cities_cannot_be_on_ruin",
                                     "cities_cannot_be_in_claimed_territory",
                                     "cities_must_be_x_fields_apart",
                                     "onlyinplaymode",
                                     "unit_upgrade_info",
                                     "keep_or_destroy",
                                     "happy",
                                     "neutral",
                                     "angry",
                                     "productionbonusmoral",
                                     "researchspeedbonusmoral",
                                     "buildingspeedbonusmoral",
                                     "collectingspeedbonusmoral",
                                     "trainingtimebonusmoral",
                                     "replaymode_explanation",
                                     "piratebase_explanation",
                                     "city_explanation1",
                                     "piratebase-difficulty0",
                                     "SPEARMAN0"};
    // Walks the numeric values of PlayerEntityType from 0 up to and including PIRATEBASELAND, so
    // the values must run without gaps; a type placed after PIRATEBASELAND gets no check here.
    for (int32_t t = 0; t <= static_cast<int32_t>(PlayerEntityType::PIRATEBASELAND); ++t)
        keys.push_back(enumName(static_cast<PlayerEntityType>(t)) + "_explanation");
    const auto langs = LanguageStorage::shippedLanguages(GameInitializer::defaultDataFolder() / "lang");
    // With no language found, the loops below would check nothing and the test would pass.
    ASSERT_FALSE(langs.empty());
    for (const auto& lang : langs) {
        const auto dict = nlohmann::json::parse(lang.translationJson);
        for (const auto& key : keys) {
            SCOPED_TRACE(lang.code + " " + key);
            // The lookup uses lowerKey(key), so keys with capitals such as SPEARMAN0 can stand in
            // the list as they are.
            const auto it = dict.find(LanguageStorage::lowerKey(key));
            // A missing key ends the whole test, because the next line dereferences the iterator;
            // an empty text is only recorded and the loop goes on.
            ASSERT_NE(it, dict.end());
            EXPECT_TRUE(it->is_string() && !it->get<std::string>().empty());
        }
    }
}
