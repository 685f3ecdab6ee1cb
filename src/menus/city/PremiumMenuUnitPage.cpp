/*
 * Writes the used and maximum army size on the unit tab when it is enabled and again at each
 * unitTrainUpdate until it is disabled.
 */
#include "menus/city/PremiumMenuUnitPage.h"

#include "core/lang/LanguageStorage.h"
#include "core/ui/SmartText.h"
#include "engine/ui/RichText.h"
#include "menus/city/InGameCityMenus.h"
#include "menus/city/MenuText.h"
#include "world/actions/ResearchController.h"
#include "world/actions/UnitTrainController.h"

void PremiumMenuUnitPage::redisplay() {
    const ResearchController* r = InGameCityMenus::S ? InGameCityMenus::S->researchController : nullptr;
    // Without a research controller or a label the previous text stays.
    if (!r || !armySizeText || !armySizeText->label()) return;
    bool misfit = false;
    armySizeText->label()->text =
        MenuText::get("armysize") + LanguageStorage::format(": <color=#FBE88B>{0}/{1}",
                                                            {r->getUsedArmySize(), r->getMaxArmySize()},
                                                            misfit);
}

void PremiumMenuUnitPage::onEnable() {
    PremiumMenuCityRowPage::onEnable();
    redisplay();
    // Subscribed after the first write and dropped in onDisable, so a hidden page does no work and
    // the captured pointer is not called then.
    unitTrainUpdate = UnitTrainController::unitTrainUpdate.subscribe([this] { redisplay(); });
}

void PremiumMenuUnitPage::onDisable() {
    unitTrainUpdate.reset();
    PremiumMenuCityRowPage::onDisable();
}
