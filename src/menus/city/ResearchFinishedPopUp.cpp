/*
 * Fills the finished-research pop-up from researchID whenever it is enabled, and builds its
 * objects once in a closed state. The caller must set researchID before opening, because onEnable
 * reads it only then. The level count comes from the research controller at that moment, so the
 * controller has to know the finished level by the time the pop-up opens.
 */
#include "menus/city/ResearchFinishedPopUp.h"

#include "core/app/AssetIndex.h"
#include "account/G.h"
#include "core/app/UiStorage.h"
#include "core/audio/MainSoundSystem.h"
#include "core/audio/SoundStorage.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Slider.h"
#include "menus/city/InGameCityMenus.h"
#include "menus/city/MenuText.h"
#include "world/actions/ResearchController.h"
#include "world/rules/ConfigManager.h"

void ResearchFinishedPopUp::onEnable() {
    OverlayMenu::onEnable();
    const ConfigManager::ResearchConfig* r =
        AssetIndex::at(ConfigManager::getResearchConfigs(), researchID, "finished research");
    // An id outside the configuration leaves the texts of the last opening in place and plays no
    // sound.
    if (!r) return;
    // Science levels count from 0, so adding 1 gives the number finished: level 2 of a research
    // with 5 levels shows "3 / 5" and a slider at 0.6. Without a controller the count is 0.
    const int32_t n = (InGameCityMenus::S && InGameCityMenus::S->researchController
                           ? InGameCityMenus::S->researchController->getScienceLevel(r->id)
                           : -1) +
                      1;
    const auto size = static_cast<int32_t>(r->levels.size());
    UiBuild::writeText(techNameText, r->getTranslatedName());
    const std::string desc = r->getTranslatedDesc();
    // A description without a full stop is kept whole, because find then returns npos. The stop
    // itself is cut off.
    UiBuild::writeText(techDescText, desc.substr(0, desc.find('.')));
    const UiStorage* ui = G::S ? G::S->uiStorage : nullptr;
    if (techIcon && ui) {
        const std::string* icon = AssetIndex::at(ui->researchIcons, r->id, "researchIcons");
        // Emptied when no icon is found, so that the previous research's picture does not remain.
        techIcon->spriteName = icon ? *icon : "";
    }
    UiBuild::writeText(newLevelText, n == size ? "<color=#FFDE00>" + MenuText::get("maxedout")
                                               : "<color=#19FF00>+1 " + MenuText::get("level"));
    if (progressSliderNew)
        progressSliderNew->setValue(size > 0 ? static_cast<float>(n) / static_cast<float>(size) : 0.f);
    UiBuild::writeText(techProgressText, std::to_string(n) + " / " + std::to_string(size));
    if (G::S && G::S->mainSoundSystem && G::S->soundStorage)
        G::S->mainSoundSystem->playGlobalSound(G::S->soundStorage->researchFinishedPopupOpen);
}

ResearchFinishedPopUp* ResearchFinishedPopUp::build(engine::GameObject& parent) {
    engine::GameObject* root = UiBuild::object(parent, "ResearchFinishedPopUp");
    auto* p = root->addComponent<ResearchFinishedPopUp>();
    p->techIcon = UiBuild::object(*root, "Icon")->addComponent<engine::Image>();
    p->techNameText = SmartText::build(*root, "Name", "");
    p->techDescText = SmartText::build(*root, "Description", "");
    p->newLevelText = SmartText::build(*root, "NewLevel", "");
    p->progressSliderNew = UiBuild::object(*root, "Progress")->addComponent<engine::Slider>();
    p->progressSliderNew->interactable = false;
    p->techProgressText = SmartText::build(*root, "ProgressText", "");
    SmartButton* ok = SmartButton::build(*root, "OkButton");
    SmartText::build(ok->gameObject(), "Label", "§ok§");
    // The listener holds a bare pointer, which works because the button lies beneath the pop-up's
    // own object.
    ok->bindEditorListener([p] { p->close(); });
    UiBuild::popUpFrame(*root, "§popup-title-research-finished§", [p] { p->close(); });
    root->setActive(false);
    return p;
}
