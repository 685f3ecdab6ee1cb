/*
 * Opens flag chests one after another, each in two scenes: the chest waiting for a tap, then its
 * flags appearing place by place. openFlagChests fills lootList, and the closing tap on each chest
 * removes the front entry. The stage field decides what input does: a tap leads from READY to
 * CHESTBOUNCING, the chest animator's opened event leads to FLAGSSHOWING, and the repeated reveal
 * runs until the stage changes again. At FINISHED a tap opens the next chest or ends the window.
 * Showing and revealing are done by static functions of FlagPackOpeningWindow, which are handed
 * this window's state and objects.
 */
#include "campaign/FlagPackCampaignOpeningWindow.h"

#include <algorithm>

#include "account/G.h"
#include "core/audio/MainSoundSystem.h"
#include "core/audio/SoundStorage.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/Animator.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/RichText.h"

using engine::GameObject;

std::vector<FlagPackCampaignOpeningWindow::Chest> FlagPackCampaignOpeningWindow::chestsOf(
    const std::vector<CampaignView::CampaignRound::OpenedFlagPack>& packs) {
    std::vector<Chest> chests;
    for (const auto& pack : packs) {
        std::vector<Flag> flags;
        // The flag type arrives as a plain number and is cast as it stands, so the numbering of
        // PlayerFlagType has to match the one in the round answer.
        for (const auto& [type, tier] : pack.flags)
            flags.emplace_back(static_cast<PlayerFlagType>(type), tier);
        chests.emplace_back(pack.chestTier, std::move(flags));
    }
    return chests;
}

void FlagPackCampaignOpeningWindow::openFlagChests(std::vector<Chest> list, bool returnToServerSelect) {
    // Returns before anything changes: the window stays as it is and the return flag is not taken
    // over, so an empty list leads to no scene change from here.
    if (list.empty()) return;
    // Replaces chests still waiting from an earlier call; the lists are not joined.
    lootList = std::move(list);
    returnToServerSelectScene = returnToServerSelect;
    gameObject().setActive(true);
    openNext();
}

void FlagPackCampaignOpeningWindow::openNext() {
    // A reveal may still be running when a new list arrives in the middle of one; unstopped, it
    // could take one more step on the new chest.
    reveal.stop();
    stage = AnimationStage::READY;
    if (firstSceneParent) firstSceneParent->setActive(true);
    if (secondSceneParent) secondSceneParent->setActive(false);
    FlagPackOpeningWindow::showChest(lootList, flagChestImage, flagPrefab, objectsSpawnParents, effectParents,
                                     nextChestsPerTierParents, nextChestsPerTierCounts);
}

void FlagPackCampaignOpeningWindow::onTap() {
    switch (stage) {
        case AnimationStage::READY:
            if (G::S && G::S->mainSoundSystem && G::S->soundStorage)
                G::S->mainSoundSystem->playGlobalSound(G::S->soundStorage->chestOpen);
            if (flagChestAnimator) flagChestAnimator->setTrigger(START_ANIMATION);
            // Set at once, so a second tap during the bounce lands in the case below and does not
            // repeat sound and trigger. From here only the animator's event leads on.
            stage = AnimationStage::CHESTBOUNCING;
            return;
        case AnimationStage::CHESTBOUNCING:
        case AnimationStage::FLAGSSHOWING:
            return;  // the animations run
        case AnimationStage::FINISHED:
            // The chest just seen leaves the list only now. With three chests, the first two
            // closing taps open the next one and the third empties the list and ends the window.
            // The test matters because erasing from an empty vector is undefined.
            if (!lootList.empty()) lootList.erase(lootList.begin());
            if (!lootList.empty()) return openNext();
            if (returnToServerSelectScene) {
                // The window is not hidden on this path, so its opaque backing keeps covering the
                // level menu until the scene changes.
                if (G::S) G::S->engine().loadScene("ServerSelectScene");
                return;
            }
            gameObject().setActive(false);
            return;
    }
}

void FlagPackCampaignOpeningWindow::enterSecondScene() {
    // The event counts only during the bounce; a repeated one cannot restart the reveal, and one
    // arriving after openNext has gone back to READY is ignored.
    if (stage != AnimationStage::CHESTBOUNCING) return;
    if (firstSceneParent) firstSceneParent->setActive(false);
    if (secondSceneParent) secondSceneParent->setActive(true);
    stage = AnimationStage::FLAGSSHOWING;
    // revealNext is handed this count, so each chest has to begin at zero instead of the previous
    // chest's final value.
    revealed = 0;
    // The first flag comes one step after the flags scene, then one a step.
    reveal = every(FlagPackOpeningWindow::REVEAL_STEP_SECONDS, [this] {
        revealStep();
        // Read after the step, so the step that changes the stage also ends the repetition.
        return stage == AnimationStage::FLAGSSHOWING;
    });
}

void FlagPackCampaignOpeningWindow::revealStep() {
    FlagPackOpeningWindow::revealNext(stage, revealed, lootList, objectsSpawnParents, effectParents);
}

void FlagPackCampaignOpeningWindow::onDestroy() {
    // The subscribed lambda holds a raw pointer to this window; dropping the subscription keeps
    // later animation events from reaching a destroyed object.
    chestEvent.reset();
}

// Creates the whole window in code and returns it hidden. The lists filled here run in parallel:
// index n of the two nextChestsPerTier lists is tier n, and index n of objectsSpawnParents and
// effectParents is the same flag place. Each pair must therefore be filled in the same loop pass.
FlagPackCampaignOpeningWindow* FlagPackCampaignOpeningWindow::build(GameObject& parent, int32_t places,
                                                                    int32_t chestTiers) {
    namespace at = UiBuild::anchor;
    namespace look = UiBuild::look;
    GameObject* root = UiBuild::object(parent, "FlagPackCampaignOpeningWindow");
    UiBuild::fill(*root);
    // Opaque: the level menu under it takes no taps while the chests open.
    UiBuild::backing(*root, look::SCREEN);
    auto* w = root->addComponent<FlagPackCampaignOpeningWindow>();
    w->flagPrefab = FlagPackOpeningWindow::registerFlagTemplate(parent.engine());
    auto* tapArea = SmartButton::build(*root, "TapArea", SmartButton::SoundType::NONE);
    tapArea->bindEditorListener([w] { w->onTap(); });
    UiBuild::fill(tapArea->gameObject());
    // The button covers the whole window but stays invisible, so a tap anywhere reaches onTap.
    tapArea->image()->color.a = 0.f;

    w->firstSceneParent = UiBuild::object(*root, "ChestScene");
    UiBuild::fill(*w->firstSceneParent);
    GameObject* chest = UiBuild::object(*w->firstSceneParent, "FlagChest");
    UiBuild::place(*chest, at::CENTER, {0.f, 40.f}, {240.f, 240.f});
    w->flagChestImage = chest->addComponent<engine::Image>();
    w->flagChestAnimator = chest->addComponent<engine::Animator>();
    w->flagChestAnimator->addParameter(FlagPackOpeningWindow::START_ANIMATION_NAME,
                                       engine::Animator::ParameterType::TRIGGER);
    // This event is the only way out of CHESTBOUNCING, so the chest animation has to send it under
    // exactly this name; other events are ignored.
    w->chestEvent = w->flagChestAnimator->onAnimationEvent.subscribe([w](const std::string& name) {
        if (name == FlagPackOpeningWindow::CHEST_OPENED_EVENT) w->enterSecondScene();
    });
    GameObject* counters = UiBuild::object(*w->firstSceneParent, "NextChests");
    // Each tier takes 88: an 80 wide slot and a gap of 8. Three tiers give a bar 264 wide with
    // slots starting at 0, 88 and 176.
    UiBuild::place(*counters, at::BOTTOM, {0.f, look::MARGIN}, {static_cast<float>(chestTiers) * 88.f, 80.f});
    for (int32_t tier = 0; tier < chestTiers; ++tier) {
        GameObject* holder = UiBuild::object(*counters, "Tier" + std::to_string(tier));
        UiBuild::place(*holder, at::LEFT, {static_cast<float>(tier) * 88.f, 0.f}, {80.f, 80.f});
        holder->addComponent<engine::Image>();
        SmartText* count = SmartText::build(*holder, "Count", "");
        UiBuild::place(count->gameObject(), at::BOTTOM_RIGHT, {0.f, 0.f}, {40.f, 32.f});
        w->nextChestsPerTierParents.push_back(holder);
        w->nextChestsPerTierCounts.push_back(count);
        holder->setActive(false);
    }

    w->secondSceneParent = UiBuild::object(*root, "FlagScene");
    UiBuild::fill(*w->secondSceneParent);
    constexpr engine::Vector2 PLACE{240.f, 320.f};
    for (int32_t i = 0; i < places; ++i) {
        GameObject* place = UiBuild::object(*w->secondSceneParent, "Place" + std::to_string(i));
        // Centres the row for odd and even counts. The factor before the step width runs -1, 0, 1
        // for three places and -1.5, -0.5, 0.5, 1.5 for four; one step is the place's width plus
        // two gaps.
        UiBuild::place(
            *place, at::CENTER,
            {(static_cast<float>(i) - static_cast<float>(places - 1) / 2.f) * (PLACE.x + look::GAP * 2), 0.f},
            PLACE);
        place->addComponent<engine::Animator>()->addParameter(FlagPackOpeningWindow::SPAWN_ELEMENT,
                                                              engine::Animator::ParameterType::TRIGGER);
        GameObject* holder = UiBuild::object(*place, "Holder");
        UiBuild::place(*holder, at::TOP, {0.f, 0.f}, {160.f, 160.f});
        // Only the holder and the effects object are kept in fields. The animator, name and bonus
        // texts of a place can be reached from them only through the object tree, so take care
        // when changing its nesting or names.
        w->objectsSpawnParents.push_back(holder);
        SmartText* name = SmartText::build(*place, "Name", "");
        UiBuild::place(name->gameObject(), at::BOTTOM, {0.f, 96.f}, {PLACE.x, 48.f});
        SmartText* bonus = SmartText::build(*place, "Bonus", "");
        UiBuild::place(bonus->gameObject(), at::BOTTOM, {0.f, 0.f}, {PLACE.x, 88.f});
        GameObject* effects = UiBuild::object(*place, "Effects");
        UiBuild::place(*effects, at::TOP, {0.f, 0.f}, {160.f, 160.f});
        // All effects start inactive, so none shows before its flag is revealed.
        for (int32_t k = 0; k < FlagPackOpeningWindow::EFFECT_TIERS; ++k)
            UiBuild::object(*effects, "Effect" + std::to_string(k))->setActive(false);
        w->effectParents.push_back(effects);
    }
    w->secondSceneParent->setActive(false);
    UiBuild::finishLook(*root);
    // openFlagChests activates the window again once there are chests to show.
    root->setActive(false);
    return w;
}
