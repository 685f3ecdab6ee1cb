#include "menus/social/InviteFriendsMenu.h"

#include <algorithm>
#include <string>

#include "account/GlobalMeManager.h"
#include "account/G.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Slider.h"
#include "menus/city/MenuText.h"
#include "menus/home/OutsideLinks.h"
#include "platform/Platform.h"

namespace {

const GlobalMeManager::GlobalMe* account() {
    return G::S && G::S->globalMeManager && G::S->globalMeManager->globalMe
               ? &*G::S->globalMeManager->globalMe
               : nullptr;
}

}  // namespace

void InviteFriendsMenu::awake() {
    OverlayMenu::awake();
    sharingAdapter = platform::Platform::current().shareSheet.get();
}

void InviteFriendsMenu::onEnable() {
    OverlayMenu::onEnable();
    const GlobalMeManager::GlobalMe* me = account();
    const int32_t invited = me ? me->inviteAmount : 0;
    // In float: 2 of 5 is 0.4, not the 0 of an integer division.
    if (playersInvitedSlider)
        playersInvitedSlider->setValueWithoutNotify(
            std::min(static_cast<float>(invited) / static_cast<float>(COUNTED_INVITATIONS), 1.f));
    if (playerInvitedAmountText && playerInvitedAmountText->label())
        playerInvitedAmountText->label()->text = std::to_string(std::min(invited, COUNTED_INVITATIONS)) +
                                                 "/" + std::to_string(COUNTED_INVITATIONS);
}

void InviteFriendsMenu::btn_inviteFriend() {
    if (!sharingAdapter) return;
    const GlobalMeManager::GlobalMe* me = account();
    sharingAdapter->share(
        MenuText::get("invitefriend2"),
        MenuText::get("join-my-vellmark", {OutsideLinks::downloadPage(), me ? me->username : ""}));
}

InviteFriendsMenu* InviteFriendsMenu::build(engine::GameObject& parent) {
    engine::GameObject* root = parent.engine().createObject("InviteFriendsMenu", &parent);
    root->addComponent<engine::RectTransform>();
    root->setActive(false);
    auto* m = root->addComponent<InviteFriendsMenu>();
    engine::GameObject* progress = parent.engine().createObject("Invited", root);
    progress->addComponent<engine::RectTransform>();
    m->playersInvitedSlider = progress->addComponent<engine::Slider>();
    m->playerInvitedAmountText = SmartText::build(*progress, "Amount", "");
    SmartButton* invite = SmartButton::build(*root, "InviteFriend");
    invite->bindEditorListener([m] { m->btn_inviteFriend(); });
    SmartText::build(invite->gameObject(), "Label", "§popup-button-invite§");
    SmartButton::build(*root, "Close")->bindEditorListener([m] { m->close(); });
    UiBuild::popUpFrame(*root, "§popup-title-invite§");
    return m;
}
