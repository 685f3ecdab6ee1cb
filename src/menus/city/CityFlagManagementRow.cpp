/*
 * Shows one city's equipped flag with type, tier and bonus, or the state without a flag, and
 * counts down its cooldown. The whole row is set by redisplay, which runs again when the flag
 * controller reports this city; update just moves the countdown and hides it at its end. Both read
 * type, level and cooldown end from the city each time, so the row holds no copy that could go
 * stale. A press is handed to flagPage together with the row.
 */
#include "menus/city/CityFlagManagementRow.h"

#include <tuple>

#include "account/G.h"
#include "core/app/UiStorage.h"
#include "core/geometry/Utils.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "menus/city/InventoryTile.h"
#include "menus/city/MenuText.h"
#include "menus/city/PremiumMenuFlagPage.h"
#include "world/actions/FlagController.h"
#include "world/model/RealtimeCity.h"
#include "world/rules/ConfigManager.h"

namespace {

// A type or level outside the configured series gives the neutral factor 1, which the description
// shows as +0%.
float bonusOf(PlayerFlagType type, int32_t level) {
    const auto& series = ConfigManager::tables().playerFlagSeries;
    const auto t = static_cast<size_t>(type);
    if (static_cast<int32_t>(type) < 0 || t >= series.size() || level < 0 ||
        static_cast<size_t>(level) >= series[t].levels.size())
        return 1.f;
    return series[t].levels[static_cast<size_t>(level)].bonus;
}

}  // namespace

// The comparison is strict, so the cooldown is over at the very moment it ends. This agrees with
// update, which hides the countdown once 0 is left.
bool CityFlagManagementRow::isOnCooldown() const {
    const RealtimeCity* city = getRc();
    return city && city->flag && Utils::Now() < std::get<2>(*city->flag);
}

void CityFlagManagementRow::redisplay() {
    if (!showOnlyWithCity()) return;
    const RealtimeCity& city = *getRc();
    setCityName(city);
    setActive(parentOf(cooldownText), isOnCooldown());
    // Fills the countdown at once instead of a frame later. It must follow the line that activates
    // the cooldown object, because update returns early while that object is inactive.
    update(0.f);

    setActive(flagEquippedParent, city.flag.has_value());
    setActive(noFlagEquippedParent, !city.flag.has_value());
    if (city.flag) {
        const auto [type, level, cooldownEnd] = *city.flag;
        // Without the sprite storage the pictures keep their previous names, while the description
        // below is still written.
        if (const UiStorage* ui = G::S ? G::S->uiStorage : nullptr) {
            const std::string typeName = InventoryTile::sprite(
                ui->playerFlagTypeSprites, static_cast<int32_t>(type), "playerFlagTypeSprites");
            if (typeSprite) typeSprite->spriteName = typeName;
            if (typeSpriteShadow) typeSpriteShadow->spriteName = typeName;
            if (tierSprite)
                tierSprite->spriteName =
                    InventoryTile::sprite(ui->playerFlagTierSprites, level, "playerFlagTierSprites");
        }
        // Rounding matters because a float factor such as 1.15 is stored slightly below its value:
        // the product is about 14.999998, which the cast alone would cut to 14 instead of 15.
        const auto percent = static_cast<int64_t>(Utils::roundHalfEven((bonusOf(type, level) - 1.f) * 100.f));
        setText(descriptionText,
                "+" + std::to_string(percent) + "% " + MenuText::get(MenuText::flagTypeName(type) + "_desc"));
    }
    // Each redisplay drops the highlight, including one caused by a flag update, so a mark that
    // should remain has to be set again afterwards.
    setActive(highlightIndicator, false);
}

// Once the time is up or the flag is gone, the cooldown object is hidden and later frames stop at
// the first check. It takes a redisplay to show it again.
void CityFlagManagementRow::update(float) {
    engine::GameObject* parent = parentOf(cooldownText);
    if (!parent || !parent->activeSelf()) return;
    const RealtimeCity* city = getRc();
    const int64_t remaining = city && city->flag ? std::get<2>(*city->flag) - Utils::Now() : 0;
    if (remaining <= 0) {
        parent->setActive(false);
        return;
    }
    setText(cooldownText, Utils::formatTime(remaining));
}

// The parameter is inverted: false shows the mark and true removes it.
void CityFlagManagementRow::highlight(bool unhighlight) {
    setActive(highlightIndicator, !unhighlight);
}

void CityFlagManagementRow::btn_onClick() {
    // The template does not set flagPage, so presses have no effect until the row has been given
    // its page.
    if (!getRc() || !flagPage) return;
    flagPage->btn_flagManagementRow(*this);
}

void CityFlagManagementRow::subscribe() {
    // The id check keeps changes in other cities from redrawing this row. The callback captures
    // the row itself, so it has to be dropped through unsubscribe while the row still exists.
    flagUpdate = FlagController::flagUpdate.subscribe([this](int64_t cityId) {
        if (cityId == realtimeCityId) redisplay();
    });
}

void CityFlagManagementRow::unsubscribe() {
    flagUpdate.reset();
}

void CityFlagManagementRow::registerTemplates(engine::Engine& e, const std::string& rowTemplate) {
    // A name that is already registered is left as it is, so the call can be repeated for the same
    // engine.
    if (e.templates().has(rowTemplate)) return;
    e.templates().registerTemplate(rowTemplate, [](engine::GameObject& root) {
        root.addComponent<engine::RectTransform>();
        root.addComponent<engine::Image>();
        root.addComponent<engine::Button>();
        auto* press = root.addComponent<SmartButton>();
        auto* row = root.addComponent<CityFlagManagementRow>();
        // Bound after the row component is added, since the listener needs its pointer. Button and
        // row share the root object, which makes the whole row pressable.
        press->bindEditorListener([row] { row->btn_onClick(); });
        row->cityName = SmartText::build(root, "CityName", "");
        row->cityPopulation = SmartText::build(root, "Population", "");
        SmartButton* zoom = SmartButton::build(root, "ZoomOnCity");
        zoom->bindEditorListener([row] { row->zoomOnCity(); });
        row->highlightIndicator = UiBuild::object(root, "Highlight");
        row->highlightIndicator->addComponent<engine::Image>();
        row->highlightIndicator->setActive(false);
        row->noFlagEquippedParent = UiBuild::object(root, "NoFlag");
        row->flagEquippedParent = UiBuild::object(root, "Flag");
        row->typeSpriteShadow =
            UiBuild::object(*row->flagEquippedParent, "TypeShadow")->addComponent<engine::Image>();
        row->typeSprite = UiBuild::object(*row->flagEquippedParent, "Type")->addComponent<engine::Image>();
        row->tierSprite = UiBuild::object(*row->flagEquippedParent, "Tier")->addComponent<engine::Image>();
        row->descriptionText = SmartText::build(*row->flagEquippedParent, "Description", "");
        // The countdown label has its own parent because redisplay and update switch that parent
        // on and off; directly under the root it would hide the entire row. It starts inactive, so
        // update does nothing until redisplay finds a running cooldown.
        engine::GameObject* cooldown = UiBuild::object(root, "Cooldown");
        row->cooldownText = SmartText::build(*cooldown, "Value", "");
        cooldown->setActive(false);
        UiBuild::listRow(root);
    });
}
