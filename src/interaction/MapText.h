#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/lang/LanguageStorage.h"

// The texts and toasts of the map canvas, the banners and the map pop-ups: language keys translated
// by the app's language storage (the key itself without one, so a screen built without the app
// registry still says what it would show).
namespace MapText {

std::string get(std::string_view key);
std::string get(std::string_view key, const std::vector<LanguageStorage::Arg>& values);
// Toasts of ready texts; nothing without the app's toasts.
void warn(const std::string& text);
void success(const std::string& text);

}  // namespace MapText
