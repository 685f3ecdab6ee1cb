/*
 * Supplies menu texts in two ways: by asking the language storage for a key, and by turning floats
 * and enum values into plain strings. The name functions return untranslated member names, so a
 * caller that wants a translation passes the result on to get. Nothing is cached, so a text
 * follows whatever storage G::S holds at the call.
 */
#include "menus/city/MenuText.h"

#include <cmath>
#include <cstdio>

#include "account/G.h"
#include "core/types/GlobalResource.h"
#include "core/types/LocalResource.h"
#include "core/types/WorldEnums.h"

namespace MenuText {

std::string get(std::string_view key) {
    if (G::S && G::S->languageStorage) return G::S->languageStorage->getText(key);
    return std::string(key);
}

std::string get(std::string_view key, const std::vector<LanguageStorage::Arg>& values) {
    if (G::S && G::S->languageStorage) return G::S->languageStorage->getText(key, values);
    return std::string(key);
}

std::string decimal(float value) {
    // Handled before snprintf, whose spelling of these values is not the one wanted here; NaN is
    // the one value unequal to itself.
    if (!std::isfinite(value)) return value != value ? "NaN" : (value > 0 ? "Infinity" : "-Infinity");
    char buf[64];
    // %g drops trailing zeros and never uses the locale's mark for "C"; 7 digits cover a float's
    // precision without its last binary digits.
    std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(value));
    std::string s = buf;
    // Negative zero would otherwise show its sign.
    if (s == "-0") s = "0";
    return s;
}

std::string flagTypeName(PlayerFlagType type) {
    switch (type) {
        case PlayerFlagType::NONE:
            return "NONE";
        case PlayerFlagType::BASERESOURCEFLAG:
            return "BASERESOURCEFLAG";
        case PlayerFlagType::CITYHEALINGFLAG:
            return "CITYHEALINGFLAG";
        case PlayerFlagType::FOODFLAG:
            return "FOODFLAG";
        case PlayerFlagType::SCIENCEFLAG:
            return "SCIENCEFLAG";
        case PlayerFlagType::GOLDFLAG:
            return "GOLDFLAG";
        case PlayerFlagType::STRATEGICRESOURCEFLAG:
            return "STRATEGICRESOURCEFLAG";
        case PlayerFlagType::BUILDINGSPEEDFLAG:
            return "BUILDINGSPEEDFLAG";
    }
    return std::to_string(static_cast<int32_t>(type));
}

std::string resourceName(GlobalResource resource) {
    // The enum's value is the index, so the names must keep the enum's order and number at least
    // GLOBAL_RESOURCE_COUNT.
    static const char* const names[] = {"GOLD", "IRON", "SCIENCE", "HORSE", "DIAMOND", "CROWN"};
    const auto k = static_cast<int32_t>(resource);
    return k >= 0 && k < GLOBAL_RESOURCE_COUNT ? names[k] : std::to_string(k);
}

std::string resourceName(LocalResource resource) {
    static const char* const names[] = {"WOOD", "STONE", "FOOD"};
    // The range check comes before the table is read, so a value such as -1 gives "-1".
    const auto k = static_cast<int32_t>(resource);
    return k >= 0 && k < LOCAL_RESOURCE_COUNT ? names[k] : std::to_string(k);
}

}  // namespace MenuText
