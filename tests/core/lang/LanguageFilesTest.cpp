#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "core/lang/LanguageStorage.h"

namespace {

nlohmann::json bundled(const std::string& code) {
    std::ifstream in(std::filesystem::path(SOURCE_DIR) / "data" / "lang" / (code + ".json"),
                     std::ios::binary);
    return nlohmann::json::parse(in, nullptr, false);
}

// The bundled languages hold the same keys, each lower-case as the lookups make them, each with a
// text: a key without a German translation holds the English text there, never nothing.
TEST(LanguageFiles, EnglishAndGermanHoldTheSameKeysEachWithAText) {
    const nlohmann::json en = bundled("en"), de = bundled("de");
    ASSERT_TRUE(en.is_object()) << "en.json is no JSON object";
    ASSERT_TRUE(de.is_object()) << "de.json is no JSON object";
    for (const auto& [code, dict, other] : {std::tuple{"en", &en, &de}, std::tuple{"de", &de, &en}}) {
        for (const auto& [key, text] : dict->items()) {
            SCOPED_TRACE(std::string(code) + ": " + key);
            EXPECT_EQ(LanguageStorage::lowerKey(key), key);
            EXPECT_TRUE(text.is_string() && !text.get<std::string>().empty());
            EXPECT_TRUE(other->contains(key)) << "missing in the other language";
        }
    }
}

}  // namespace
