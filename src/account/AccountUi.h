#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// What the purchase flow and the world list show or play through the app-wide interface: toasts, the
// confirm pop-up, the purchase sound and the menu music. Texts are language keys, translated here.
namespace AccountUi {

void warning(std::string_view key);
void success(std::string_view key);
// Ready texts (already translated); onAccept runs when the player accepts.
void confirm(const std::string& title, const std::string& description, std::function<void()> onAccept);
void purchaseSound();
void startMenuMusic();
void stopMenuMusic();
// The text of a language key, with {0}, {1}, ... filled.
std::string text(std::string_view key);
std::string text(std::string_view key, const std::vector<std::string>& values);

}  // namespace AccountUi
