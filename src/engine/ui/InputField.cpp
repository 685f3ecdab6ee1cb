/*
 * Holds the text of an entry field and its editing session. Each new text goes through limited,
 * which cuts it at a character boundary before it is stored. Typing goes through activate and
 * setText, so it obeys the same interactable check, limit and change event.
 */
#include "engine/ui/InputField.h"

namespace engine {

namespace {
// In UTF-8 the bytes after a character's first have 10 as their top two bits.
bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Byte length of the first n characters of text, never splitting a character.
size_t prefixBytes(std::string_view text, size_t n) {
    size_t i = 0, chars = 0;
    while (i < text.size()) {
        size_t next = i + 1;
        while (next < text.size() && isContinuation(static_cast<unsigned char>(text[next]))) ++next;
        // Tested only once the next character's end is known, so i is always a character boundary.
        // For "aé" and n = 1 it stops at byte 1, leaving out both bytes of the é.
        if (chars == n) break;
        ++chars;
        i = next;
    }
    return i;
}
}  // namespace

size_t InputField::characterCount(std::string_view utf8) {
    size_t n = 0;
    // A stray continuation byte at the very start counts as a character, just as prefixBytes
    // treats it.
    for (size_t i = 0; i < utf8.size(); ++i)
        if (!isContinuation(static_cast<unsigned char>(utf8[i])) || i == 0) ++n;
    return n;
}

std::string InputField::limited(std::string_view text) const {
    if (characterLimit <= 0) return std::string(text);
    return std::string(text.substr(0, prefixBytes(text, static_cast<size_t>(characterLimit))));
}

void InputField::setText(std::string_view text) {
    std::string next = limited(text);
    // Compared after the cut, so typing into a full field raises no event.
    if (next == value) return;
    value = std::move(next);
    onValueChanged.invoke(value);
}

void InputField::setTextWithoutNotify(std::string_view text) {
    value = limited(text);
}

std::string InputField::displayText() const {
    if (!masked) return value;
    return std::string(characterCount(value), '*');
}

bool InputField::activate() {
    if (!isInteractable()) return false;
    focused = true;
    return true;
}

bool InputField::typeText(std::string_view typed) {
    // activate runs first, so even empty input focuses the field.
    if (!activate() || typed.empty()) return false;
    const std::string before = value;
    setText(value + std::string(typed));
    return value != before;
}

void InputField::deactivate() {
    if (!focused) return;
    // Cleared before the event, so a handler that calls deactivate again does not raise onEndEdit
    // twice.
    focused = false;
    onEndEdit.invoke(value);
}

}  // namespace engine
