#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "campaign/CampaignView.h"
#include "core/net/ResponsibleBehaviour.h"
#include "engine/Event.h"
#include "engine/Routine.h"
#include "menus/city/FlagPackOpeningWindow.h"

class SmartText;
namespace engine {
class Animator;
class GameObject;
class Image;
}  // namespace engine

// The campaign's flag chests, opened one by one after a won level: a tap opens the chest on
// screen, its flags appear one after another, the next tap goes on to the next chest and, after the
// last, hides the window over the level menu or (after level 0) leaves for the world selection. The
// chest presentation is the shop's flag window's; this one is a plain panel of the campaign scene,
// not a stacked menu. One per campaign scene (CS::flagPackOpeningWindow). Main thread.
class FlagPackCampaignOpeningWindow final : public ResponsibleBehaviour {
public:
    using AnimationStage = FlagPackOpeningWindow::AnimationStage;
    using Flag = FlagPackOpeningWindow::Flag;
    using Chest = FlagPackOpeningWindow::Chest;
    static inline const int32_t START_ANIMATION = FlagPackOpeningWindow::START_ANIMATION;

    // Keeps the chests and shows the first; an empty list opens nothing.
    void openFlagChests(std::vector<Chest> lootList, bool returnToServerSelectScene);
    void openNext();
    // A tap anywhere on the window.
    void onTap();
    // The chest's animation has opened it: the flags scene and the reveal.
    void enterSecondScene();
    static int32_t getEffectTier(int32_t tier) { return FlagPackOpeningWindow::getEffectTier(tier); }
    // The opened packs of a round as the window's chests.
    static std::vector<Chest> chestsOf(const std::vector<CampaignView::CampaignRound::OpenedFlagPack>& packs);

    AnimationStage stage = AnimationStage::READY;
    std::vector<Chest> lootList;  // entry 0 is on screen
    bool returnToServerSelectScene = false;

    // ---- set when the scene is built
    engine::GameObject* firstSceneParent = nullptr;
    engine::Image* flagChestImage = nullptr;
    engine::Animator* flagChestAnimator = nullptr;  // fires enterSecondScene when the chest is open
    std::vector<engine::GameObject*> nextChestsPerTierParents;
    std::vector<SmartText*> nextChestsPerTierCounts;
    engine::GameObject* secondSceneParent = nullptr;
    std::vector<engine::GameObject*> objectsSpawnParents;
    std::vector<engine::GameObject*> effectParents;
    std::string flagPrefab;

    void onDestroy() override;

    // The window (inactive, full screen) under parent, with the shop window's 3 flag places.
    static FlagPackCampaignOpeningWindow* build(engine::GameObject& parent, int32_t places = 3,
                                                int32_t chestTiers = 4);

private:
    void revealStep();

    engine::Routine reveal;
    size_t revealed = 0;
    engine::Event<const std::string&>::Subscription chestEvent;
};
