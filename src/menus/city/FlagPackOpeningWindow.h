#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/types/WorldEnums.h"
#include "core/ui/OverlayMenu.h"
#include "engine/Animator.h"
#include "engine/Event.h"
#include "engine/Routine.h"

class SmartText;
namespace engine {
class Animator;
class Engine;
class GameObject;
class Image;
}  // namespace engine

// Shows the flags the server granted, chest by chest: a tap opens the chest on screen, its flags
// appear one after another, the next tap goes on to the next chest or closes the window. Counters
// tell how many chests of each tier still wait. Fed by the shop's flag packs and by store purchases
// that drew flags; the flags are granted already, so closing early only skips the display. One per
// in-game scene (IG::flagPackOpeningWindow). Main thread.
class FlagPackOpeningWindow final : public OverlayMenu {
public:
    enum class AnimationStage : int32_t { READY = 0, CHESTBOUNCING = 1, FLAGSSHOWING = 2, FINISHED = 3 };
    using Flag = std::pair<PlayerFlagType, int32_t>;      // (type, tier)
    using Chest = std::pair<int32_t, std::vector<Flag>>;  // (chest tier, flags)

    static constexpr int32_t EFFECT_TIERS = 5;
    static constexpr float REVEAL_STEP_SECONDS = 0.25f;
    static constexpr const char* START_ANIMATION_NAME = "StartAnimation";
    static constexpr const char* SPAWN_ELEMENT = "SpawnElement";
    static constexpr const char* CHEST_OPENED_EVENT = "enterSecondScene";
    static inline const int32_t START_ANIMATION = engine::Animator::stringToHash(START_ANIMATION_NAME);

    // ---- set when the scene is built
    std::vector<engine::GameObject*> nextChestsPerTierParents;  // by chest tier
    std::vector<SmartText*> nextChestsPerTierCounts;            // by chest tier
    engine::GameObject* firstSceneParent = nullptr;             // the chest
    engine::GameObject* secondSceneParent = nullptr;            // the flags
    engine::Image* flagChestImage = nullptr;
    engine::Animator* flagChestAnimator = nullptr;  // fires CHEST_OPENED_EVENT when the chest is open
    std::string flagPrefab;  // children 0-4 the tier effects, 5 the tier image, 6 the type image
    // One holder per flag place; its parent has the place's animator, child 1 the name, child 2 the
    // bonus text.
    std::vector<engine::GameObject*> objectsSpawnParents;
    std::vector<engine::GameObject*> effectParents;  // one per place, five effect children

    // Keeps the chests and opens the window over the open menus on the first one. An empty list
    // opens nothing. A chest with fewer flags than there are places leaves the other places empty.
    void openFlagChests(std::vector<Chest> lootList);
    // A tap anywhere on the window.
    void onTap();
    // The chest's animation has opened it: the flags scene and the reveal.
    void enterSecondScene();
    // 0 for tiers up to 1, then one more every two tiers, 4 from tier 8.
    static int32_t getEffectTier(int32_t tier);

    AnimationStage stage = AnimationStage::READY;
    const std::vector<Chest>& chests() const { return lootList; }

    // The chest animator's events reach enterSecondScene; called when the scene is built.
    void listenToChestAnimator();

    // ---- the chest presentation, shared with the campaign's chest window (the same parts)
    // Entry 0 of lootList on the parts: the chest picture, one flag per place (places beyond the
    // chest's flags stay empty, flags beyond the places are left out) with its tier and bonus labels,
    // every effect off, and the counts of the chests after it per tier.
    static void showChest(const std::vector<Chest>& lootList, engine::Image* flagChestImage,
                          const std::string& flagPrefab,
                          const std::vector<engine::GameObject*>& objectsSpawnParents,
                          const std::vector<engine::GameObject*>& effectParents,
                          const std::vector<engine::GameObject*>& nextChestsPerTierParents,
                          const std::vector<SmartText*>& nextChestsPerTierCounts);
    // Shows the flag of place i: its spawn trigger, its effect and the spawn sound.
    static void revealPlace(size_t i, const Flag& flag,
                            const std::vector<engine::GameObject*>& objectsSpawnParents,
                            const std::vector<engine::GameObject*>& effectParents);
    // One step of the flags scene's reveal: the next place of entry 0 of lootList, or FINISHED once
    // its flags (a chest with more flags than places: the first ones) are all shown.
    static void revealNext(AnimationStage& stage, size_t& revealed, const std::vector<Chest>& lootList,
                           const std::vector<engine::GameObject*>& objectsSpawnParents,
                           const std::vector<engine::GameObject*>& effectParents);
    // Registers the flag template on e once; its name.
    static std::string registerFlagTemplate(engine::Engine& e);

    // The window (closed) under parent, with the given number of flag places and chest tiers; also
    // registers the flag template.
    static FlagPackOpeningWindow* build(engine::GameObject& parent, int32_t places = 3,
                                        int32_t chestTiers = 4);

private:
    void openNext();
    void revealStep();

    std::vector<Chest> lootList;  // entry 0 is on screen
    engine::Routine reveal;
    size_t revealed = 0;  // places shown so far by the reveal
    engine::Event<const std::string&>::Subscription chestEvent;
};
