/*
 * Shows the joined world and the account's state, and serves as the hub from which the other
 * menus, outside links and the way back to world selection are reached. build() wires the buttons
 * once; awake() decides on the casual info button, onEnable() refreshes the rest, and update()
 * keeps the premium countdown running. World and account are looked up through the globals at each
 * use and may be missing, in which case the texts fall back to defaults and the related buttons
 * hide.
 */
#include "menus/home/HomeMenu.h"

#include <string>

#include "account/GlobalMeManager.h"
#include "account/RegisterAccountPopup.h"
#include "account/SystemNotificationManager.h"
#include "account/G.h"
#include "core/app/ToastManager.h"
#include "core/geometry/Utils.h"
#include "core/net/MyTaskManager.h"
#include "core/net/NetworkManager.h"
#include "core/ui/RichTextEscape.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "map/views/CEO.h"
#include "menus/social/InGameSocial.h"
#include "menus/city/MenuText.h"
#include "menus/home/CasualWorldInfo.h"
#include "menus/home/CreditsMenu.h"
#include "menus/home/OutsideLinks.h"
#include "menus/home/SettingsMenu.h"
#include "menus/social/RateUsMenu.h"
#include "platform/Platform.h"
#include "world/model/LocalMe.h"
#include "world/model/PlayerManager.h"

namespace {

using GameServerType = GameServerInstance::GameServerType;

// Null while the globals are not set up or no world is joined. Callers ask again each time and do
// not keep the pointer.
const GameServerInstance* joinedWorld() {
    return G::S && G::S->networkManager ? G::S->networkManager->getCurrentGameServerInstance() : nullptr;
}

const GlobalMeManager::GlobalMe* account() {
    // The result points into the manager's own object, so it is good only for immediate use. A
    // non-null result also proves that G::S and its globalMeManager exist, which
    // showPremiumTimeLeft() relies on.
    return G::S && G::S->globalMeManager && G::S->globalMeManager->globalMe
               ? &*G::S->globalMeManager->globalMe
               : nullptr;
}

const char* typeName(GameServerType type) {
    switch (type) {
        case GameServerType::HARDCORE:
            return "HARDCORE";
        case GameServerType::CASUAL:
            return "CASUAL";
        case GameServerType::SPEED:
            return "SPEED";
    }
    // Reached only by a value outside the three cases. Without a default label in the switch,
    // compilers can warn when a new type is left out.
    return "HARDCORE";
}

void openLink(const std::string& url) {
    auto& links = platform::Platform::current().links;
    if (links) links->open(url);
}

}  // namespace

void HomeMenu::awake() {
    OverlayMenu::awake();
    const GameServerInstance* world = joinedWorld();
    // Decided in awake(), unlike the widgets refreshed in onEnable(), so reopening the menu does
    // not reconsider it. With no world joined the button is hidden.
    if (infoButtonCasual)
        infoButtonCasual->gameObject().setActive(world && world->gameServerType == GameServerType::CASUAL);
}

void HomeMenu::onEnable() {
    OverlayMenu::onEnable();
    const GlobalMeManager::GlobalMe* me = account();
    // Shown while the invite count is below the full amount and hidden once it reaches it. Without
    // an account both this and the rating button are hidden.
    if (gemBag) gemBag->setActive(me && me->inviteAmount < FULL_INVITE_AMOUNT);
    if (rateUsButton) rateUsButton->gameObject().setActive(me && !me->storeRatingDone);
    const GameServerInstance* world = joinedWorld();
    // With no world joined the mode falls back to HARDCORE and the name below to empty text.
    const GameServerType type = world ? world->gameServerType : GameServerType::HARDCORE;
    // The type name becomes part of a text key: CASUAL gives §server_mode_CASUAL§. Changing a
    // string in typeName() therefore needs a matching text entry.
    if (selectedServerMode)
        selectedServerMode->setTaggedText(std::string("§server_mode_") + typeName(type) + "§");
    // The name is the server's text: escaped, so that it shows as typed and cannot end the colour.
    UiBuild::writeText(worldNameText, MenuText::get("world") + ": <color=#FFC94E>" +
                                          RichTextEscape::escape(world ? world->name : ""));
    // Written here too, so the time is right as soon as the menu shows and does not wait for the
    // first update().
    showPremiumTimeLeft();
}

void HomeMenu::update(float dt) {
    OverlayMenu::update(dt);
    showPremiumTimeLeft();
}

void HomeMenu::showPremiumTimeLeft() {
    const GlobalMeManager::GlobalMe* me = account();
    // The null test must come first: only a non-null account makes the manager access after it
    // valid.
    if (me && G::S->globalMeManager->myPremiumStatus())
        UiBuild::writeText(premiumTimeLeft, MenuText::get("expiresin") + ": <color=green> " +
                                                Utils::formatTime(me->premiumUntil - Utils::Now()));
    else
        UiBuild::writeText(premiumTimeLeft, "<color=red>Inactive");
}

void HomeMenu::goBackToHome() {
    // The notifications are created before the scene leave is requested. The two steps are guarded
    // separately, so a missing notification manager does not keep the player from leaving.
    if (InGameSocial::S && InGameSocial::S->systemNotificationManager)
        InGameSocial::S->systemNotificationManager->createAllNotificationsForThisWorld();
    if (InGameSocial::S && InGameSocial::S->ceo)
        InGameSocial::S->ceo->slowSceneLeave("ServerSelectScene", true);
}

void HomeMenu::openAccountSettings() {
    if (G::S && G::S->registerAccountPopup) G::S->registerAccountPopup->open();
}

void HomeMenu::copyFriendInviteCode() {
    std::string code;
    try {
        // getMyself() may throw, so the code is copied into a string declared outside the try
        // block and stays usable after it.
        code = PlayerManager::getMyself().invitationCode;
    } catch (const std::exception& e) {
        // No world loaded: nothing to copy.
        MyTaskManager::reportException(e);
        // Leaves before the clipboard, the label and the toast are touched, so a failed lookup
        // never announces a successful copy.
        return;
    }
    auto& clipboard = platform::Platform::current().clipboard;
    // The clipboard gets the raw code, while the label below gets an escaped one. Escaping is for
    // display only and could alter what the player pastes.
    if (clipboard) clipboard->setText(code);
    // The code is the server's text, shown as it stands.
    UiBuild::writeText(mapFriendInviteCode, "Code: " + RichTextEscape::escape(code));
    if (G::S && G::S->toastManager)
        G::S->toastManager->postSuccessMessage(MenuText::get("copied-to-clipboard-success"));
}

void HomeMenu::btn_discord() {
    Utils::openDiscord();
}

void HomeMenu::btn_youtube() {
    openLink(OutsideLinks::videoChannel());
}

void HomeMenu::btn_instagram() {
    openLink(OutsideLinks::photoChannel());
}

void HomeMenu::btn_agbs() {
    openLink(OutsideLinks::termsOfUse());
}

void HomeMenu::btn_datenschutz() {
    openLink(OutsideLinks::privacyPolicy());
}

HomeMenu* HomeMenu::build(engine::GameObject& parent) {
    engine::GameObject* root = UiBuild::object(parent, "HomeMenu");
    // awake() and onEnable() skip fields that are still null, and the fields are assigned only
    // below, so the root is switched off before the component is added.
    root->setActive(false);
    auto* m = root->addComponent<HomeMenu>();
    m->worldNameText = SmartText::build(*root, "WorldName", "");
    m->selectedServerMode = SmartText::build(*root, "ServerMode", "");
    m->infoButtonCasual = SmartButton::build(*root, "InfoButtonCasual");
    // The target menu is looked up at the press, not now, so it may be built after this one. If it
    // is absent, the press does nothing.
    m->infoButtonCasual->bindEditorListener([] {
        if (InGameSocial::S && InGameSocial::S->casualWorldInfoMenu)
            InGameSocial::S->casualWorldInfoMenu->open(true);
    });
    m->premiumTimeLeft = SmartText::build(*root, "PremiumTimeLeft", "");

    SmartButton* copy = SmartButton::build(*root, "CopyInviteCode");
    copy->bindEditorListener([m] { m->copyFriendInviteCode(); });
    // The code text and the gem bag are children of the copy button, so hiding that button hides
    // them as well.
    m->mapFriendInviteCode = SmartText::build(copy->gameObject(), "Code", "");
    m->gemBag = UiBuild::object(copy->gameObject(), "GemBag");

    m->rateUsButton = SmartButton::build(*root, "RateUs");
    m->rateUsButton->bindEditorListener([] {
        if (InGameSocial::S && InGameSocial::S->rateUsMenu) InGameSocial::S->rateUsMenu->open(true);
    });
    SmartButton* settings = SmartButton::build(*root, "Settings");
    settings->bindEditorListener([] {
        if (InGameSocial::S && InGameSocial::S->settingsMenu) InGameSocial::S->settingsMenu->open(true);
    });
    SmartButton* credits = SmartButton::build(*root, "Credits");
    credits->bindEditorListener([] {
        if (InGameSocial::S && InGameSocial::S->creditsMenu) InGameSocial::S->creditsMenu->open(true);
    });
    SmartButton* accountButton = SmartButton::build(*root, "AccountSettings");
    accountButton->bindEditorListener([m] { m->openAccountSettings(); });
    SmartButton* leave = SmartButton::build(*root, "BackToWorldSelection");
    leave->bindEditorListener([m] { m->goBackToHome(); });

    engine::GameObject* links = UiBuild::object(*root, "Links");
    // Each entry pairs a button name with the member function it calls, so a further link needs
    // only a handler and an entry here.
    const std::pair<const char*, void (HomeMenu::*)()> linkButtons[] = {
        {"Discord", &HomeMenu::btn_discord},     {"YouTube", &HomeMenu::btn_youtube},
        {"Instagram", &HomeMenu::btn_instagram}, {"Terms", &HomeMenu::btn_agbs},
        {"Privacy", &HomeMenu::btn_datenschutz},
    };
    for (const auto& [name, action] : linkButtons) {
        SmartButton* b = SmartButton::build(*links, name);
        // The member pointer is copied into the handler, since the table is local and gone once
        // build() returns.
        b->bindEditorListener([m, action = action] { (m->*action)(); });
    }

    SmartButton* closeButton = SmartButton::build(*root, "Close");
    closeButton->bindEditorListener([m] { m->close(); });
    UiBuild::menuFrame(*root, "§menu-title-home§");
    return m;
}
