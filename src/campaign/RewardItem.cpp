/*
 * Makes the reward rows of a campaign level and fills them in. The template is registered first
 * and its name is handed to the list filler, which clears the parent, instantiates one row per
 * loot entry and passes each entry to the row's component. Filling a row goes by child position,
 * so the order in which the template makes its children and the indexes used when filling must
 * change together. Missing pictures and colours are reported and the rest of the row is still
 * filled.
 */
#include "campaign/RewardItem.h"

#include <optional>
#include <stdexcept>

#include "account/G.h"
#include "core/app/UiStorage.h"
#include "core/geometry/Utils.h"
#include "core/net/MyTaskManager.h"
#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"

namespace {

constexpr const char* TEMPLATE = "CampaignRewardItem";
constexpr engine::Vector2 ROW{320.f, 56.f};

void report(const std::string& what) {
    MyTaskManager::reportException(std::runtime_error("reward row: " + what));
}

// A missing child gives null, so a row with fewer children is filled as far as it goes. Only the
// upper bound is checked; callers pass fixed indexes from 0 up.
engine::GameObject* childOf(engine::GameObject& o, int32_t i) {
    return i < o.childCount() ? o.child(i) : nullptr;
}

}  // namespace

void RewardItem::setInfo(const ConfigManager::CampaignLevel::Loot& loot, bool claimed) {
    const UiStorage* storage = G::S ? G::S->uiStorage : nullptr;
    // Doubles as the sign that there is something to show: it stays empty when the entry has
    // neither a chest nor gems, and the whole block below is then skipped.
    std::optional<int32_t> lootTier;
    std::string icon, amount, nameKey;
    int32_t iconIndex = -1;
    // Points into the storage's own list, so nothing is copied. It stays null without a storage,
    // which is then reported as a missing picture.
    const std::vector<std::string>* icons = nullptr;
    // The chest wins when an entry has both, and its gems are then not shown. The pair holds the
    // count first and the tier second: {2, 1} gives picture 1, amount "2", name key "chestflag1"
    // and loot tier 1 + 2 = 3.
    if (loot.flagChest) {
        iconIndex = loot.flagChest->second;
        icons = storage ? &storage->flagChestSprites : nullptr;
        amount = std::to_string(loot.flagChest->first);
        nameKey = "chestflag" + std::to_string(loot.flagChest->second);
        lootTier = loot.flagChest->second + CHEST_LOOT_TIER_SHIFT;
    } else if (loot.gems > 0) {
        iconIndex = GEMS_SPRITE;
        icons = storage ? &storage->globalResourceSprites : nullptr;
        amount = std::to_string(loot.gems);
        nameKey = "diamond";
        lootTier = GEMS_LOOT_TIER;
    }
    engine::GameObject& row = gameObject();
    if (lootTier) {
        if (icons && iconIndex >= 0 && static_cast<size_t>(iconIndex) < icons->size())
            icon = (*icons)[static_cast<size_t>(iconIndex)];
        else
            report("no picture " + std::to_string(iconIndex) + " for the reward");
        // Written even when the lookup failed: the empty name replaces the picture of an earlier
        // call, so a reused row does not show the wrong reward.
        if (engine::GameObject* o = childOf(row, 1))
            if (auto* image = o->getComponent<engine::Image>()) image->spriteName = icon;
        if (engine::GameObject* o = childOf(row, 2))
            UiBuild::setPlainText(o->getComponent<SmartText>(), amount);
        SmartText* name = childOf(row, 3) ? childOf(row, 3)->getComponent<SmartText>() : nullptr;
        if (name) name->setTaggedText("§" + nameKey + "§");
        // Guards the colour list only. With an unknown tier the name keeps its present colour,
        // while the frames below are still updated.
        const bool knownTier =
            storage && *lootTier >= 0 && static_cast<size_t>(*lootTier) < storage->lootTierColors.size();
        if (!knownTier) report("no colour for loot tier " + std::to_string(*lootTier));
        if (knownTier && name && name->label())
            name->label()->color = storage->lootTierColors[static_cast<size_t>(*lootTier)];
        // At most one frame stays on. The template makes frames 0 to 5, so a chest of tier 4 has
        // loot tier 6 and leaves them all off.
        if (engine::GameObject* frames = childOf(row, 0))
            for (int32_t k = 0; k < frames->childCount(); ++k) frames->child(k)->setActive(k == *lootTier);
    }
    // Stands outside the block above, so the mark follows claimed even on a row without a reward.
    // Its picture is set only when there is a storage.
    if (engine::GameObject* mark = childOf(row, 4)) {
        mark->setActive(claimed);
        if (auto* image = mark->getComponent<engine::Image>(); image && storage)
            image->spriteName = storage->checkmark;
    }
}

void RewardItem::fillList(engine::GameObject& parent, const std::string& prefab,
                          const std::vector<ConfigManager::CampaignLevel::Loot>& loot,
                          const std::function<bool(size_t)>& claimed) {
    Utils::clearChildren(&parent, 0);
    for (size_t i = 0; i < loot.size(); ++i) {
        engine::GameObject* row = parent.engine().instantiate(prefab, &parent);
        // All rows come from the same prefab, so the first failure ends the list; rows made before
        // it stay.
        if (!row) return;
        // Offsets grow downwards from the top by the row height plus the gap: row 0 sits at 0, row
        // 2 at -(2 * (56 + GAP)).
        UiBuild::place(*row, UiBuild::anchor::TOP,
                       {0.f, -static_cast<float>(i) * (ROW.y + UiBuild::look::GAP)}, ROW);
        // claimed must hold a callable when loot is not empty, since calling an empty
        // std::function throws. It gets the position in loot, so the caller's claim data has to
        // use the same order.
        if (auto* item = row->getComponent<RewardItem>()) item->setInfo(loot[i], claimed(i));
    }
}

std::string RewardItem::registerTemplate(engine::Engine& e) {
    // Lets several screens ask for the template: a later call on the same engine just gets the
    // name back.
    if (e.templates().has(TEMPLATE)) return TEMPLATE;
    e.templates().registerTemplate(TEMPLATE, [](engine::GameObject& root) {
        root.addComponent<engine::RectTransform>()->sizeDelta = ROW;
        root.addComponent<RewardItem>();
        UiBuild::backing(root, UiBuild::look::ROW_BACKING);
        namespace at = UiBuild::anchor;
        namespace look = UiBuild::look;
        // From here the order of creation sets the child indexes: TierFrames 0, Icon 1, Amount 2,
        // Name 3, Claimed 4. A new child belongs after the last one, or the indexes in setInfo
        // shift.
        engine::GameObject* frames = UiBuild::object(root, "TierFrames");
        UiBuild::fill(*frames);
        for (int32_t k = 0; k < LOOT_TIERS; ++k) {
            engine::GameObject* frame = UiBuild::object(*frames, "Tier" + std::to_string(k), false);
            UiBuild::place(*frame, at::LEFT, {0.f, 0.f}, {6.f, ROW.y});
            frame->addComponent<engine::Image>();
        }
        engine::GameObject* icon = &UiBuild::image(root, "Icon")->gameObject();
        UiBuild::place(*icon, at::LEFT, {look::MARGIN, 0.f}, {look::SMALL_BUTTON, look::SMALL_BUTTON});
        SmartText* amount = SmartText::build(root, "Amount", "");
        UiBuild::place(amount->gameObject(), at::LEFT, {look::MARGIN + look::SMALL_BUTTON + look::GAP, 0.f},
                       {56.f, 40.f});
        UiBuild::styleText(amount, look::FONT, engine::RichText::Alignment::LEFT);
        SmartText* name = SmartText::build(root, "Name", "");
        UiBuild::place(name->gameObject(), at::LEFT, {128.f, 0.f}, {144.f, 40.f});
        UiBuild::styleText(name, look::SMALL_FONT, engine::RichText::Alignment::LEFT);
        engine::GameObject* claimed = &UiBuild::image(root, "Claimed")->gameObject();
        UiBuild::place(*claimed, at::RIGHT, {-look::GAP, 0.f}, {32.f, 32.f});
        claimed->setActive(false);
    });
    return TEMPLATE;
}
