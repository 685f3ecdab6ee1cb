#pragma once

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Component.h"
#include "engine/Event.h"

// The languages of the game, the active language's dictionary and the English one behind it, and the
// announcement of a change of language. An app-wide component of the registry G: every text the
// player sees is looked up here by its key.
class LanguageStorage final : public engine::Component {
public:
    enum class FontType : int32_t { _3D = 0, _2D = 1, CINZEL = 2 };

    // One supported language, as the app's template sets it.
    struct Lang {
        std::string language;         // the engine's system-language value this entry stands for
        std::string code;             // sent to the main server
        std::string name;             // display name in the language picker
        std::string logo;             // the picker's flag sprite
        std::string translationJson;  // UTF-8 text of one flat JSON object: lower-case key -> text
        std::string _3D;              // fonts by kind; empty when not set
        std::string _2D;
        std::string cinzel;

        // The font of that kind, falling back to _2D when it is not set.
        const std::string& getFont(FontType type) const;
    };

    // One value filling a "{0}"-style placeholder: a text or a number in its shortest exact form.
    class Arg {
    public:
        Arg(std::string_view s) : text(s) {}
        Arg(const char* s) : text(s) {}
        Arg(const std::string& s) : text(s) {}
        template <class N, std::enable_if_t<std::is_arithmetic_v<N> && !std::is_same_v<N, bool>, int> = 0>
        Arg(N n) {
            char buf[64];
            auto res = std::to_chars(buf, buf + sizeof buf, n);
            text.assign(buf, res.ptr);
        }
        Arg(bool b) : text(b ? "True" : "False") {}
        const std::string& str() const { return text; }

    private:
        std::string text;
    };

    static constexpr const char* missingText = "<MISSING>";

    // Index 0 is English, the fallback. Set when the template is built, before the component wakes.
    std::vector<Lang> languages;

    // The translation in the active language, else (reported) in English, else (reported twice)
    // "<MISSING>". Keys are compared lower-cased.
    std::string getText(std::string_view key) const;
    // The translation with "{0}", "{1}", ... filled from values; "{{" and "}}" stand for braces. A
    // placeholder without a value, or a brace that is no placeholder, stays as it stands, reported.
    std::string getText(std::string_view key, const std::vector<Arg>& values) const;
    // Active language, else English, else none; nothing is reported.
    std::optional<std::string> getTextNullable(std::string_view key) const;
    const Lang& getActiveLang() const;
    int32_t getActiveLangId() const;
    FontType getMyFontType(const std::string& font) const;
    // Switches the language, stores it in the setting "language", tells the main server while a world
    // is played, then raises languageChanged. An index outside the list is reported and ignored.
    void changeLanguage(int32_t index);

    static engine::Event<> languageChanged;

    // The default of the setting "language": the first language whose system language is the device's,
    // else 0.
    static int32_t defaultLanguageIndex();
    // Keys lower-cased as the German culture does it (ASCII, Latin-1, Latin Extended-A, Greek,
    // Cyrillic); other characters stay as they are.
    static std::string lowerKey(std::string_view key);
    // Fills placeholders as getText with values does; misfit tells whether anything did not fit.
    static std::string format(std::string_view pattern, const std::vector<Arg>& values, bool& misfit);
    // The languages the game ships, with their dictionaries read from folder (files "<code>.json").
    // A file that cannot be read leaves that language's dictionary empty, reported when it is parsed.
    static std::vector<Lang> shippedLanguages(const std::filesystem::path& folder);

    void awake() override;
    void onDestroy() override;

private:
    nlohmann::json parseDictionary(int32_t index) const;
    std::optional<std::string> lookup(const nlohmann::json& dict, const std::string& k) const;
    static bool inGame();

public:
    // Whether the in-game registry is loaded (IG.S), installed at start-up by the layer that holds it.
    // Uninstalled, the active scene's name tells.
    static inline std::function<bool()> inGameRegistryLoaded;

    mutable std::shared_mutex lock;  // guards the two dictionaries and activeLanguage
    int32_t activeLanguage = 0;
    nlohmann::json englishDictionary = nlohmann::json::object();
    nlohmann::json activeDictionary = nlohmann::json::object();
};
