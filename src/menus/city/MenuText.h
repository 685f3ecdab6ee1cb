#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/lang/LanguageStorage.h"

enum class GlobalResource : int32_t;
enum class LocalResource : int32_t;
enum class PlayerFlagType : int32_t;

// The texts the shop, the flag-pack window and the season pass show: language keys translated by the
// app's language storage (the key itself without one, so a screen built without the app registry
// still says what it would show), and the number forms these screens share.
namespace MenuText {

std::string get(std::string_view key);
std::string get(std::string_view key, const std::vector<LanguageStorage::Arg>& values);

// A single-precision value with at most 7 significant digits, "." as the decimal mark and no
// trailing zeros: 60.000004f reads "60", 0.1f "0.1", 12.5f "12.5". The shortest text that reads back
// as the same float would show the float's noise (60.000004).
std::string decimal(float value);

// The member name of a flag type ("GOLDFLAG"), which doubles as a language key; the decimal value
// for a type without a member.
std::string flagTypeName(PlayerFlagType type);

// The member name of a resource ("GOLD", "WOOD"), which doubles as a language key; the decimal value
// for a resource without a member.
std::string resourceName(GlobalResource resource);
std::string resourceName(LocalResource resource);

}  // namespace MenuText
