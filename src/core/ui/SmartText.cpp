/*
 * Keeps a label's font and text in the active language. awake reads the wanted font kind and the
 * tag from the label, and reformat applies the font, cuts the key out of the tag and writes its
 * translation. That overwrites the label's text, so the tag is kept in taggedText for the next
 * language change.
 */
#include "core/ui/SmartText.h"

#include <stdexcept>

#include "core/app/CoreServices.h"
#include "core/net/MyTaskManager.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"

namespace {

constexpr std::string_view tagMark = "§";

LanguageStorage* languages() {
    return CoreServices::S ? CoreServices::S->languageStorage : nullptr;
}

// Bytes of the UTF-8 character that starts the text (1 for a broken lead byte).
size_t firstCharLength(std::string_view s) {
    if (s.empty()) return 0;
    auto b = static_cast<unsigned char>(s[0]);
    // The high bits of the first byte give the length: the section sign starts with 0xC2, and 0xC2
    // shifted right by 5 is 6, so it takes 2 bytes.
    size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
    // A text that ends inside its first character gives only the bytes it has.
    return std::min(n, s.size());
}

}  // namespace

engine::RichText* SmartText::label() const {
    return gameObject().getComponent<engine::RichText>();
}

void SmartText::awake() {
    engine::RichText* text = label();
    // The font set on the label tells which kind of the active language's fonts it wants.
    if (LanguageStorage* ls = languages(); ls && text && !text->fontName.empty())
        optimalFontType = ls->getMyFontType(text->fontName);
    // For other texts taggedText is left as it is; while it is unset, reformat changes only the
    // font.
    if (!ignoreTags && text && text->text.starts_with(tagMark)) taggedText = text->text;
}

void SmartText::onEnable() {
    languageChanged = LanguageStorage::languageChanged.subscribe([this] { reformat(); });
    reformat();  // catch up on a change made while hidden
}

void SmartText::onDisable() {
    languageChanged.reset();
}

void SmartText::setTaggedText(std::string tag) {
    taggedText = std::move(tag);
    reformat();
}

void SmartText::reformat() {
    LanguageStorage* ls = languages();
    engine::RichText* text = label();
    // Without a loaded language there is no font or translation to apply, so the label stays
    // unchanged.
    if (!ls || !text || ls->languages.empty()) return;
    text->fontName = ls->getActiveLang().getFont(optimalFontType);
    if (!taggedText) return;
    const std::string& tag = *taggedText;
    const size_t last = tag.rfind(tagMark);
    const size_t first = firstCharLength(tag);
    // For "§shop§", first is 2 and last is 6, so the key is the 4 bytes "shop". A lone "§" has
    // last at 0 and is reported, while "§§" passes with an empty key.
    if (last != std::string::npos && last > 0 && last >= first) {
        text->text = ls->getText(std::string_view(tag).substr(first, last - first));
    } else {
        MyTaskManager::reportException(
            std::runtime_error("Malformatted Language Tag:(" + tag + ") (" + gameObject().name() + ")"));
    }
}

SmartText* SmartText::build(engine::GameObject& parent, std::string name, std::string text,
                            LanguageStorage::FontType font) {
    engine::GameObject* obj = parent.engine().createObject(std::move(name), &parent);
    obj->addComponent<engine::RectTransform>();
    // Set before SmartText is added, so that awake finds the tag in the label.
    obj->addComponent<engine::RichText>()->text = std::move(text);
    auto* smart = obj->addComponent<SmartText>();
    smart->optimalFontType = font;
    return smart;
}
