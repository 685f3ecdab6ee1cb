/*
 * Runs the chest display as a small state machine over a list whose first entry is on screen.
 * openFlagChests stores the list and openNext prepares the first chest in READY; a tap then
 * triggers the chest's animation, whose event leads to enterSecondScene. A repeating routine
 * reveals the flags place by place until the stage is FINISHED, and the next tap drops the entry
 * and starts over or closes. The static presentation functions work purely on the parts passed to
 * them, while the member functions hand in the window's own list, stage and counter.
 */
#include "menus/city/FlagPackOpeningWindow.h"

#include <algorithm>
#include <stdexcept>

#include "account/G.h"
#include "core/app/UiStorage.h"
#include "core/audio/MainSoundSystem.h"
#include "core/audio/SoundStorage.h"
#include "core/geometry/Utils.h"
#include "core/net/MyTaskManager.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "menus/city/MenuText.h"
#include "world/rules/ConfigManager.h"

namespace {

constexpr const char* FLAG_TEMPLATE = "FlagPackFlag";
// Child positions in the flag template. They follow from the order in which registerFlagTemplate
// adds the children: the EFFECT_TIERS effects take 0-4, then come the tier and type images.
// Changing that count or order means changing these two as well.
constexpr int32_t TIER_IMAGE = 5;
constexpr int32_t TYPE_IMAGE = 6;

// Reports without throwing, so the caller carries on with the display.
void report(const std::string& what) {
    MyTaskManager::reportException(std::runtime_error("flag pack window: " + what));
}

// The list's entry, or "" (no picture, reported) for an index outside it.
std::string sprite(const std::vector<std::string>* list, int32_t index, const char* listName) {
    // The sign is tested before the cast, because a negative index would turn into a huge size_t.
    // A missing list counts like a missing entry.
    if (list && index >= 0 && static_cast<size_t>(index) < list->size())
        return (*list)[static_cast<size_t>(index)];
    report(std::string("no ") + listName + " entry " + std::to_string(index));
    return "";
}

const UiStorage* ui() {
    return G::S ? G::S->uiStorage : nullptr;
}

// Takes a pointer to the member rather than the sound itself, so the sound storage is read only
// after the null checks.
void play(SoundStorage::Sound SoundStorage::*sound) {
    if (G::S && G::S->mainSoundSystem && G::S->soundStorage)
        G::S->mainSoundSystem->playGlobalSound(G::S->soundStorage->*sound);
}

void setText(engine::GameObject* o, const std::string& text) {
    if (!o) return;
    if (auto* label = o->getComponent<engine::RichText>()) label->text = text;
}

// Null when the object is null or has too few children. The index must not be negative; callers
// pass constants, loop counters or an effect tier.
engine::GameObject* childOf(engine::GameObject* o, int32_t i) {
    return o && i < o->childCount() ? o->child(i) : nullptr;
}

}  // namespace

// The result stays within 0-4, so it can serve as an index among the EFFECT_TIERS effect children.
// Tier 3 gives 1, tier 4 gives 2, tier 9 gives 4, and a negative tier gives 0.
int32_t FlagPackOpeningWindow::getEffectTier(int32_t tier) {
    if (tier <= 1) return 0;
    if (tier <= 3) return 1;
    if (tier <= 5) return 2;
    if (tier <= 7) return 3;
    return 4;
}

void FlagPackOpeningWindow::listenToChestAnimator() {
    // Drops an earlier subscription first, so calling this again does not leave two handlers, and
    // without an animator none remains.
    chestEvent.reset();
    if (flagChestAnimator)
        chestEvent = flagChestAnimator->onAnimationEvent.subscribe([this](const std::string& name) {
            if (name == CHEST_OPENED_EVENT) enterSecondScene();
        });
}

void FlagPackOpeningWindow::openFlagChests(std::vector<Chest> list) {
    if (list.empty()) return;
    // Replaces the whole list: chests still waiting from an earlier call are no longer shown.
    lootList = std::move(list);
    reveal.stop();
    open(true);
    openNext();
}

void FlagPackOpeningWindow::openNext() {
    // A reveal left from the previous chest would go on stepping through the new one. READY makes
    // the next tap start the chest's animation; the count of revealed places is reset later, in
    // enterSecondScene.
    reveal.stop();
    stage = AnimationStage::READY;
    if (firstSceneParent) firstSceneParent->setActive(true);
    if (secondSceneParent) secondSceneParent->setActive(false);
    showChest(lootList, flagChestImage, flagPrefab, objectsSpawnParents, effectParents,
              nextChestsPerTierParents, nextChestsPerTierCounts);
}

void FlagPackOpeningWindow::showChest(const std::vector<Chest>& lootList, engine::Image* flagChestImage,
                                      const std::string& flagPrefab,
                                      const std::vector<engine::GameObject*>& objectsSpawnParents,
                                      const std::vector<engine::GameObject*>& effectParents,
                                      const std::vector<engine::GameObject*>& nextChestsPerTierParents,
                                      const std::vector<SmartText*>& nextChestsPerTierCounts) {
    if (lootList.empty()) return;
    const Chest& chest = lootList.front();
    const UiStorage* storage = ui();
    if (flagChestImage)
        flagChestImage->spriteName =
            sprite(storage ? &storage->flagChestSprites : nullptr, chest.first, "flag chest sprite");

    const auto& series = ConfigManager::tables().playerFlagSeries;
    // Walks the places, not the flags, so that places the new chest doesn't fill are also cleared
    // of the last chest's flag and texts.
    for (size_t i = 0; i < objectsSpawnParents.size(); ++i) {
        engine::GameObject* holder = objectsSpawnParents[i];
        if (!holder) continue;
        Utils::clearChildren(holder, 0);
        engine::GameObject* place = holder->parent();
        engine::GameObject* nameText = childOf(place, 1);
        engine::GameObject* bonusText = childOf(place, 2);
        // revealPlace only switches effects on, so those of the previous chest are switched off
        // here.
        if (i < effectParents.size() && effectParents[i])
            for (engine::GameObject* effect : effectParents[i]->children()) effect->setActive(false);
        if (i >= chest.second.size()) {
            // Fewer flags than places: this place stays empty.
            setText(nameText, "");
            setText(bonusText, "");
            continue;
        }
        const auto [type, tier] = chest.second[i];
        const int32_t effectTier = getEffectTier(tier);
        engine::GameObject* flag = holder->engine().instantiate(flagPrefab, holder);
        if (flag) {
            // These effects belong to the flag itself, and exactly the one matching its tier is
            // on. The place's own effects, under effectParents, stay off until revealPlace.
            for (int32_t k = 0; k < EFFECT_TIERS; ++k)
                if (engine::GameObject* effect = childOf(flag, k)) effect->setActive(k == effectTier);
            if (auto* img = childOf(flag, TIER_IMAGE)
                                ? childOf(flag, TIER_IMAGE)->getComponent<engine::Image>()
                                : nullptr)
                img->spriteName =
                    sprite(storage ? &storage->playerFlagTierSprites : nullptr, tier, "flag tier sprite");
            if (auto* img = childOf(flag, TYPE_IMAGE)
                                ? childOf(flag, TYPE_IMAGE)->getComponent<engine::Image>()
                                : nullptr)
                img->spriteName = sprite(storage ? &storage->playerFlagTypeSprites : nullptr,
                                         static_cast<int32_t>(type), "flag type sprite");
        }
        // Without an entry in the rules the factor stays 1, so the label reads +0% and the gap is
        // reported.
        float bonus = 1.0f;
        const auto t = static_cast<size_t>(type);
        if (static_cast<int32_t>(type) >= 0 && t < series.size() && tier >= 0 &&
            static_cast<size_t>(tier) < series[t].levels.size()) {
            bonus = series[t].levels[static_cast<size_t>(tier)].bonus;
        } else {
            report("no flag bonus for type " + std::to_string(static_cast<int32_t>(type)) + " tier " +
                   std::to_string(tier));
        }
        setText(nameText, MenuText::get("flagtier" + std::to_string(tier)));
        // The bonus is a factor, 1.15 meaning 15% more. In single precision (1.15 - 1) x 100 comes
        // out just below 15, so a plain cast would show 14; rounding first gives 15.
        const auto percent = static_cast<int64_t>(Utils::roundHalfEven((bonus - 1.0f) * 100.0f));
        setText(bonusText,
                "+" + std::to_string(percent) + "% " + MenuText::get(MenuText::flagTypeName(type) + "_desc"));
        // The colour goes by effect tier, not flag tier, so flags of tiers 2 and 3 share one.
        if (storage && effectTier < static_cast<int32_t>(storage->lootTierColors.size())) {
            const engine::Color colour = storage->lootTierColors[static_cast<size_t>(effectTier)];
            for (engine::GameObject* o : {nameText, bonusText})
                if (auto* label = o ? o->getComponent<engine::RichText>() : nullptr) label->color = colour;
        }
    }

    // Chests after the one on screen, per tier.
    for (size_t tier = 0; tier < nextChestsPerTierParents.size(); ++tier) {
        // Counting starts at entry 1 because entry 0 is on screen. With chest tiers {2, 0, 2, 2}
        // the counter of tier 0 shows 1, that of tier 2 shows 2, and that of tier 1 is hidden.
        int32_t waiting = 0;
        for (size_t k = 1; k < lootList.size(); ++k)
            if (lootList[k].first == static_cast<int32_t>(tier)) ++waiting;
        if (nextChestsPerTierParents[tier]) nextChestsPerTierParents[tier]->setActive(waiting > 0);
        if (waiting > 0 && tier < nextChestsPerTierCounts.size() && nextChestsPerTierCounts[tier])
            nextChestsPerTierCounts[tier]->label()->text = std::to_string(waiting);
    }
}

void FlagPackOpeningWindow::onTap() {
    switch (stage) {
        case AnimationStage::READY:
            play(&SoundStorage::chestOpen);
            if (flagChestAnimator) flagChestAnimator->setTrigger(START_ANIMATION);
            // Leaving READY makes further taps do nothing, so a double tap cannot trigger the
            // animation twice. The next change of stage comes from the animator's event.
            stage = AnimationStage::CHESTBOUNCING;
            return;
        case AnimationStage::CHESTBOUNCING:
        case AnimationStage::FLAGSSHOWING:
            return;  // the animations run
        case AnimationStage::FINISHED:
            // The shown chest is removed only now, because the reveal reads its flags from the
            // front of the list.
            if (!lootList.empty()) lootList.erase(lootList.begin());
            if (lootList.empty()) {
                close();
                return;
            }
            openNext();
            return;
    }
}

void FlagPackOpeningWindow::enterSecondScene() {
    // Accepts the event only while a chest is opening. A repeated or late one would otherwise set
    // the count back to 0 and start the reveal again.
    if (stage != AnimationStage::CHESTBOUNCING) return;
    if (firstSceneParent) firstSceneParent->setActive(false);
    if (secondSceneParent) secondSceneParent->setActive(true);
    stage = AnimationStage::FLAGSSHOWING;
    revealed = 0;
    // The return value tells the routine whether to go on, and it turns false once revealStep has
    // set FINISHED. Three flags take four steps: three show a flag and the fourth finds none left,
    // so the closing tap counts one step after the last flag.
    reveal = every(REVEAL_STEP_SECONDS, [this] {
        revealStep();
        return stage == AnimationStage::FLAGSSHOWING;
    });
}

void FlagPackOpeningWindow::revealStep() {
    // stage and revealed go in by reference, so the shared function moves this window's own state
    // on.
    revealNext(stage, revealed, lootList, objectsSpawnParents, effectParents);
}

void FlagPackOpeningWindow::revealNext(AnimationStage& stage, size_t& revealed,
                                       const std::vector<Chest>& lootList,
                                       const std::vector<engine::GameObject*>& objectsSpawnParents,
                                       const std::vector<engine::GameObject*>& effectParents) {
    // An empty list counts as no flags and finishes at once, which keeps front() below from being
    // called on it.
    const size_t flags = lootList.empty() ? 0 : lootList.front().second.size();
    // Five flags on three places give 3, so the reveal ends with the last place and the other two
    // flags are passed over.
    const size_t shown = std::min(flags, objectsSpawnParents.size());
    if (revealed >= shown) {
        stage = AnimationStage::FINISHED;
        return;
    }
    const size_t i = revealed++;
    revealPlace(i, lootList.front().second[i], objectsSpawnParents, effectParents);
}

void FlagPackOpeningWindow::revealPlace(size_t i, const Flag& flag,
                                        const std::vector<engine::GameObject*>& objectsSpawnParents,
                                        const std::vector<engine::GameObject*>& effectParents) {
    // A missing holder costs just the spawn animation; the effect and the sound below still
    // follow.
    engine::GameObject* place =
        i < objectsSpawnParents.size() && objectsSpawnParents[i] ? objectsSpawnParents[i]->parent() : nullptr;
    if (auto* animator = place ? place->getComponent<engine::Animator>() : nullptr)
        animator->setTrigger(SPAWN_ELEMENT);
    const int32_t effectTier = getEffectTier(flag.second);
    if (i < effectParents.size())
        if (engine::GameObject* effect = childOf(effectParents[i], effectTier)) effect->setActive(true);
    play(&SoundStorage::flagLootSpawnSound);
}

std::string FlagPackOpeningWindow::registerFlagTemplate(engine::Engine& e) {
    // Templates belong to the engine, so a second window on the same one reuses the registration.
    // The name is returned in both cases.
    if (!e.templates().has(FLAG_TEMPLATE))
        e.templates().registerTemplate(FLAG_TEMPLATE, [](engine::GameObject& root) {
            root.addComponent<engine::RectTransform>();
            // The effects are inactive in the template; showChest turns on the one that fits when
            // it places a flag.
            for (int32_t k = 0; k < EFFECT_TIERS; ++k)
                UiBuild::object(root, "Effect" + std::to_string(k))->setActive(false);
            UiBuild::object(root, "TierImage")->addComponent<engine::Image>();
            UiBuild::object(root, "TypeImage")->addComponent<engine::Image>();
        });
    return FLAG_TEMPLATE;
}

FlagPackOpeningWindow* FlagPackOpeningWindow::build(engine::GameObject& parent, int32_t places,
                                                    int32_t chestTiers) {
    engine::GameObject* root = UiBuild::object(parent, "FlagPackOpeningWindow");
    auto* w = root->addComponent<FlagPackOpeningWindow>();
    w->flagPrefab = registerFlagTemplate(parent.engine());
    // The button has no sound of its own; onTap plays the chest sound, and just for the tap that
    // opens a chest.
    auto* tapArea = SmartButton::build(*root, "TapArea", SmartButton::SoundType::NONE);
    tapArea->bindEditorListener([w] { w->onTap(); });

    w->firstSceneParent = UiBuild::object(*root, "ChestScene");
    engine::GameObject* chest = UiBuild::object(*w->firstSceneParent, "FlagChest");
    w->flagChestImage = chest->addComponent<engine::Image>();
    w->flagChestAnimator = chest->addComponent<engine::Animator>();
    // Declared by name but triggered through START_ANIMATION, the hash of the same constant, so
    // the two stay in step.
    w->flagChestAnimator->addParameter(START_ANIMATION_NAME, engine::Animator::ParameterType::TRIGGER);
    // Must come after flagChestAnimator is set, since it subscribes only to an animator that is
    // there.
    w->listenToChestAnimator();
    engine::GameObject* counters = UiBuild::object(*w->firstSceneParent, "NextChests");
    // Pushed in tier order, because showChest takes the position in these lists as the chest tier.
    for (int32_t tier = 0; tier < chestTiers; ++tier) {
        engine::GameObject* holder = UiBuild::object(*counters, "Tier" + std::to_string(tier));
        w->nextChestsPerTierParents.push_back(holder);
        w->nextChestsPerTierCounts.push_back(SmartText::build(*holder, "Count", ""));
        holder->setActive(false);
    }

    w->secondSceneParent = UiBuild::object(*root, "FlagScene");
    // The order of creation matters: Holder, Name, Bonus and Effects become children 0 to 3, and
    // showChest finds the two texts as children 1 and 2 of the holder's parent.
    for (int32_t i = 0; i < places; ++i) {
        engine::GameObject* place = UiBuild::object(*w->secondSceneParent, "Place" + std::to_string(i));
        place->addComponent<engine::Animator>()->addParameter(SPAWN_ELEMENT,
                                                              engine::Animator::ParameterType::TRIGGER);
        w->objectsSpawnParents.push_back(UiBuild::object(*place, "Holder"));
        SmartText::build(*place, "Name", "");
        SmartText::build(*place, "Bonus", "");
        engine::GameObject* effects = UiBuild::object(*place, "Effects");
        for (int32_t k = 0; k < EFFECT_TIERS; ++k)
            UiBuild::object(*effects, "Effect" + std::to_string(k))->setActive(false);
        w->effectParents.push_back(effects);
    }
    // The state of READY, with the chest visible and the flags hidden; the root itself stays off
    // until openFlagChests opens the window.
    w->secondSceneParent->setActive(false);
    root->setActive(false);
    return w;
}
