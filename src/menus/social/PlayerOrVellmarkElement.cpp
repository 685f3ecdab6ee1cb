/*
 * Builds and fills one list row that serves four kinds of entry: players and alliances, in the
 * rankings and in the alliance menus. fill creates the parts once, whether the row comes from
 * build or from a template, with the optional ones hidden or empty. setInfo then writes the common
 * texts and the parts of the given ElementType, and leaves the parts that belong to other kinds
 * alone. setOnTapped is independent of this and can come before or after setInfo.
 */
#include "menus/social/PlayerOrVellmarkElement.h"

#include <algorithm>

#include "core/geometry/Utils.h"
#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "menus/city/MenuText.h"

namespace {

void setColor(SmartText* label, const engine::Color& color) {
    if (label && label->label()) label->label()->color = color;
}

}  // namespace

void PlayerOrVellmarkElement::setInfo(ElementType type, const std::string& nameText,
                                      const std::string& pointsText, const std::string& iconSprite,
                                      const std::string& membersText, const std::string& backgroundIconSprite,
                                      const std::string& memberTextText, int32_t placeIndex,
                                      const UiStorage::CardInfo* card, int64_t lastOnlineMs,
                                      int32_t diamonds) {
    UiBuild::setPlainText(name, nameText);
    UiBuild::setPlainText(rank_points_value, pointsText);
    if (icon) icon->spriteName = iconSprite;
    // Only the two ranking kinds number their rows; the alliance menu kinds clear this flag, so a
    // placeIndex passed for them is not shown.
    bool placeLabel = true;
    switch (type) {
        case ElementType::RANKING_PLAYER:
            showTrophies(placeIndex);
            // Without a card the civilisation parts keep what they had.
            if (card) {
                UiBuild::setPlainText(civName, MenuText::get(card->civName));
                setColor(civName, card->iconBackground);
                if (civIcon) civIcon->spriteName = card->icon;
                if (civBackgroundIcon) civBackgroundIcon->color = card->iconBackground;
            }
            UiBuild::setPlainText(diamondsAmount, std::to_string(diamonds));
            if (diamondsRewards) diamondsRewards->setActive(diamonds > 0);
            break;
        case ElementType::RANKING_VELLMARK:
            UiBuild::setPlainText(members, membersText);
            if (backgroundIcon) backgroundIcon->spriteName = backgroundIconSprite;
            showTrophies(placeIndex);
            break;
        case ElementType::VELLMARK_PLAYER: {
            UiBuild::setPlainText(memberText, memberTextText);
            // Someone seen 35 hours ago gets no text, someone seen 48 hours ago does; exactly 36
            // hours is still not shown.
            const bool longAgo =
                lastOnlineMs >= 1 && Utils::Now() - lastOnlineMs > LAST_ONLINE_SHOWN_AFTER_MS;
            if (lastTimeOnline) {
                // Set both ways, so that a row filled again for a recently seen member hides the
                // text of an earlier fill.
                lastTimeOnline->gameObject().setActive(longAgo);
                if (longAgo)
                    UiBuild::setPlainText(lastTimeOnline,
                                          MenuText::get("lasttimeonline", {Utils::getDaysAgo(lastOnlineMs)}));
            }
            placeLabel = false;
            break;
        }
        case ElementType::VELLMARK_VELLMARK:
            UiBuild::setPlainText(members, membersText);
            if (backgroundIcon) backgroundIcon->spriteName = backgroundIconSprite;
            placeLabel = false;
            break;
    }
    // The index counts from 0, so index 0 shows as "1.".
    if (placeLabel && placeIndex != NO_PLACE)
        UiBuild::setPlainText(place, std::to_string(placeIndex + 1) + ".");
}

void PlayerOrVellmarkElement::showTrophies(int32_t placeIndex) {
    // The index is also the child's position under trophy: 0 is Gold, 1 Silver, 2 Bronze. Place
    // index 3 and beyond returns without showing one.
    if (!trophy || placeIndex == NO_PLACE || placeIndex < 0 || placeIndex > 2) return;
    const auto& children = trophy->children();
    if (static_cast<size_t>(placeIndex) < children.size())
        children[static_cast<size_t>(placeIndex)]->setActive(true);
}

void PlayerOrVellmarkElement::setOnTapped(std::function<void()> tapped) {
    onTapped = std::move(tapped);
    // The button is added on the first call and reused after that. The handler reads onTapped at
    // the moment of the click, and the new subscription takes the place of the earlier one in tap.
    engine::Button* button = gameObject().getComponent<engine::Button>();
    if (!button) button = gameObject().addComponent<engine::Button>();
    tap = button->onClick.subscribe([this] {
        if (onTapped) onTapped();
    });
}

PlayerOrVellmarkElement* PlayerOrVellmarkElement::build(engine::GameObject& parent, std::string objectName) {
    engine::GameObject* root = UiBuild::object(parent, objectName);
    return fill(*root);
}

void PlayerOrVellmarkElement::registerTemplate(engine::Engine& e, const std::string& templateName) {
    // A second call under the same name ends here, so several lists can ask for the template
    // without knowing which came first.
    if (e.templates().has(templateName)) return;
    e.templates().registerTemplate(templateName, [](engine::GameObject& root) {
        // fill adds no RectTransform of its own, so the bare template root gets one before its
        // parts are built.
        root.addComponent<engine::RectTransform>();
        fill(root);
    });
}

PlayerOrVellmarkElement* PlayerOrVellmarkElement::fill(engine::GameObject& root) {
    auto* row = root.addComponent<PlayerOrVellmarkElement>();
    row->background = root.addComponent<engine::Image>();
    // Has to stay the first part made, because lists find the frame as child 0 of the row.
    row->frame = UiBuild::image(root, "Frame");
    row->place = SmartText::build(root, "Place", "");
    row->icon = UiBuild::image(root, "Icon");
    row->backgroundIcon = UiBuild::image(root, "BackgroundIcon");
    row->name = SmartText::build(root, "Name", "");
    row->rank_points_value = SmartText::build(root, "Points", "");
    row->members = SmartText::build(root, "Members", "");
    row->memberText = SmartText::build(root, "MemberText", "");
    row->lastTimeOnline = SmartText::build(root, "LastTimeOnline", "");
    row->lastTimeOnline->gameObject().setActive(false);
    row->trophy = UiBuild::object(root, "Trophy");
    // The order decides which trophy showTrophies picks, as it goes by child position.
    for (const char* t : {"Gold", "Silver", "Bronze"})
        UiBuild::image(*row->trophy, t)->gameObject().setActive(false);
    row->civBackgroundIcon = UiBuild::image(root, "CivBackground");
    row->civIcon = UiBuild::image(row->civBackgroundIcon->gameObject(), "CivIcon");
    row->civName = SmartText::build(root, "CivName", "");
    row->diamondsRewards = UiBuild::object(root, "DiamondsRewards");
    row->diamondsRewards->setActive(false);
    row->diamondsAmount = SmartText::build(*row->diamondsRewards, "DiamondsAmount", "");
    UiBuild::listRow(root);
    return row;
}
