/*
 * Shows the next stage of one quest on a card, lets the player claim it or start its help, and
 * registers the templates the cards and reward slots are made from. buildCard creates the widgets
 * and wires the buttons, then setInfo binds a trigger and fills the reward slots, which the click
 * handlers read later. A claim click goes through checkClaim, possibly a confirmation, and then
 * claimThatThing, which plays the effects and hands the request to the scene's QuestController.
 * The card itself changes no resources or quest stages.
 */
#include "guidance/QuestElement.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "account/G.h"
#include "core/app/ConfirmPopUp.h"
#include "core/app/UiStorage.h"
#include "core/audio/MainSoundSystem.h"
#include "core/audio/SoundStorage.h"
#include "core/geometry/Utils.h"
#include "core/lang/LanguageStorage.h"
#include "core/net/MyTaskManager.h"
#include "core/ui/SliderFill.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/HorizontalLayoutGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Slider.h"
#include "guidance/IG.h"
#include "guidance/QuestMenu.h"
#include "interaction/SharedCanvasController.h"
#include "world/model/LocalMe.h"
#include "world/model/PlayerManager.h"
#include "world/model/RealtimeCity.h"

namespace {

namespace look = UiBuild::look;
constexpr float REWARD_SLOT = 44.f;
// Fixes the width of the reward area only; setInfo still adds a slot for every reward of the
// stage.
constexpr int32_t REWARD_SLOTS_SHOWN = 3;  // room kept on a card for this many rewards

// Returns a pointer into my own record's city map, so use it at once and don't keep it. Null means
// there is no record of me or none of my cities has iCa set.
const RealtimeCity* findCapital() {
    const LocalMe* me = PlayerManager::findMyself();
    if (!me) return nullptr;
    for (const auto& [id, city] : me->realtimeCities)
        if (city.iCa) return &city;
    return nullptr;
}

// Builds the language key from id and suffix, so id 7 with "_desc" looks up "quest7_desc". The
// threshold goes along as the text's argument. Without a language storage the result is empty.
std::string questText(int32_t id, const char* suffix, int64_t threshold) {
    const LanguageStorage* lang = G::S ? G::S->languageStorage : nullptr;
    if (!lang) return "";
    return lang->getText("quest" + std::to_string(id) + suffix, {LanguageStorage::Arg(threshold)});
}

}  // namespace

// Looks at local rewards only, so a stage with just global rewards never needs a capital. A stage
// whose sole local reward is FOOD still does, because the capital is looked up before the loop
// skips FOOD.
QuestElement::ClaimCheck QuestElement::checkClaim(const ConfigManager::QuestStageConfig& stage) {
    if (stage.localResourceRewards.empty()) return ClaimCheck::CLAIM_NOW;
    const RealtimeCity* capital = findCapital();
    if (!capital) return ClaimCheck::NO_CAPITAL;
    // FOOD has no cap; the first reward that would overflow the storage decides.
    for (const auto& reward : stage.localResourceRewards) {
        if (reward.resourceID == LocalResource::FOOD) continue;
        // Filling the storage exactly is allowed: with a capacity of 1000, 900 stored plus 100
        // passes, while 950 plus 100 asks the player first. Each reward is compared on its own
        // with the same capacity.
        if (capital->getLocalResourceStorage(reward.resourceID) + reward.amount >
            capital->getStorageCapacity())
            return ClaimCheck::ASK_STORAGE_FULL;
    }
    return ClaimCheck::CLAIM_NOW;
}

// Turns a reward amount into a number of flying icons, one per `per` units. The amount is widened
// to double before the division; a ratio of 2.5 rounds to 2 and 3.5 to 4.
int32_t QuestElement::flyCount(float amount, float per) {
    return static_cast<int32_t>(Utils::roundHalfEven(static_cast<double>(amount) / per));
}

// Cuts the fraction off instead of rounding, so 9.9 of 10 reads "9/10" and never looks finished
// early. The cap at the threshold makes 12 of 10 read "10/10".
std::string QuestElement::progressText(double measure, int64_t threshold) {
    const auto reached = static_cast<int64_t>(std::min(std::trunc(measure), static_cast<double>(threshold)));
    return std::to_string(reached) + "/" + std::to_string(threshold);
}

// Call only while the quest has a stage left, since the stage configuration is read straight away.
// The card keeps the trigger's address, so pass an entry of the static quest table and not a copy.
void QuestElement::setInfo(const QuestController::QuestTrigger& trigger, bool mainQuest) {
    const auto& stage = trigger.getNextStageConfig();
    const UiStorage* ui = G::S ? G::S->uiStorage : nullptr;

    if (rewardsGrid) {
        // The card can be filled repeatedly, so the old slots go first. New ones are added local
        // rewards first, then global; claimThatThing walks the rewards in that same order to find
        // the slot each icon flies from.
        for (engine::GameObject* slot : rewardSlots) engine().destroy(slot);
        rewardSlots.clear();
        const auto addSlot = [&](const std::string* sprite, float amount) {
            engine::GameObject* slot = engine().instantiate(questRewardPrefab, rewardsGrid);
            if (!slot) return;
            rewardSlots.push_back(slot);
            if (slot->childCount() > 0)
                if (auto* image = slot->child(0)->getComponent<engine::Image>(); image && sprite)
                    image->spriteName = *sprite;
            if (slot->childCount() > 1)
                UiBuild::setPlainText(slot->child(1)->getComponent<SmartText>(),
                                      Utils::roundValue(amount, false));
        };
        for (const auto& r : stage.localResourceRewards)
            addSlot(ui ? ui->getLocalResourceSprite(r.resourceID) : nullptr, r.amount);
        for (const auto& r : stage.globalResourceRewards)
            addSlot(ui ? ui->getGlobalResourceSprite(r.resourceID) : nullptr, r.amount);
    }

    const auto [measure, threshold] = trigger.getNextStageProgress();
    const bool claimable = trigger.isNextStageClaimable();
    if (progressSlider)
        progressSlider->setValue(static_cast<float>(QuestController::progressOf(measure, threshold)));
    UiBuild::setPlainText(progressValue, progressText(measure, threshold));

    const int32_t next = trigger.getNextStageIndex();
    // Stages beyond the last sprite reuse it: with 3 sprites, stage index 5 shows sprite 2. The
    // empty check must come first, as the upper bound would otherwise be -1.
    if (questIcon && ui && !ui->questTierSprites.empty())
        questIcon->spriteName = ui->questTierSprites[static_cast<size_t>(
            std::clamp<int32_t>(next, 0, static_cast<int32_t>(ui->questTierSprites.size()) - 1))];
    if (claimButton) {
        claimButton->gameObject().setActive(claimable);
        // Undoes the lock that claimThatThing puts on the button, so a refilled card can be
        // claimed again.
        claimButton->setInteractable(true);
    }

    // The two kinds of card use different texts: a main quest has its short description as the
    // heading and the long one below, any other quest its title and the short description. Only
    // main quests keep the bar visible next to the claim button.
    if (mainQuest) {
        if (goldenHyperBorder)
            goldenHyperBorder->setActive(trigger.type == QuestController::QuestType::CHALLENGE);
        if (helpButton) helpButton->gameObject().setActive(static_cast<bool>(trigger.help));
        UiBuild::setPlainText(questName, questText(trigger.id, "_desc", threshold));
        UiBuild::setPlainText(questDesc, questText(trigger.id, "_desclong", threshold));
    } else {
        // The claim button takes the bar's place.
        if (progressSlider) progressSlider->gameObject().setActive(!claimable);
        UiBuild::setPlainText(questName, questText(trigger.id, "_title", threshold));
        UiBuild::setPlainText(questDesc, questText(trigger.id, "_desc", threshold));
    }
    questTrigger = &trigger;
}

void QuestElement::onClaimButtonPressed() {
    if (!questTrigger || questTrigger->claimedAllStages()) return;
    switch (checkClaim(questTrigger->getNextStageConfig())) {
        case ClaimCheck::CLAIM_NOW:
            claimThatThing();
            return;
        // A missing capital is reported but doesn't block the claim, which is sent without any
        // storage check.
        case ClaimCheck::NO_CAPITAL:
            MyTaskManager::reportException(std::runtime_error("WEDGE DU MULLUCKE"));
            claimThatThing();
            return;
        case ClaimCheck::ASK_STORAGE_FULL:
            if (G::S && G::S->confirmPopUp)
                G::S->confirmPopUp->openPopUp("§storagefull_confirmation§", "§storagefull_confirmation_desc§",
                                              [this] { claimThatThing(); });
            else
                claimThatThing();
            return;
    }
}

void QuestElement::claimThatThing() {
    // Checked again because the confirmation may be answered much later than the click, when the
    // last stage could already be claimed.
    if (!questTrigger || questTrigger->claimedAllStages()) return;
    const auto& stage = questTrigger->getNextStageConfig();
    // Stays locked until setInfo runs again, so further clicks don't post the same stage twice
    // while the answer is pending.
    if (claimButton) claimButton->setInteractable(false);
    if (G::S && G::S->mainSoundSystem && G::S->soundStorage)
        G::S->mainSoundSystem->playGlobalSound(G::S->soundStorage->questClaim);
    SharedCanvasController* hud = IG::S ? IG::S->sharedCanvasController : nullptr;
    if (hud) {
        // One index runs on through both loops. It advances even when a slot is missing, so with 2
        // local rewards the first global one always looks for slot 2.
        size_t slot = 0;
        for (const auto& r : stage.localResourceRewards) {
            if (slot < rewardSlots.size())
                hud->spawnAndFlyInResource(std::nullopt, r.resourceID, *rewardSlots[slot],
                                           flyCount(r.amount, LOCAL_ICONS_PER));
            ++slot;
        }
        for (const auto& r : stage.globalResourceRewards) {
            if (slot < rewardSlots.size())
                hud->spawnAndFlyInResource(r.resourceID, std::nullopt, *rewardSlots[slot],
                                           flyCount(r.amount, GLOBAL_ICONS_PER));
            ++slot;
        }
    }
    // The stage sent is the last claimed one plus 1, or 0 when none is claimed. It is read here
    // and not stored in setInfo, so it follows the current record.
    if (IG::S && IG::S->questController)
        IG::S->questController->requestQuestClaim(questTrigger->id, questTrigger->getNextStageIndex());
}

void QuestElement::onStartButtonPressed() {
    // The menu closes before the help starts, so that it doesn't cover what the help points at.
    if (IG::S && IG::S->questMenu) IG::S->questMenu->close();
    if (questTrigger && questTrigger->help) questTrigger->help();
}

// A card is one row: tier icon, title over description, progress over its bar, the rewards, the claim
// button and (main quests) the help button, with the golden border of a challenge behind them all.
void QuestElement::buildCard(engine::GameObject& root, bool mainQuest) {
    root.addComponent<engine::RectTransform>();
    root.addComponent<engine::Image>();
    auto* card = root.addComponent<QuestElement>();
    card->questIcon = UiBuild::image(root, "Icon");
    engine::GameObject* texts = UiBuild::object(root, "Texts");
    card->questName = SmartText::build(*texts, "Name", "");
    card->questDesc = SmartText::build(*texts, "Desc", "");
    engine::GameObject* progress = UiBuild::object(root, "Progress");
    card->progressValue = SmartText::build(*progress, "Value", "");
    card->progressSlider = UiBuild::object(*progress, "Bar")->addComponent<engine::Slider>();
    SliderFill::build(*card->progressSlider, {0.3f, 0.75f, 0.35f, 1.f});
    card->rewardsGrid = UiBuild::object(root, "Rewards");
    card->claimButton = SmartButton::build(root, "ClaimButton");
    card->claimButton->bindEditorListener([card] { card->onClaimButtonPressed(); });
    if (mainQuest) {
        card->helpButton = SmartButton::build(root, "HelpButton");
        card->helpButton->bindEditorListener([card] { card->onStartButtonPressed(); });
    }
    UiBuild::listRow(root);
    // Two lines of text to a row.
    for (SmartText* t : {card->questName, card->questDesc, card->progressValue})
        if (auto* l = t->label()) l->fontSize = look::SMALL_FONT;
    // The rewards side by side in room for a few of them.
    if (auto* e = card->rewardsGrid->getComponent<engine::LayoutElement>()) {
        // Room for three slots with their 2-unit gaps: 3 * (44 + 2) = 138. With no flexible width,
        // the rewards don't take space from the texts.
        e->minWidth = e->preferredWidth = REWARD_SLOTS_SHOWN * (REWARD_SLOT + 2.f);
        e->flexibleWidth = 0.f;
    }
    auto* rewards = card->rewardsGrid->addComponent<engine::HorizontalLayoutGroup>();
    rewards->spacing = 2.f;
    // Lets the slots keep the width their template gives them instead of being stretched over the
    // row.
    rewards->childControlWidth = false;
    rewards->childForceExpandWidth = false;
    if (mainQuest) {
        card->goldenHyperBorder = UiBuild::object(root, "GoldenBorder", false);
        // Takes the border out of the card's row layout, so it can span the whole card; the
        // sibling index 0 below puts it behind the other widgets.
        card->goldenHyperBorder->addComponent<engine::LayoutElement>()->ignoreLayout = true;
        UiBuild::fill(*card->goldenHyperBorder, -2.f, -2.f, -2.f, -2.f);
        card->goldenHyperBorder->setSiblingIndex(0);
        UiBuild::backing(*card->goldenHyperBorder, {0.95f, 0.78f, 0.2f, 0.9f});
    }
}

// Each name is registered only if it is still free, so calling this again for the same engine
// changes nothing.
void QuestElement::registerTemplates(engine::Engine& e) {
    if (!e.templates().has(MAIN_QUEST_TEMPLATE))
        e.templates().registerTemplate(MAIN_QUEST_TEMPLATE,
                                       [](engine::GameObject& root) { buildCard(root, true); });
    if (!e.templates().has(ACHIEVEMENT_TEMPLATE))
        e.templates().registerTemplate(ACHIEVEMENT_TEMPLATE,
                                       [](engine::GameObject& root) { buildCard(root, false); });
    if (!e.templates().has(REWARD_TEMPLATE))
        e.templates().registerTemplate(REWARD_TEMPLATE, [](engine::GameObject& slot) {
            slot.addComponent<engine::RectTransform>()->sizeDelta = {REWARD_SLOT, REWARD_SLOT};
            // The icon has to be created before the amount: setInfo finds a slot's parts by child
            // index, 0 for the sprite and 1 for the number.
            engine::Image* icon = UiBuild::image(slot, "Icon");
            UiBuild::fill(icon->gameObject());
            icon->raycastTarget = false;
            SmartText* amount = SmartText::build(slot, "Amount", "");
            UiBuild::fill(amount->gameObject());
            UiBuild::styleText(amount, look::SMALL_FONT, engine::RichText::Alignment::BOTTOM_RIGHT);
            if (auto* l = amount->label()) {
                l->wordWrapping = false;
                l->raycastTarget = false;
            }
        });
}
