/*
 * Links a click, a trip to the store and a server request without any result from the store
 * itself. The click only opens the store page; the rest starts in onApplicationPause, where
 * resuming with the prompt open is taken as the rating. An accepted answer then reaches
 * onRatingDone, which refreshes the local data.
 */
#include "menus/social/RateUsMenu.h"

#include "account/GlobalMeManager.h"
#include "account/G.h"
#include "core/app/ToastManager.h"
#include "core/geometry/Utils.h"
#include "core/net/WebanswerSmall.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/RectTransform.h"
#include "menus/city/MenuText.h"
#include "world/model/PlayerManager.h"

void RateUsMenu::onRateClicked() {
    Utils::openStoreAppEntry();
}

void RateUsMenu::onApplicationPause(bool paused) {
    OverlayMenu::onApplicationPause(paused);
    if (paused || !isOpen()) return;
    // Closing comes before the request, so a second resume fails the isOpen check above and sends
    // nothing.
    close();
    GlobalMeManager* accounts = G::S ? G::S->globalMeManager : nullptr;
    // An account record that is not loaded yet (globalMe null) does not stop the request; only a
    // known finished rating does.
    if (!accounts || (accounts->globalMe && accounts->globalMe->storeRatingDone)) return;
    requestWithCallbackOnMe(true, "ratingDone", [this](const WebanswerSmall& answer) {
        // A refusal (the server knows the rating already) says nothing; the home menu keeps its button.
        if (answer.asExpected()) onRatingDone();
    });
}

void RateUsMenu::onRatingDone() {
    if (G::S && G::S->toastManager)
        G::S->toastManager->postSuccessMessage(MenuText::get("rating-done-success"));
    // The account and my player are fetched separately, and a missing toast manager holds up
    // neither.
    if (G::S && G::S->globalMeManager) G::S->globalMeManager->refetchGlobalMe();
    PlayerManager::refetchMyself();
}

RateUsMenu* RateUsMenu::build(engine::GameObject& parent) {
    engine::GameObject* root = parent.engine().createObject("RateUsMenu", &parent);
    root->addComponent<engine::RectTransform>();
    root->setActive(false);
    auto* m = root->addComponent<RateUsMenu>();
    SmartButton* rate = SmartButton::build(*root, "Rate");
    rate->bindEditorListener([m] { m->onRateClicked(); });
    SmartText::build(rate->gameObject(), "Label", "§popup-button-rate§");
    SmartButton::build(*root, "Close")->bindEditorListener([m] { m->close(); });
    UiBuild::popUpFrame(*root, "§popup-title-rate§");
    return m;
}
