/*
 * Fills one civilisation card, opens and closes it, and runs the purchase of the civilisation with
 * gems. setInfo must come first, because it stores the id and price that opening, the gem display
 * and buying read later. Opening subscribes the card to changes of the account record and hands
 * its transform to CivSelectMenu, which closes the other cards and moves the row; closing drops
 * the subscription. A purchase goes from the local gem check through the confirmation to the
 * server request, and its answer switches the card to owned. The template at the end builds the
 * objects and wires the two buttons whose action is fixed.
 */
#include "interaction/CivCard.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "account/GlobalMeManager.h"
#include "core/app/ConfirmPopUp.h"
#include "account/G.h"
#include "core/app/UiStorage.h"
#include "core/audio/MainSoundSystem.h"
#include "core/audio/SoundStorage.h"
#include "core/lang/LanguageStorage.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/Animator.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "interaction/CivSelectMenu.h"
#include "interaction/InGameInteraction.h"
#include "world/rules/ConfigManager.h"

namespace {

// Without a language storage the key itself is returned, so callers always have some text to
// write.
std::string tr(std::string_view key) {
    return G::S && G::S->languageStorage ? G::S->languageStorage->getText(key) : std::string(key);
}

void setActive(engine::GameObject* o, bool on) {
    if (o) o->setActive(on);
}

void setShown(SmartButton* button, bool on) {
    if (button) button->gameObject().setActive(on);
}

// Borrows the manager's record instead of copying it; the helpers below use the pointer at once
// and do not keep it. Null means no manager or no loaded account.
const GlobalMeManager::GlobalMe* globalMe() {
    if (!G::S || !G::S->globalMeManager) return nullptr;
    const auto& me = G::S->globalMeManager->getGlobalMe();
    return me ? &*me : nullptr;
}

// A missing account counts as 0 gems, so any civilisation with a positive price then reads as too
// expensive.
int32_t myGems() {
    const auto* me = globalMe();
    return me ? me->diamonds : 0;
}

bool iOwn(int32_t civId) {
    const auto* me = globalMe();
    return me && std::find(me->ownedCivs.begin(), me->ownedCivs.end(), civId) != me->ownedCivs.end();
}

}  // namespace

// The id is an index into the rules' civilisation table. An id outside it leaves the card as it
// was, including its old select listener.
void CivCard::setInfo(int32_t civId, std::function<void(int32_t)> choose) {
    const auto& civs = ConfigManager::tables().civs;
    if (civId < 0 || static_cast<size_t>(civId) >= civs.size()) return;
    const auto& civ = civs[static_cast<size_t>(civId)];
    id = civId;
    civGemCosts = civ.gemPrice;
    // Has to follow the two assignments above, since the colour of the gem count depends on
    // civGemCosts.
    redisplay();
    const UiStorage::CardInfo* v = G::S && G::S->uiStorage ? G::S->uiStorage->getCivVisuals(civId) : nullptr;
    // Without visuals the names, icons and colours keep their former content, and so does civName,
    // which the purchase dialog shows.
    if (v) {
        civName = tr(v->civName);
        UiBuild::writeText(civNameText1, civName);
        if (civNameText1 && civNameText1->label()) civNameText1->label()->color = v->iconBackground;
        UiBuild::writeText(civNameText2, civName);
        UiBuild::writeText(civDescription, tr(v->civDesc));
        UiBuild::writeText(specialUnitName, tr(v->unitName));
        UiBuild::writeText(ecobonusName, tr(v->ecoName));
        if (civBackgroundImage) civBackgroundImage->spriteName = v->backgroundImage;
        for (engine::Image* i : {icon1, icon2})
            if (i) i->spriteName = v->icon;
        for (engine::Image* i : {iconbackground1, iconbackground2})
            if (i) i->color = v->iconBackground;
        if (specialUnitIcon) specialUnitIcon->spriteName = v->unitIcon;
        if (ecobonusIcon) ecobonusIcon->spriteName = v->ecoIcon;
    }
    // The bonus texts are computed from the rules, not from the visuals, so they are written even
    // when no visuals were found.
    UiBuild::writeText(specialUnitDesc, CivSelectMenu::getMilitCivText(civId));
    UiBuild::writeText(ecobonusDec, CivSelectMenu::getEcoCivText(civId));
    if (selectCivButton) {
        // Clears the listener of an earlier setInfo; otherwise one tap would run the old choice as
        // well as the new one.
        selectCivButton->resetOnClickListeners();
        selectCivButton->addOnClickListener([choose = std::move(choose), civId] {
            if (choose) choose(civId);
        });
    }
    const bool owned = iOwn(civId);
    setActive(ownedText, owned);
    // A civilisation that is not owned and has price 0 shows neither the owned label nor the buy
    // button.
    setShown(buyCivButton, !owned && civ.gemPrice > 0);
    if (!owned) UiBuild::writeText(gemCosts, std::to_string(civ.gemPrice));
}

// Having exactly the price is enough: with a price of 500, 500 gems show green and 499 show red.
// buyCivButtonPressed uses the same comparison, so a red count leads to the shop and a green one
// to the confirmation.
void CivCard::redisplay() {
    const int32_t gems = myGems();
    UiBuild::writeText(yourGems,
                       (gems < civGemCosts ? "<color=#FF3B3B>" : "<color=#00FF16>") + std::to_string(gems));
}

// Works as a toggle: a tap on an open card only closes it. The gem count is refreshed before the
// branch, so it is current in both cases.
void CivCard::openCardButtonPressed() {
    aspecFitter = false;
    redisplay();
    if (currentlyOpened) {
        closeCard();
        return;
    }
    // The returned handle keeps the listener alive; resetting it in closeCard or onDestroy ends
    // the updates.
    globalMeChange = GlobalMeManager::onGlobalMeChange.subscribe([this] { redisplay(); });
    // The menu skips the card with this id when it closes the others, so this call does not undo
    // the opening in progress.
    if (InGameInteraction::S && InGameInteraction::S->civSelectMenu && thisTransform)
        InGameInteraction::S->civSelectMenu->openCard(id, *thisTransform);
    // The two flags are set as opposites here and in closeCard, so the animator is not left with
    // both true.
    if (animator) {
        animator->setBool("Open", true);
        animator->setBool("Close", false);
    }
    currentlyOpened = true;
    if (G::S && G::S->mainSoundSystem && G::S->soundStorage) {
        const auto& tracks = G::S->soundStorage->civSoundTracks;
        // The tracks are indexed by civilisation id; a civilisation beyond the end of the list
        // opens without music of its own.
        if (id >= 0 && static_cast<size_t>(id) < tracks.size())
            G::S->mainSoundSystem->startCustomMusic({tracks[static_cast<size_t>(id)]}, 0);
    }
}

// May be called on a card that is already closed: CivSelectMenu::openCard calls it on every card
// but the opened one. Repeating it sets the same values again.
void CivCard::closeCard() {
    globalMeChange.reset();
    if (animator) {
        animator->setBool("Open", false);
        animator->setBool("Close", true);
    }
    currentlyOpened = false;
}

void CivCard::buyCivButtonPressed() {
    // This check uses the local account record and only decides between shop and confirmation; the
    // purchase itself is decided by the server's answer.
    if (myGems() < civGemCosts) {
        if (CivSelectMenu::hooks.openToBuyGems) CivSelectMenu::hooks.openToBuyGems(true);
        return;
    }
    if (!G::S || !G::S->confirmPopUp) return;
    const std::string title = tr("buy-civ-confirmation");
    // The bare civilisation name serves as the description when there is no language storage to
    // build the sentence.
    std::string description = civName;
    if (G::S->languageStorage)
        description = G::S->languageStorage->getText("buy-civ-confirmation_desc", {civName});
    // Nothing is sent until the player confirms. The id is read at that moment, not when the
    // dialog opens.
    G::S->confirmPopUp->openPopUp_Text(title, description, [this] {
        const nlohmann::json body = {{"Item1", id}};
        requestWithCallbackOnMe(
            true, "purchaseCiv",
            [this](const WebanswerSmall& answer) {
                // Any other answer leaves the buy button in place and the card marked as not
                // owned.
                if (!answer.asExpected()) return;
                // The card is switched by hand because redisplay only updates the gem count, and
                // ownership is otherwise read only in setInfo.
                setShown(buyCivButton, false);
                setActive(ownedText, true);
                if (G::S && G::S->mainSoundSystem && G::S->soundStorage)
                    G::S->mainSoundSystem->playGlobalSound(G::S->soundStorage->inAppPurchase);
                // Fetches the account again, as the request above changes the gems and the owned
                // list on the server.
                if (G::S && G::S->globalMeManager) G::S->globalMeManager->refetchGlobalMe();
            },
            body.dump());
    });
}

void CivCard::onDestroy() {
    // The subscribed listener captures this card, so it must be gone before the card is.
    globalMeChange.reset();
    ResponsibleBehaviour::onDestroy();
}

// anyObject only gives access to the engine. The check makes repeated calls harmless, so each menu
// build can call this.
void CivCard::registerTemplate(engine::GameObject& anyObject) {
    engine::Engine& e = anyObject.engine();
    if (e.templates().has(TEMPLATE)) return;
    e.templates().registerTemplate(TEMPLATE, [](engine::GameObject& root) {
        root.addComponent<engine::RectTransform>();
        auto* card = root.addComponent<CivCard>();
        card->thisTransform = &root.transform();
        card->animator = root.addComponent<engine::Animator>();
        card->animator->addParameter("Open", engine::Animator::ParameterType::BOOL);
        card->animator->addParameter("Close", engine::Animator::ParameterType::BOOL);
        card->civBackgroundImage = root.addComponent<engine::Image>();
        card->openCardButton = SmartButton::build(root, "OpenCard");
        card->openCardButton->bindEditorListener([card] { card->openCardButtonPressed(); });
        card->iconbackground1 = UiBuild::object(root, "IconBackground1")->addComponent<engine::Image>();
        card->icon1 = UiBuild::object(root, "Icon1")->addComponent<engine::Image>();
        card->civNameText1 = SmartText::build(root, "CivName1", "");
        engine::GameObject* back = UiBuild::object(root, "Details");
        card->iconbackground2 = UiBuild::object(*back, "IconBackground2")->addComponent<engine::Image>();
        card->icon2 = UiBuild::object(*back, "Icon2")->addComponent<engine::Image>();
        card->civNameText2 = SmartText::build(*back, "CivName2", "");
        card->civDescription = SmartText::build(*back, "Description", "");
        card->specialUnitName = SmartText::build(*back, "SpecialUnitName", "");
        card->specialUnitDesc = SmartText::build(*back, "SpecialUnitDesc", "");
        card->specialUnitIcon = UiBuild::object(*back, "SpecialUnitIcon")->addComponent<engine::Image>();
        card->ecobonusName = SmartText::build(*back, "EcoBonusName", "");
        card->ecobonusDec = SmartText::build(*back, "EcoBonusDesc", "");
        card->ecobonusIcon = UiBuild::object(*back, "EcoBonusIcon")->addComponent<engine::Image>();
        card->yourGems = SmartText::build(*back, "YourGems", "");
        card->ownedText = UiBuild::object(*back, "Owned");
        SmartText::build(*card->ownedText, "Text", "§owned§");
        card->buyCivButton = SmartButton::build(*back, "Buy");
        card->buyCivButton->bindEditorListener([card] { card->buyCivButtonPressed(); });
        // Placed under the buy button, so the price disappears together with it.
        card->gemCosts = SmartText::build(card->buyCivButton->gameObject(), "GemCosts", "");
        // Gets no listener here; setInfo attaches one, because the action depends on the
        // civilisation and on the caller's callback.
        card->selectCivButton = SmartButton::build(*back, "Select");
    });
}
