#pragma once

#include <string>
#include <string_view>

// Makes text from outside (player and city names, chat lines, server messages) safe to place into a
// rich-text label or a toast: it shows exactly as typed and cannot open a tag of its own. The game's
// own language texts are not escaped, so their colour and size tags keep working. Every place that
// puts outside text into a label goes through escape.
class RichTextEscape {
public:
    RichTextEscape() = delete;

    // Each "<" is wrapped in a no-parse span, so no tag can start inside the text and a "</noparse>"
    // in it closes nothing. "§" is wrapped too: a label's own text that begins with it would be taken
    // as a language key when the label wakes.
    static std::string escape(std::string_view text);
};
