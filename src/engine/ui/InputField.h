#pragma once

#include <string>
#include <string_view>

#include "engine/Event.h"
#include "engine/ui/Selectable.h"

namespace engine {

// A one-line text entry. Texts are UTF-8; limits and masks count characters (code points), not
// bytes. A masked field is shown as one '*' per character and never shows its text.
class InputField final : public Selectable {
public:
    std::string placeholder;
    bool masked = false;
    int characterLimit = 0;  // 0: no limit

    Event<const std::string&> onValueChanged;
    Event<const std::string&> onEndEdit;  // once per editing session, when it ends

    const std::string& text() const { return value; }
    // Cut to the character limit; raises onValueChanged when the text changes.
    void setText(std::string_view text);
    void setTextWithoutNotify(std::string_view text);
    // What the field shows: the text, or its mask.
    std::string displayText() const;
    bool isFocused() const { return focused; }

    // ---- as the user does it; only while interactable
    // Starts editing (the EventSystem does this when the field is selected); whether it is editing.
    bool activate();
    // Focuses the field and appends what was typed, within the limit; whether anything was taken.
    bool typeText(std::string_view typed);
    // Ends editing and raises onEndEdit with the text (the EventSystem does this on deselection).
    void deactivate();

    void onSelect() override { activate(); }
    void onDeselect() override { deactivate(); }
    void onDisable() override { deactivate(); }

    // Number of UTF-8 characters (code points); stray continuation bytes join the character before.
    static size_t characterCount(std::string_view utf8);

private:
    std::string limited(std::string_view text) const;

    std::string value;
    bool focused = false;
};

}  // namespace engine
