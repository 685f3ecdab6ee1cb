/*
 * Lets the player rename the city selected in the city view. Enabling the menu takes that city and
 * fills the input with its name; submitting trims the text, checks it and passes it to
 * CityCommandManager with a callback. The callback refreshes the title and closes the menu if the
 * same city is still selected.
 */
#include "menus/city/CityNameChangeMenu.h"

#include <nlohmann/json.hpp>

#include "core/net/WebanswerSmall.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "map/views/CityView.h"
#include "menus/city/InGameCityMenus.h"
#include "menus/city/MenuText.h"
#include "world/actions/CityCommandManager.h"
#include "world/model/LocalMe.h"
#include "world/model/PlayerManager.h"
#include "world/model/RealtimeCity.h"

namespace {

// These are all ASCII values. Bytes of a multi-byte UTF-8 character are 0x80 or higher and match
// none of them, so trimming cannot cut a character in half.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string trimmed(const std::string& s) {
    size_t begin = 0, end = s.size();
    while (begin < end && isBlank(s[begin])) ++begin;
    while (end > begin && isBlank(s[end - 1])) --end;
    return s.substr(begin, end - begin);
}

// UTF-16 units of a UTF-8 text: one per code point, two for those beyond the basic plane.
size_t utf16Length(const std::string& s) {
    size_t n = 0;
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        // Continuation bytes have the form 10xxxxxx and are not counted; a lead byte 11110xxx
        // starts a four-byte character and adds a second unit below. A two-byte letter counts 1, a
        // four-byte emoji 2.
        if ((c & 0xC0) != 0x80) ++n;
        if ((c & 0xF8) == 0xF0) ++n;
    }
    return n;
}

CityView* cityView() {
    return InGameCityMenus::S ? InGameCityMenus::S->cityView : nullptr;
}

}  // namespace

void CityNameChangeMenu::onEnable() {
    OverlayMenu::onEnable();
    showError("");
    realtimeCity = cityView() ? cityView()->getSelectedRealtimeCity() : nullptr;
    if (nameChangeInput) nameChangeInput->setTextWithoutNotify(realtimeCity ? realtimeCity->name : "");
}

void CityNameChangeMenu::showError(const std::string& text) {
    if (!nameChangeErrorMsg) return;
    if (nameChangeErrorMsg->label()) nameChangeErrorMsg->label()->text = text;
    nameChangeErrorMsg->gameObject().setActive(!text.empty());
}

void CityNameChangeMenu::submitNameChange() {
    if (!nameChangeInput) return;
    const std::string name = trimmed(nameChangeInput->text());
    // The trimmed text goes back into the field, so the player sees exactly what is checked and
    // sent.
    nameChangeInput->setTextWithoutNotify(name);
    showError("");
    // Measured after trimming: "ab " has three characters as typed but counts 2 here and is
    // refused.
    if (utf16Length(name) < MIN_NAME_LENGTH) {
        showError(MenuText::get("minimumtextlength", {static_cast<int64_t>(MIN_NAME_LENGTH)}));
        return;
    }
    // Trimming handles the ends alone, so a run of two or more spaces inside the name is caught
    // here.
    if (name.find("  ") != std::string::npos) {
        showError(MenuText::get("naming-restrictions"));
        return;
    }
    if (!realtimeCity || name == realtimeCity->name) return;
    // The id, not the record: a reload replaces every city record before a late answer comes back.
    const int64_t cityId = realtimeCity->i;
    // The answer may arrive after this menu is destroyed, so the life token is tested before the
    // captured this is used.
    CityCommandManager::changeCityName(cityId, name, [this, alive = lifeToken(), cityId] {
        if (alive.alive()) onRenamed(cityId);
    });
}

void CityNameChangeMenu::onRenamed(int64_t cityId) {
    CityView* view = cityView();
    const RealtimeCity* shown = view ? view->getSelectedRealtimeCity() : nullptr;
    // If another city has been selected meanwhile, the title and the menu are left alone.
    if (!shown || shown->i != cityId) return;
    view->redisplayCityName();
    close();
}

CityNameChangeMenu* CityNameChangeMenu::build(engine::GameObject& parent) {
    engine::GameObject* root = parent.engine().createObject("CityNameChangeMenu", &parent);
    root->addComponent<engine::RectTransform>();
    auto* m = root->addComponent<CityNameChangeMenu>();
    engine::GameObject* input = parent.engine().createObject("NameInput", root);
    input->addComponent<engine::RectTransform>();
    m->nameChangeInput = input->addComponent<engine::InputField>();
    m->nameChangeInput->characterLimit = MAX_NAME_LENGTH;
    m->nameChangeErrorMsg = SmartText::build(*root, "ErrorMessage", "");
    SmartButton* confirm = SmartButton::build(*root, "Confirm");
    confirm->bindEditorListener([m] { m->submitNameChange(); });
    SmartText::build(confirm->gameObject(), "Label", "§popup-button-rename§");
    SmartButton* closeButton = SmartButton::build(*root, "Close");
    closeButton->bindEditorListener([m] { m->close(); });
    UiBuild::popUpFrame(*root, "§popup-title-cityname§");
    root->setActive(false);
    return m;
}
