/*
 * Fills one shop card from the world's flag-pack table and carries a purchase from the press to
 * the opening window. The card holds just an index: start looks the pack up to write the price,
 * the top tier and the chance lines, and buyPack looks it up again when pressed. Buying goes
 * through a gem check, a confirmation and a server request, and the loot in the answer is handed
 * to the flag-pack window. The chance lines are built once in start, so pressing and releasing the
 * card merely switches their parent on and off.
 */
#include "menus/city/FlagPackCard.h"

#include <numeric>
#include <stdexcept>

#include "account/GlobalMeManager.h"
#include "account/IAPManager.h"
#include "core/app/ConfirmPopUp.h"
#include "account/G.h"
#include "core/app/UiStorage.h"
#include "core/audio/MainSoundSystem.h"
#include "core/audio/SoundStorage.h"
#include "core/geometry/Utils.h"
#include "core/net/MyTaskManager.h"
#include "core/net/WebanswerSmall.h"
#include "core/types/GlobalResource.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "menus/city/InGameCityMenus.h"
#include "menus/city/FlagPackOpeningWindow.h"
#include "menus/city/MenuText.h"
#include "menus/city/ShopMenu.h"
#include "world/actions/ApiAnswerFlagPack.h"
#include "world/model/ResourceManager.h"
#include "world/rules/ConfigManager.h"

namespace {

constexpr const char* INFO_LINE_TEMPLATE = "FlagPackInfoLine";
constexpr float CARD_WIDTH = 320.f, CARD_HEIGHT = 440.f, INFO_LINE_HEIGHT = 50.f;

// Null stands both for a world without flag packs and for an index outside the list, so callers
// test the result before use. The pointer leads into the rules table; buyPack therefore copies
// what its callbacks need instead of keeping it.
const ConfigManager::FlagPack* packAt(int32_t index) {
    const auto& packs = ConfigManager::tables().flagPacks;
    if (!packs || index < 0 || static_cast<size_t>(index) >= packs->size()) return nullptr;
    return &(*packs)[static_cast<size_t>(index)];
}

}  // namespace

int32_t FlagPackCard::highestTier(const std::vector<int32_t>& weights) {
    // The index is signed so that an empty list starts at -1 and skips the loop. Weights {70, 25,
    // 5, 0} start at 3, pass over the 0 and return 2.
    for (auto i = static_cast<int32_t>(weights.size()) - 1; i >= 0; --i)
        if (weights[static_cast<size_t>(i)] > 0) return i;
    return -1;
}

float FlagPackCard::percent(const std::vector<int32_t>& weights, size_t tier) {
    // The int64_t start value makes accumulate add in 64 bits, so large weights don't overflow an
    // int. For {70, 25, 5} the sum is 100 and tier 1 gives 25 / 100 x 100 = 25.
    const int64_t sum = std::accumulate(weights.begin(), weights.end(), int64_t{0});
    // Guards the division below and the index into weights: a tier past the end has chance 0.
    if (sum == 0 || tier >= weights.size()) return 0.0f;
    const float chance = static_cast<float>(weights[tier]) / static_cast<float>(sum);
    return chance * 100.0f;
}

std::string FlagPackCard::infoLine(const std::vector<int32_t>& weights, size_t tier) {
    return MenuText::get("flagtier" + std::to_string(tier)) + ":     " +
           MenuText::decimal(percent(weights, tier)) + "%";
}

void FlagPackCard::start() {
    // A world without the table is an ordinary case and hides the card silently; an id that the
    // existing table lacks is reported as well.
    if (!ConfigManager::tables().flagPacks) {
        gameObject().setActive(false);
        return;
    }
    const ConfigManager::FlagPack* pack = packAt(id);
    if (!pack) {
        gameObject().setActive(false);
        MyTaskManager::reportException(
            std::runtime_error("flag pack card: no flag pack " + std::to_string(id)));
        return;
    }
    if (gemPrice) gemPrice->label()->text = std::to_string(pack->gems);
    const int32_t top = highestTier(pack->levelprobability);
    const UiStorage* ui = G::S ? G::S->uiStorage : nullptr;
    if (highestFlagIcon) {
        const bool known = ui && top >= 0 && static_cast<size_t>(top) < ui->playerFlagTierSprites.size();
        highestFlagIcon->spriteName = known ? ui->playerFlagTierSprites[static_cast<size_t>(top)] : "";
        // Visibility follows the tier alone: a tier without a sprite in the storage still leaves
        // the icon object active.
        highestFlagIcon->gameObject().setActive(top >= 0);
    }
    if (highestFlagTier) {
        // Weights that are all 0 name no tier.
        highestFlagTier->gameObject().setActive(top >= 0);
        if (top >= 0) highestFlagTier->setTaggedText("§flagtier" + std::to_string(top) + "§");
    }
    if (infoParent) {
        // Lines from an earlier run are removed first, so running start again does not double the
        // list.
        Utils::clearChildren(infoParent, 0);
        // Tiers of weight 0 get a line too, showing a chance of 0, so line i stays tier i.
        for (size_t i = 0; i < pack->levelprobability.size(); ++i) {
            engine::GameObject* line = engine().instantiate(infoPointText, infoParent);
            if (auto* label = line ? line->getComponent<engine::RichText>() : nullptr)
                label->text = infoLine(pack->levelprobability, i);
            // One line under the other from the top of the card.
            if (auto* rect = line ? line->getComponent<engine::RectTransform>() : nullptr) {
                rect->anchoredPosition = {
                    0.f, CARD_HEIGHT / 2.f - INFO_LINE_HEIGHT * (static_cast<float>(i) + 1.f)};
                rect->sizeDelta = {CARD_WIDTH - 20.f, INFO_LINE_HEIGHT};
            }
        }
    }
}

void FlagPackCard::buyPack() {
    const ConfigManager::FlagPack* pack = packAt(id);
    if (!pack) return;
    // The comparison is strict, so a player holding exactly the price may buy.
    if (ResourceManager::getGlobalResStorage(GlobalResource::DIAMOND) < static_cast<float>(pack->gems)) {
        ShopMenu::openToBuyGems(false);
        return;
    }
    if (!G::S || !G::S->confirmPopUp) return;
    // The callbacks run later, so they capture this plain number and neither the card nor the
    // table entry. It is the pack's own id field, which is what the server gets, not the card's
    // index.
    const int32_t packId = pack->id;
    G::S->confirmPopUp->openPopUp_Text(
        MenuText::get("buy-flag-pack-confirmation"),
        MenuText::get("buy-flag-pack-confirmation_desc", {pack->gems}), [packId] {
            // Looked up when the player confirms, since the scene may have changed while the
            // pop-up was open.
            ShopMenu* shop = InGameCityMenus::S ? InGameCityMenus::S->shopMenu : nullptr;
            if (!shop) return;
            // The shop owns the request: its answer counts only while the shop lives.
            shop->requestWithCallbackOnMe(
                false, "openFlagPack",
                [packId](const WebanswerSmall& answer) {
                    if (!answer.asExpected()) return;
                    std::string error;
                    auto opened = ApiAnswerFlagPack::fromJson(answer.parse(), &error);
                    // An unreadable answer ends here: no account refetch, no purchase event and no
                    // window.
                    if (!opened) {
                        MyTaskManager::reportException(std::runtime_error("openFlagPack: " + error));
                        return;
                    }
                    // The card takes no gems off locally; it asks for the account afresh after the
                    // purchase.
                    if (G::S && G::S->globalMeManager) G::S->globalMeManager->refetchGlobalMe();
                    IAPManager::triggerOnPurchaseEvent();
                    // A pack opens as a single chest. Its id takes the place of the chest tier, so
                    // the window uses it as the index of the chest picture.
                    if (InGameCityMenus::S && InGameCityMenus::S->flagPackOpeningWindow)
                        InGameCityMenus::S->flagPackOpeningWindow->openFlagChests({{packId, opened->loot}});
                    if (G::S && G::S->mainSoundSystem && G::S->soundStorage)
                        G::S->mainSoundSystem->playGlobalSound(G::S->soundStorage->inAppPurchase);
                },
                Utils::encodeSingle(packId));
        });
}

void FlagPackCard::showInfo() {
    if (infoParent) infoParent->setActive(true);
}

void FlagPackCard::hideInfo() {
    if (infoParent) infoParent->setActive(false);
}

void FlagPackCard::onPointerDown(const engine::PointerEventData&) {
    showInfo();
}

void FlagPackCard::onPointerUp(const engine::PointerEventData&) {
    hideInfo();
}

FlagPackCard* FlagPackCard::build(engine::GameObject& parent, int32_t packIndex) {
    engine::Engine& e = parent.engine();
    // Several cards share one template, so just the first build on an engine registers it. start
    // needs its RichText for the text and its RectTransform for the position.
    if (!e.templates().has(INFO_LINE_TEMPLATE))
        e.templates().registerTemplate(INFO_LINE_TEMPLATE, [](engine::GameObject& root) {
            root.addComponent<engine::RectTransform>();
            root.addComponent<engine::RichText>();
            root.addComponent<SmartText>();
        });
    // Uses the RectTransform without a test, so an object must have one before it is placed; the
    // icon and the info parent get theirs just before.
    const auto place = [](engine::GameObject& o, float y, float w, float h) {
        auto* r = o.getComponent<engine::RectTransform>();
        r->anchoredPosition = {0.f, y};
        r->sizeDelta = {w, h};
    };
    engine::GameObject* root = e.createObject("FlagPackCard" + std::to_string(packIndex), &parent);
    root->addComponent<engine::RectTransform>()->sizeDelta = {CARD_WIDTH, CARD_HEIGHT};
    root->addComponent<engine::Image>();  // the card's face, which takes the press that shows the chances
    auto* card = root->addComponent<FlagPackCard>();
    // start reads the index and the template name, so both must be set before it runs.
    card->id = packIndex;
    card->infoPointText = INFO_LINE_TEMPLATE;
    engine::GameObject* icon = e.createObject("HighestFlagIcon", root);
    icon->addComponent<engine::RectTransform>();
    place(*icon, 90.f, 160.f, 160.f);
    card->highestFlagIcon = icon->addComponent<engine::Image>();
    card->highestFlagTier = SmartText::build(*root, "HighestFlagTier", "");
    place(card->highestFlagTier->gameObject(), -30.f, 280.f, 50.f);
    card->gemPrice = SmartText::build(*root, "GemPrice", "");
    place(card->gemPrice->gameObject(), -90.f, 280.f, 50.f);
    auto* buy = SmartButton::build(*root, "Buy");
    place(buy->gameObject(), -170.f, 240.f, 70.f);
    buy->bindEditorListener([card] { card->buyPack(); });
    card->infoParent = e.createObject("Info", root);
    card->infoParent->addComponent<engine::RectTransform>();
    place(*card->infoParent, 0.f, CARD_WIDTH, CARD_HEIGHT);
    card->infoParent->setActive(false);
    return card;
}
