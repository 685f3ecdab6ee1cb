/*
 * Checks how a label turns a text such as "§ok§" into the active language's word and picks a
 * matching font. Each test starts in English with a two-language storage put into the registry,
 * creates labels and then switches with changeLanguage. Shown labels react at once, hidden ones
 * when they are shown again. Texts without a tag, or with ignoreTags set, are left alone.
 */
#include "core/ui/SmartText.h"

#include <gtest/gtest.h>

#include "core/app/AppFixture.h"
#include "account/G.h"
#include "core/storage/SettingsManager.h"
#include "engine/ui/RichText.h"

namespace {

class SmartTextTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        startApp();
        // Selects index 0, English, before the storage wakes, so a language stored earlier cannot
        // decide the outcome.
        SettingsManager::writeGlobalDiskSetting("language", 0);
        engine::GameObject* obj = eng->createObject("TestLanguages");
        obj->setActive(false);
        languages = obj->addComponent<LanguageStorage>();
        // The position in this list is the index that changeLanguage takes: 1 is German. German's
        // 3D font is left empty on purpose for the font test.
        languages->languages = {
            {"English", "en", "English", "", R"({"ok": "OK", "title": "Welcome"})", "en-3d", "en-2d",
             "en-cinzel"},
            {"German", "de", "Deutsch", "", R"({"ok": "Gut", "title": "Willkommen"})", "", "de-2d",
             "de-cinzel"},
        };
        obj->setActive(true);
        G::S->languageStorage = languages;  // the registry's storage for these labels
    }

    // A label as a screen's template sets it: its text and font, then the smart text beside it.
    SmartText* label(const std::string& text, const std::string& font = "en-2d", bool ignoreTags = false) {
        engine::GameObject* obj = eng->createObject("Label");
        // Kept inactive until text, font and ignoreTags are set, because the smart text reads them
        // when it wakes.
        obj->setActive(false);
        auto* rich = obj->addComponent<engine::RichText>();
        rich->text = text;
        rich->fontName = font;
        auto* smart = obj->addComponent<SmartText>();
        smart->ignoreTags = ignoreTags;
        obj->setActive(true);
        return smart;
    }
    static const std::string& text(SmartText* s) { return s->label()->text; }

    LanguageStorage* languages = nullptr;
};

}  // namespace

TEST_F(SmartTextTest, TagFollowsTheLanguageWhileShown) {
    SmartText* shown = label("§ok§");
    SmartText* hidden = label("§title§");
    EXPECT_EQ(text(shown), "OK");
    EXPECT_EQ(text(hidden), "Welcome");

    hidden->gameObject().setActive(false);
    languages->changeLanguage(1);
    EXPECT_EQ(text(shown), "Gut");
    // The old word staying is the proof: a hidden label does no work on a language change.
    EXPECT_EQ(text(hidden), "Welcome") << "a hidden label does not follow";
    hidden->gameObject().setActive(true);
    EXPECT_EQ(text(hidden), "Willkommen") << "it catches up when shown again";
}

TEST_F(SmartTextTest, IgnoredTagsAndPlainTextsStay) {
    SmartText* ignored = label("§ok§", "en-2d", true);
    EXPECT_EQ(text(ignored), "§ok§");
    SmartText* plain = label("Player 7");
    languages->changeLanguage(1);
    EXPECT_EQ(text(ignored), "§ok§");
    EXPECT_EQ(text(plain), "Player 7");

    // Setting a tagged text resolves it at once in the current language, here German, even on a
    // label that began as plain text.
    plain->setTaggedText("§title§");
    EXPECT_EQ(text(plain), "Willkommen");
}

TEST_F(SmartTextTest, MalformedTagIsReportedAndKept) {
    // Neither text has a closing sign. Both are shown as they are, with one report each that names
    // the text and the object.
    for (const char* tag : {"§ok", "§"}) {
        SCOPED_TRACE(tag);
        SmartText* s = label(tag);
        EXPECT_EQ(text(s), tag);
        EXPECT_EQ(reportsContaining(std::string("Malformatted Language Tag:(") + tag + ") (Label)"), 1u);
    }
}

TEST_F(SmartTextTest, FontKindFollowsTheActiveLanguage) {
    SmartText* title = label("§title§", "en-3d");
    SmartText* fancy = label("§ok§", "en-cinzel");
    SmartText* body = label("§ok§", "en-2d");
    // The kind is derived from the font name the label started with, and that kind, not the name,
    // is looked up again in the new language.
    EXPECT_EQ(title->optimalFontType, LanguageStorage::FontType::_3D);
    EXPECT_EQ(title->label()->fontName, "en-3d");
    languages->changeLanguage(1);
    EXPECT_EQ(title->label()->fontName, "de-2d") << "German has no 3D font: its text font";
    EXPECT_EQ(fancy->label()->fontName, "de-cinzel");
    EXPECT_EQ(body->label()->fontName, "de-2d");
}
