/*
 * Checks how texts are found, filled in and switched between languages. The key and placeholder
 * helpers are called as plain functions; the fixture tests run against a started app, where
 * makeStorage writes the stored language and then switches on an object that holds two small
 * dictionaries. Results show in the returned text, the stored setting and the list of reported
 * messages. That list grows during a test, so the counts depend on the order of the lookups. The
 * last test reads the dictionaries that ship with the game.
 */
#include "core/lang/LanguageStorage.h"
#include "guidance/IG.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/app/AppFixture.h"
#include "account/G.h"
#include "core/app/GameInitializer.h"
#include "core/storage/SettingsManager.h"

using json = nlohmann::json;

namespace {

class LanguageTest : public AppFixture {
protected:
    // The servers come up before the app, so the app finds them running when it starts.
    void SetUp() override {
        AppFixture::SetUp();
        startServers();
        startApp();
    }

    // A language storage of two small languages, English and German, with German active.
    LanguageStorage* makeStorage(int active = 1) {
        // Written before the component exists, because it takes its active language from this
        // setting when its object is switched on.
        SettingsManager::writeGlobalDiskSetting("language", active);
        engine::GameObject* obj = eng->createObject("Languages");
        // The object stays off while languages is filled; switched on earlier, the component would
        // start with an empty list.
        obj->setActive(false);
        auto* ls = obj->addComponent<LanguageStorage>();
        // German lacks only_en and has an empty 3d font; the fallback tests rest on these two
        // gaps.
        ls->languages = {
            {"English", "en", "English", "",
             R"({"ok": "OK", "build_hint": "Build!", "only_en": "English only",
                                                 "greet": "Hi {0}, you have {1} gems"})",
             "3d", "2d", "cinzel"},
            {"German", "de", "Deutsch", "", R"({"ok": "Gut", "build_hint": "Bau!", "greet": "Hallo {0}"})",
             "", "2d-de", "cinzel-de"},
        };
        obj->setActive(true);
        return ls;
    }
};

}  // namespace

TEST(LanguageKeys, LowerCasedAsTheGermanCultureDoes) {
    struct Case {
        const char* key;
        const char* lower;
    };
    const Case cases[] = {
        {"Build_Hint", "build_hint"},
        {"ÄÖÜ-ẞ", "äöü-ß"},
        {"ÉCOLE", "école"},
        {"ŁÓDŹ", "łódź"},
        {"ΣΟΦΙΑ", "σοφια"},
        {"ЖЁЛТЫЙ", "жёлтый"},
        {"İI", "ii"},
        {"already lower 123", "already lower 123"},
        {"bad\xff\xfe", "bad\xff\xfe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(LanguageStorage::lowerKey(c.key), c.lower);
    }
}

TEST(LanguagePlaceholders, FillWhatFitsAndKeepTheRest) {
    struct Case {
        const char* pattern;
        std::vector<LanguageStorage::Arg> values;
        const char* text;
        bool misfit;
    };
    // Values are picked by index, so {1}{0}{1} with 1.5 and -3 gives -3, 1.5, -3 run together.
    // Doubled braces stand for one literal brace. A value without a placeholder is no misfit, but
    // a placeholder without a value is: with two values {2} stays as written while {0} is still
    // filled. Names, format suffixes and unpaired braces are kept and flagged too.
    const Case cases[] = {
        {"{0} and {1}", {"a", 2}, "a and 2", false},
        {"{1}{0}{1}", {1.5, -3}, "-31.5-3", false},
        {"{{0}} is {0}", {"x"}, "{0} is x", false},
        {"no placeholders", {"unused"}, "no placeholders", false},
        {"{2} of {0}", {"a", "b"}, "{2} of a", true},
        {"{name}", {"a"}, "{name}", true},
        {"{0:N0}", {5}, "{0:N0}", true},
        {"open {0", {"a"}, "open {0", true},
        {"lone } brace", {}, "lone } brace", true},
        {"{}", {"a"}, "{}", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        // Set anew for each case, so a misfit in one cannot show up in the next.
        bool misfit = false;
        EXPECT_EQ(LanguageStorage::format(c.pattern, c.values, misfit), c.text);
        EXPECT_EQ(misfit, c.misfit);
    }
}

TEST_F(LanguageTest, LooksUpLowerCasedKeysAndFallsBack) {
    auto* ls = makeStorage(1);
    // Starting the app may already have reported something, so the test compares against this
    // count, not against zero.
    const size_t before = reportMessages().size();
    EXPECT_EQ(ls->getText("OK"), "Gut");
    EXPECT_EQ(ls->getText("Build_Hint"), "Bau!");
    EXPECT_EQ(reportMessages().size(), before);

    // Only in English: the English text and exactly one report naming German.
    EXPECT_EQ(ls->getText("only_en"), "English only");
    ASSERT_EQ(reportMessages().size(), before + 1);
    EXPECT_EQ(reportMessages().back(), "LanguageStorage does not contain (de): only_en");

    // In neither: two reports.
    EXPECT_EQ(ls->getText("Nowhere"), "<MISSING>");
    ASSERT_EQ(reportMessages().size(), before + 3);
    // The report names the key as the caller wrote it, although the lookup itself lower-cases it.
    EXPECT_EQ(reportMessages()[before + 1], "LanguageStorage does not contain (de): Nowhere");
    EXPECT_EQ(reportMessages()[before + 2], "LanguageStorage does not contain (no lang): Nowhere");

    // The nullable lookup falls back to English as well; it differs in giving no value where
    // getText gives <MISSING>.
    EXPECT_EQ(ls->getTextNullable("only_en"), "English only");
    EXPECT_EQ(ls->getTextNullable("nowhere"), std::nullopt);
    EXPECT_EQ(reportMessages().size(), before + 3) << "the nullable lookup reports nothing";
}

TEST_F(LanguageTest, FormatsValuesAndReportsAMisfit) {
    auto* ls = makeStorage(0);
    EXPECT_EQ(ls->getText("greet", {"Ann", 12}), "Hi Ann, you have 12 gems");
    EXPECT_EQ(reportsContaining("do not fit"), 0u);
    // One value for two placeholders: {0} is filled and {1} stays visible in the text, so a misfit
    // still yields something readable.
    EXPECT_EQ(ls->getText("greet", {"Ann"}), "Hi Ann, you have {1} gems");
    EXPECT_EQ(reportsContaining("1 values do not fit the text of greet"), 1u);
}

TEST_F(LanguageTest, ChangeOutsideAWorldStoresAndAnnounces) {
    auto* ls = makeStorage(0);
    int raised = 0;
    auto sub = LanguageStorage::languageChanged.subscribe([&] { ++raised; });
    ls->changeLanguage(1);
    EXPECT_EQ(ls->getActiveLangId(), 1);
    EXPECT_EQ(ls->getActiveLang().code, "de");
    EXPECT_EQ(ls->getText("ok"), "Gut");
    // The setting holds the index in the list, not the language code, so the order of the list
    // matters to stored settings.
    EXPECT_EQ(SettingsManager::readGlobalDiskSetting("language"), 1);
    EXPECT_EQ(raised, 1);
    settle();  // shows nothing is sent: a request sent now would reach the server within this
    EXPECT_EQ(servers->mainServer().requestCount("changeLanguage"), 0u);

    // An index outside the list changes nothing.
    ls->changeLanguage(2);
    // With two languages the valid indexes are 0 and 1, so 2 and -1 are the nearest ones outside.
    // Each is reported, and neither raises the event again.
    ls->changeLanguage(-1);
    EXPECT_EQ(ls->getActiveLangId(), 1);
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(reportsContaining("no language at index"), 2u);
}

TEST_F(LanguageTest, ChangeInAWorldTellsTheMainServer) {
    servers->mainServer().handle("changeLanguage", [](const testserver::RecordedRequest&) {
        return testserver::Reply{200, "", "application/json"};
    });
    // In a world: the in-game registry is loaded.
    eng->registerScene("InGameScene", [](engine::Engine& e) { e.createObject("IG")->addComponent<IG>(); });
    eng->loadScene("InGameScene");
    eng->step(0);
    auto* ls = makeStorage(0);
    ls->changeLanguage(1);
    // The request travels in the background, so the test keeps the app running until the server
    // has seen it.
    ASSERT_TRUE(pumpUntil([&] { return servers->mainServer().requestCount("changeLanguage") == 1; }));
    // The server is told the code of the language, not its index.
    EXPECT_EQ(servers->mainServer().requests("changeLanguage").at(0).body, R"({"Item1":"de"})");
}

TEST_F(LanguageTest, FontsFallBackToTheTextFont) {
    auto* ls = makeStorage(1);
    const auto& de = ls->getActiveLang();
    // The empty 3d font of German gives way to its own 2d font, not to the 3d font of English.
    EXPECT_EQ(de.getFont(LanguageStorage::FontType::_3D), "2d-de") << "no 3D font set";
    EXPECT_EQ(de.getFont(LanguageStorage::FontType::CINZEL), "cinzel-de");
    EXPECT_EQ(de.getFont(LanguageStorage::FontType::_2D), "2d-de");
    EXPECT_EQ(ls->getMyFontType("3d"), LanguageStorage::FontType::_3D);
    EXPECT_EQ(ls->getMyFontType("cinzel"), LanguageStorage::FontType::CINZEL);
    EXPECT_EQ(ls->getMyFontType("2d"), LanguageStorage::FontType::_2D);
    EXPECT_EQ(ls->getMyFontType("anything"), LanguageStorage::FontType::_2D);
}

TEST_F(LanguageTest, StoredLanguageOutsideTheListFallsBack) {
    // The list below has two entries, so 7 lies outside it and the first language takes over.
    SettingsManager::writeGlobalDiskSetting("language", 7);
    engine::GameObject* obj = eng->createObject("Languages");
    obj->setActive(false);
    auto* ls = obj->addComponent<LanguageStorage>();
    ls->languages = {{"English", "en", "English", "", R"({"ok": "OK"})", "", "", ""},
                     {"German", "de", "Deutsch", "", "not json", "", "", ""}};
    obj->setActive(true);
    EXPECT_EQ(ls->getActiveLangId(), 0);
    EXPECT_EQ(reportsContaining("SETTING language holds 7"), 1u);
    // A damaged dictionary is reported and reads as empty: English answers.
    ls->changeLanguage(1);
    EXPECT_EQ(reportsContaining("the dictionary of de is damaged"), 1u);
    // German is still the active language here; its empty dictionary sends the lookup on to
    // English.
    EXPECT_EQ(ls->getText("ok"), "OK");
}

TEST_F(LanguageTest, DefaultLanguageFollowsTheDevice) {
    // A fresh start on a German device picks German from the shipped languages.
    eng.reset();
    eng = std::make_unique<engine::Engine>();
    // A data folder of its own, so that no language stored by the set-up is found. Folder and
    // device language are both set before startApp, which makes the choice.
    eng->app().persistentDataPath = (dataFolder / "german-device").string();
    eng->app().systemLanguage = "German";
    startApp();
    EXPECT_EQ(SettingsManager::readGlobalDiskSetting("language"), 1);
    EXPECT_EQ(G::S->languageStorage->getActiveLang().code, "de");
    EXPECT_EQ(G::S->languageStorage->getText("and"), "und");

    // The device language is read at each call, so changing it on the running engine is enough. A
    // name without a matching language gives index 0.
    eng->app().systemLanguage = "Klingon";
    EXPECT_EQ(LanguageStorage::defaultLanguageIndex(), 0);
}

TEST(ShippedLanguages, EveryLanguageHasEveryEnglishKey) {
    auto langs = LanguageStorage::shippedLanguages(GameInitializer::defaultDataFolder() / "lang");
    ASSERT_GE(langs.size(), 2u);
    // English has to come first, since index 0 is what an unknown device language or a bad stored
    // index falls back to.
    EXPECT_EQ(langs[0].code, "en");
    const auto english = json::parse(langs[0].translationJson);
    for (const auto& lang : langs) {
        SCOPED_TRACE(lang.code);
        const auto dict = json::parse(lang.translationJson);
        ASSERT_TRUE(dict.is_object());
        // Checked from English outwards: a key missing from a translation fails here, while an
        // extra key in a translation merely has to hold a text.
        for (const auto& [key, text] : english.items()) {
            EXPECT_TRUE(dict.contains(key)) << key;
            EXPECT_EQ(key, LanguageStorage::lowerKey(key)) << "keys are stored lower-case";
        }
        for (const auto& [key, text] : dict.items()) EXPECT_TRUE(text.is_string()) << key;
    }
}
