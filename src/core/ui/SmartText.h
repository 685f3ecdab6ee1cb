#pragma once

#include <optional>
#include <string>

#include "core/lang/LanguageStorage.h"
#include "engine/Component.h"
#include "engine/Event.h"

namespace engine {
class GameObject;
class RichText;
}  // namespace engine

// The label every screen uses: a text of the form "§" + key + "§" shows that key's translation in the
// active language, in the font of the active language that suits the label, and translates itself
// again whenever the language changes while it is shown. Sits next to the rich-text label on the same
// object; plain texts set on that label stay as they are.
class SmartText final : public engine::Component {
public:
    bool ignoreTags = false;  // the label's own text is never taken as a tag
    std::optional<std::string> taggedText;
    LanguageStorage::FontType optimalFontType = LanguageStorage::FontType::_2D;

    // Stores the tag and translates at once.
    void setTaggedText(std::string tag);
    // Applies the active language's font and, when there is a tag, its translation. Also the handler
    // of LanguageStorage::languageChanged while enabled.
    void reformat();
    engine::RichText* label() const;

    // A label with its rich text under parent: the text (a tag or a plain text) in the font kind.
    static SmartText* build(engine::GameObject& parent, std::string name, std::string text,
                            LanguageStorage::FontType font = LanguageStorage::FontType::_2D);

    void awake() override;
    void onEnable() override;
    void onDisable() override;

private:
    engine::Event<>::Subscription languageChanged;  // held while enabled
};
