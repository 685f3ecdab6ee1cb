/*
 * Refreshes the sale's countdown every frame in update(float) and hands over to the inherited
 * update() when the timer returns -1.
 */
#include "menus/city/IAP_ProductElementTimed.h"

#include "account/IAPManager.h"
#include "core/geometry/Utils.h"
#include "core/ui/SmartText.h"
#include "engine/ui/RichText.h"

void IAP_ProductElementTimed::update(float) {
    const auto* timer = IAPManager::timedOfferTimers().tryGet(IAPManager::saleKeyOf(product_id));
    if (!timer) return hideBroken("no timer for the sale");
    const int64_t ms = (*timer)();
    if (ms == -1) {
        update();
        return;
    }
    // Ordinary frames rewrite only the time, not prices or rules.
    if (timeLeftText) timeLeftText->label()->text = Utils::formatTime(ms);
}
