/*
 * Looks up the game's texts by key in two JSON dictionaries, the active language's and the English
 * one behind it. awake picks the language from the settings, parses both dictionaries and installs
 * getText as the text source of Utils; onDestroy takes it out again. A key is lower-cased,
 * searched in the active dictionary and then in the English one, and its placeholders are filled
 * by format. Lookups share the lock, while awake and changeLanguage hold it alone just for the
 * swap, so parsing, reports and listeners run outside it. Problems with texts and dictionaries are
 * reported and answered with a fallback.
 */
#include "core/lang/LanguageStorage.h"

#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "core/app/CoreServices.h"
#include "core/geometry/Utils.h"
#include "core/net/MyTaskManager.h"
#include "core/storage/SettingsManager.h"
#include "engine/Engine.h"

engine::Event<> LanguageStorage::languageChanged;

namespace {

// The settings make the default of "language" from the system language. Filled before main, so that
// every program that has the languages gives it.
[[maybe_unused]] const bool defaultLanguageGiven = [] {
    // Only the function's address is stored here; the languages are not touched until a default is
    // asked for, when the registry may exist.
    SettingsManager::defaultLanguageIndex = &LanguageStorage::defaultLanguageIndex;
    return true;
}();

// Wraps the message in an exception object without throwing it, so the caller carries on with its
// fallback.
void report(const std::string& message) {
    MyTaskManager::reportException(std::runtime_error(message));
}

// ---- UTF-8 lower-casing

// Decodes one code point at s[i]; advances i. Returns -1 (and advances one byte) for a broken sequence.
int32_t decode(std::string_view s, size_t& i) {
    // Unsigned, because a plain char may be negative for bytes from 0x80 up and the shifts below
    // would then misjudge the length.
    auto b = static_cast<unsigned char>(s[i]);
    // The leading bits give the length. For C3 A9 the first byte says two bytes and leaves 3;
    // adding the six bits 0x29 gives 0xE9.
    int len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + static_cast<size_t>(len) > s.size()) {
        ++i;
        return -1;
    }
    int32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < len; ++k) {
        auto c = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
        // A following byte must start with the bits 10. If not, only the first byte is skipped, so
        // a valid character right after a broken one is still decoded.
        if ((c >> 6) != 0x2) {
            ++i;
            return -1;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    i += static_cast<size_t>(len);
    return cp;
}

// The reverse of decode: the ranges choose one to four bytes, so 0xE9 becomes C3 A9 again. The
// code point must not be negative; lowerKey keeps decode's -1 away from here.
void encode(int32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The simple lower-case mapping of the scripts the game's texts use; the German culture has no
// special rules of its own (unlike Turkish, I maps to i).
int32_t lower(int32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c < 0xC0) return c;
    // 0xD7 is the multiplication sign, which sits among the capitals but has no lower case.
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
    if (c == 0x130) return 'i';
    if (c == 0x178) return 0xFF;
    // Capitals and small letters alternate here, capitals on even numbers: 0x100 becomes 0x101,
    // and 0x101 stays.
    if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
        return (c % 2 == 0) ? c + 1 : c;
    // In these runs the capitals are the odd numbers, so the parity test is turned round: 0x139
    // becomes 0x13A.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c % 2 == 1) ? c + 1 : c;
    if (c == 0x386) return 0x3AC;
    if (c >= 0x388 && c <= 0x38A) return c + 37;
    if (c == 0x38C) return 0x3CC;
    if (c == 0x38E || c == 0x38F) return c + 63;
    if ((c >= 0x391 && c <= 0x3A1) || (c >= 0x3A3 && c <= 0x3AB)) return c + 32;
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    if (c == 0x1E9E) return 0xDF;  // capital sharp s
    return c;
}

}  // namespace

// Only the key asked for is lower-cased, not the keys of the dictionaries; an entry with a capital
// in its JSON key is therefore never found.
std::string LanguageStorage::lowerKey(std::string_view key) {
    std::string out;
    out.reserve(key.size());
    size_t i = 0;
    while (i < key.size()) {
        size_t start = i;
        int32_t cp = decode(key, i);
        if (cp < 0)
            out.append(key.substr(start, i - start));  // a broken byte is kept as it is
        else
            encode(lower(cp), out);
    }
    return out;
}

// Works in one pass from left to right and does not scan inserted values again, so braces inside a
// value stay plain text. "{0}/{1}" with 3 and 5 gives "3/5"; with 3 alone it gives "3/{1}" and
// sets misfit.
std::string LanguageStorage::format(std::string_view pattern, const std::vector<Arg>& values, bool& misfit) {
    misfit = false;
    std::string out;
    out.reserve(pattern.size() + 16);
    size_t i = 0;
    while (i < pattern.size()) {
        char c = pattern[i];
        // Doubled braces must be tested before the single one, or "{{" would be taken for the
        // start of a placeholder.
        if (c == '{' && i + 1 < pattern.size() && pattern[i + 1] == '{') {
            out += '{';
            i += 2;
        } else if (c == '}' && i + 1 < pattern.size() && pattern[i + 1] == '}') {
            out += '}';
            i += 2;
        } else if (c == '{') {
            size_t close = pattern.find('}', i + 1);
            // Without a closing brace the whole rest is copied unchanged and the scan ends.
            if (close == std::string_view::npos) {
                misfit = true;
                out.append(pattern.substr(i));
                break;
            }
            std::string_view inner = pattern.substr(i + 1, close - i - 1);
            size_t index = 0;
            auto [end, ec] = std::from_chars(inner.data(), inner.data() + inner.size(), index);
            // Only bare digits count, nine at most. "{}", "{ 0}" and "{0:N2}" are no placeholders
            // here and stay in the text.
            bool plain = !inner.empty() && inner.size() <= 9 && ec == std::errc() &&
                         end == inner.data() + inner.size();
            if (plain && index < values.size()) {
                out += values[index].str();
            } else {
                misfit = true;
                out.append(pattern.substr(i, close - i + 1));
            }
            i = close + 1;
        } else {
            if (c == '}') misfit = true;  // a lone closing brace is kept
            out += c;
            ++i;
        }
    }
    return out;
}

// _2D is returned even when it is empty itself. The reference points into this Lang and lives no
// longer than it.
const std::string& LanguageStorage::Lang::getFont(FontType type) const {
    if (type == FontType::CINZEL && !cinzel.empty()) return cinzel;
    if (type == FontType::_3D && !_3D.empty()) return _3D;
    return _2D;
}

// ---- lookups

std::optional<std::string> LanguageStorage::lookup(const nlohmann::json& dict, const std::string& k) const {
    auto it = dict.find(k);
    // A value that is not a string counts as missing, so the caller falls back instead of getting
    // a JSON type error.
    if (it == dict.end() || !it->is_string()) return std::nullopt;
    // Returns a copy, which stays valid after the caller gives up the lock and the dictionary is
    // replaced.
    return it->get<std::string>();
}

std::string LanguageStorage::getText(std::string_view key) const {
    std::string k = lowerKey(key);
    std::string code;
    {
        // The lock ends with this block, before report is called, so foreign code does not run
        // while it is held. The language code is copied out for the same reason.
        std::shared_lock guard(lock);
        if (auto t = lookup(activeDictionary, k)) return *t;
        if (activeLanguage >= 0 && static_cast<size_t>(activeLanguage) < languages.size())
            code = languages[static_cast<size_t>(activeLanguage)].code;
    }
    report("LanguageStorage does not contain (" + code + "): " + std::string(key));
    {
        // Taken anew after the report. If the language changed in between, nothing is lost, as
        // only the English dictionary is read here.
        std::shared_lock guard(lock);
        if (auto t = lookup(englishDictionary, k)) return *t;
    }
    report("LanguageStorage does not contain (no lang): " + std::string(key));
    return missingText;
}

std::string LanguageStorage::getText(std::string_view key, const std::vector<Arg>& values) const {
    bool misfit = false;
    // getText returns a copy, so filling needs no lock. A missing key yields "<MISSING>", which
    // has no placeholders, so the values are dropped without a misfit report.
    std::string text = format(getText(key), values, misfit);
    if (misfit) {
        report("LanguageStorage: " + std::to_string(values.size()) + " values do not fit the text of " +
               std::string(key));
    }
    return text;
}

std::optional<std::string> LanguageStorage::getTextNullable(std::string_view key) const {
    std::string k = lowerKey(key);
    // One lock covers both lookups, so both see the same state of the dictionaries.
    std::shared_lock guard(lock);
    if (auto t = lookup(activeDictionary, k)) return t;
    return lookup(englishDictionary, k);
}

const LanguageStorage::Lang& LanguageStorage::getActiveLang() const {
    std::shared_lock guard(lock);
    if (languages.empty()) throw std::logic_error("LanguageStorage has no languages");
    // The reference outlives the lock, which does not guard the list itself; changing languages
    // after set-up could leave callers with a dangling reference. An index outside the list
    // throws.
    return languages.at(static_cast<size_t>(activeLanguage));
}

int32_t LanguageStorage::getActiveLangId() const {
    std::shared_lock guard(lock);
    return activeLanguage;
}

LanguageStorage::FontType LanguageStorage::getMyFontType(const std::string& font) const {
    // Without the test for an empty name, it would match a font that is not set in the first
    // language.
    if (languages.empty() || font.empty()) return FontType::_2D;
    // Names are compared with the first language's fonts only, so a font used just by another
    // language counts as _2D.
    if (font == languages[0]._3D) return FontType::_3D;
    if (font == languages[0].cinzel) return FontType::CINZEL;
    return FontType::_2D;
}

// ---- set-up and change

nlohmann::json LanguageStorage::parseDictionary(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= languages.size()) return nlohmann::json::object();
    const Lang& lang = languages[static_cast<size_t>(index)];
    try {
        // Malformed or empty text throws here, and valid JSON that is no object throws below; both
        // end in the same handler. A damaged language thus costs only its own texts, which then
        // come from English.
        auto dict = nlohmann::json::parse(lang.translationJson);
        if (!dict.is_object())
            throw std::runtime_error(std::string("holds ") + dict.type_name() + ", not an object");
        return dict;
    } catch (const std::exception& e) {
        report("LanguageStorage: the dictionary of " + lang.code + " is damaged: " + e.what());
        return nlohmann::json::object();
    }
}

int32_t LanguageStorage::defaultLanguageIndex() {
    const CoreServices* g = CoreServices::S;
    const engine::Engine* eng = engine::Engine::current();
    // Index 0 is also the answer while the registry, the component or the engine does not exist
    // yet.
    if (!g || !g->languageStorage || !eng) return 0;
    const auto& langs = g->languageStorage->languages;
    for (size_t i = 0; i < langs.size(); ++i)
        if (langs[i].language == eng->app().systemLanguage) return static_cast<int32_t>(i);
    return 0;
}

void LanguageStorage::awake() {
    int32_t index = SettingsManager::readGlobalDiskSettingAs<int32_t>("language");
    // The stored index may come from a longer list of languages, so it is checked before it is
    // used.
    if (index < 0 || static_cast<size_t>(index) >= languages.size()) {
        report("SETTING language holds " + std::to_string(index) +
               ", which is no language; the default is used");
        index = defaultLanguageIndex();
        if (index < 0 || static_cast<size_t>(index) >= languages.size()) index = 0;
    }
    // Both dictionaries are parsed before the lock is taken, then swapped in together with the
    // index, so no reader waits for the parsing or sees a mix. When English is active it is parsed
    // once and copied.
    auto english = parseDictionary(0);
    auto active = index == 0 ? english : parseDictionary(index);
    {
        std::unique_lock guard(lock);
        activeLanguage = index;
        englishDictionary = std::move(english);
        activeDictionary = std::move(active);
    }
    // Installed last, when the dictionaries are ready. The function holds this object's address,
    // so onDestroy has to remove it before the object goes.
    Utils::setTextSource([this](std::string_view key) { return getText(key); });
}

void LanguageStorage::onDestroy() {
    Utils::setTextSource(nullptr);
}

bool LanguageStorage::inGame() {
    // The installed function decides alone; the scene name is asked only when there is none.
    if (inGameRegistryLoaded) return inGameRegistryLoaded();
    // The in-game scene is the one whose registry exists while a world is played.
    const engine::Engine* eng = engine::Engine::current();
    return eng && eng->activeSceneName() == "InGameScene";
}

void LanguageStorage::changeLanguage(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= languages.size()) {
        report("LanguageStorage: no language at index " + std::to_string(index));
        return;
    }
    // Parsed outside the lock, so other threads can go on reading the old language meanwhile.
    auto dict = parseDictionary(index);
    {
        std::unique_lock guard(lock);
        activeLanguage = index;
        activeDictionary = std::move(dict);
    }
    SettingsManager::writeGlobalDiskSetting("language", index);
    if (inGame() && CoreServices::S) {
        CoreServices::S->requestWithCallbackOnMe(
            true, "changeLanguage", nullptr, Utils::encodeSingle(languages[static_cast<size_t>(index)].code),
            true);
    }
    // Raised last and without the lock: listeners already get the new texts, and their calls to
    // getText would block forever if this thread still held it.
    languageChanged.invoke();
}

// ---- shipped languages

std::vector<LanguageStorage::Lang> LanguageStorage::shippedLanguages(const std::filesystem::path& folder) {
    // An unreadable file gives an empty string here, and no error.
    auto read = [&](const char* code) {
        std::ifstream in(folder / (std::string(code) + ".json"), std::ios::binary);
        std::ostringstream text;
        if (in) text << in.rdbuf();
        return text.str();
    };
    // English first: it is the fallback of every other language.
    std::vector<Lang> out;
    // The position is the value stored in the setting "language", so new languages belong at the
    // end; inserting one before German would change what a saved 1 means.
    out.push_back(Lang{"English", "en", "English", "flag_en", read("en"), "fonts/title3d", "fonts/text2d",
                       "fonts/cinzel"});
    out.push_back(Lang{"German", "de", "Deutsch", "flag_de", read("de"), "fonts/title3d", "fonts/text2d",
                       "fonts/cinzel"});
    return out;
}
