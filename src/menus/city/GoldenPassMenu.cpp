/*
 * Builds and drives the season-pass screen from the player's pass record and the configured reward
 * levels. The order is build for the scene objects and templates, rebuild to fill the rows, then
 * redisplay on each opening or pass change to set claim, claimed and locked states. The rows are
 * parallel vectors indexed by level position, and the paid and checkpoint rows end with an extra
 * endless entry. Element children are found by index, so the order in which the builders create
 * them is part of the contract. Claim clicks go to the pass controller, and its change event leads
 * back to redisplay.
 */
#include "menus/city/GoldenPassMenu.h"

#include <algorithm>
#include <stdexcept>
#include <tuple>

#include "account/GlobalMeManager.h"
#include "account/G.h"
#include "core/app/UiStorage.h"
#include "core/geometry/Utils.h"
#include "core/net/MyTaskManager.h"
#include "core/types/GlobalResource.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Slider.h"
#include "menus/city/InGameCityMenus.h"
#include "menus/city/MenuText.h"
#include "menus/city/ShopMenu.h"
#include "world/actions/GoldenPassController.h"
#include "world/model/LoadedWorld.h"
#include "world/model/LocalMe.h"
#include "world/model/PlayerManager.h"

namespace {

constexpr const char* PAY_ELEMENT = "GoldenPassPayElement";
constexpr const char* FREE_ELEMENT = "GoldenPassFreeElement";
constexpr const char* FREE_EMPTY_ELEMENT = "GoldenPassFreeEmptyElement";
constexpr const char* CHECKPOINT = "GoldenPassCheckpoint";
constexpr const char* INFINITE_CHECKPOINT = "GoldenPassInfiniteCheckpoint";

// Indexed by action type, in the same order as the configured points per action. The names serve
// both as part of the text keys and as object names in the explanation panel.
const char* const ACTION_NAMES[] = {"BUILDING_UPGRADE_FINISHED", "EXPLORER_FINISHED", "KILL_UNIT",
                                    "RESEARCH_FINISH",           "FOUND_CITY",        "CAPTURE_CITY",
                                    "DESTROY_PIRATEBASE"};

// Checks each link before using it, so a true result also tells the caller that G::S and its
// globalMeManager can be dereferenced.
bool passActive() {
    return G::S && G::S->globalMeManager && G::S->globalMeManager->myGoldenPassStatus();
}

// Levels reached with these points; none without a positive number of points per level.
int32_t reachedLevel(int32_t points, int32_t perLevel) {
    // The result is a count, not an index: with 100 points per level, 250 points give 2, which
    // means positions 0 and 1 are reached. That is why callers test k < reached.
    return perLevel > 0 ? points / perLevel : 0;
}

// Accepts a null parent and any index, so lookups can be chained and passed on to the setters
// below, which also ignore null.
engine::GameObject* childOf(engine::GameObject* o, int32_t i) {
    return o && i >= 0 && i < o->childCount() ? o->child(i) : nullptr;
}

void setActive(engine::GameObject* o, bool on) {
    if (o) o->setActive(on);
}

void setText(engine::GameObject* o, const std::string& text) {
    if (auto* label = o ? o->getComponent<engine::RichText>() : nullptr) label->text = text;
}

void setSprite(engine::GameObject* o, const std::string& sprite) {
    if (auto* img = o ? o->getComponent<engine::Image>() : nullptr) img->spriteName = sprite;
}

// A missing list or an index outside it gives an empty name instead of an error.
std::string listEntry(const std::vector<std::string>* list, int32_t i) {
    if (list && i >= 0 && static_cast<size_t>(i) < list->size()) return (*list)[static_cast<size_t>(i)];
    return "";
}

// A reward element: background, resource image with its percent badge, flag image with its count,
// chest holder, amount, claimed mark, claim button, locked mark.
void buildRewardElement(engine::GameObject& root) {
    root.addComponent<engine::RectTransform>();
    // The creation order from here to LockedMark must match ElementChild: Background takes index
    // 0, ResourceImage 1, and so on to LockedMark at 7. A part inserted in between would shift
    // what fillElement and redisplay address.
    UiBuild::object(root, "Background")->addComponent<engine::Image>();
    engine::GameObject* resource = UiBuild::object(root, "ResourceImage");
    resource->addComponent<engine::Image>();
    // Has to be child 0 of the resource image, because fillElement switches the badge by that
    // index.
    UiBuild::object(*resource, "PercentBadge");
    engine::GameObject* flag = UiBuild::object(root, "FlagImage");
    flag->addComponent<engine::Image>();
    // Child 0 of the flag image, where fillElement writes the number of flags.
    SmartText::build(*flag, "Count", "");
    UiBuild::object(root, "ChestHolder");
    SmartText::build(root, "Amount", "");
    UiBuild::object(root, "ClaimedMark");
    SmartButton* claim = SmartButton::build(root, "ClaimButton");
    SmartText::build(claim->gameObject(), "Label", "§popup-button-collect§");
    UiBuild::object(root, "LockedMark");
    UiBuild::tile(root);
    // The background backs the whole tile and the marks sit in its corner, outside the tile's column.
    for (const char* part : {"Background", "ClaimedMark", "LockedMark"}) {
        engine::GameObject* o = root.find(part);
        // Reuses a layout element the part already has and adds one only when there is none.
        auto* e = o->getComponent<engine::LayoutElement>();
        (e ? e : o->addComponent<engine::LayoutElement>())->ignoreLayout = true;
        UiBuild::place(*o, UiBuild::anchor::TOP_RIGHT, {-2.f, -2.f}, {16.f, 16.f});
    }
    engine::GameObject* background = root.find("Background");
    // Replaces the corner placement the loop has just given the background; only the two marks
    // keep it.
    UiBuild::fill(*background);
    background->getComponent<engine::Image>()->color = UiBuild::look::ROW_BACKING;
}

// The first builder registered under a name stays, so build can run again for another scene
// without registering its templates twice.
void registerOnce(engine::Engine& e, const std::string& name, engine::Templates::Builder build) {
    if (!e.templates().has(name)) e.templates().registerTemplate(name, std::move(build));
}

// The reward track: one column of the look's tile width per level, its checkpoint number on the
// progress bar along the top, the paid reward under it and the free reward at the bottom. The track
// scrolls sideways; its content takes the width of its columns.
void layOutTrack(engine::ScrollRect* track, engine::GameObject* progress,
                 const std::vector<engine::GameObject*>& checkpoints, const std::vector<engine::GameObject*>& paid,
                 const std::vector<engine::GameObject*>& free) {
    namespace look = UiBuild::look;
    namespace anchor = UiBuild::anchor;
    const engine::Vector2 tile = look::TILE;
    const float marker = look::SMALL_BUTTON, step = tile.x + look::GAP;
    // Tops of the checkpoint, paid and free rows, negative because they go down from the top left
    // corner. With a marker of 20, tiles 80 high and a gap of 4 they would be 0, -24 and -108.
    const float rowTop[] = {0.f, -(marker + look::GAP), -(marker + tile.y + 2.f * look::GAP)};
    // The free row has no endless entry and is one shorter than the other two, so the longest row
    // decides the width.
    const size_t columns = std::max({checkpoints.size(), paid.size(), free.size()});
    // One leading gap plus a tile and a gap per column. With tiles 60 wide and a gap of 4, three
    // columns take 4 + 3 * 64 = 196.
    const float width = look::GAP + step * static_cast<float>(columns);
    const float height = marker + 2.f * tile.y + 3.f * look::GAP;
    // Column k starts at the gap plus k steps. A null element is skipped but still uses up its
    // column, so the later ones stay under their checkpoints.
    const auto row = [&](const std::vector<engine::GameObject*>& row, float top, float h) {
        for (size_t k = 0; k < row.size(); ++k)
            if (row[k]) UiBuild::place(*row[k], anchor::TOP_LEFT, {look::GAP + step * static_cast<float>(k), top}, {tile.x, h});
    };
    row(checkpoints, rowTop[0], marker);
    row(paid, rowTop[1], tile.y);
    row(free, rowTop[2], tile.y);
    // The chests a reward shows come in at run time with their name and count in small type.
    for (const auto* r : {&paid, &free})
        for (engine::GameObject* element : *r)
            if (engine::GameObject* holder = childOf(element, GoldenPassMenu::CHEST_HOLDER))
                for (engine::GameObject* chest : holder->children()) {
                    // The chest's stand-in picture, a colour the light text reads on.
                    if (auto* picture = chest->getComponent<engine::Image>()) picture->color = look::PROGRESS;
                    // Relies on the chest template creating its name first: child 0 is treated as
                    // the name and any other label as the count.
                    for (engine::GameObject* part : chest->children())
                        if (auto* label = part->getComponent<engine::RichText>()) {
                            // The name along the chest's top, the count in its bottom right corner.
                            const bool name = part == chest->child(0);
                            UiBuild::place(*part, name ? anchor::TOP : anchor::BOTTOM_RIGHT, {},
                                           {tile.x - look::GAP, look::SMALL_FONT + look::GAP});
                            label->fontSize = look::SMALL_FONT;
                            label->alignment = name ? engine::RichText::Alignment::CENTER
                                                    : engine::RichText::Alignment::RIGHT;
                            // Together with the ellipsis this keeps a long chest name on one line
                            // within the tile's width.
                            label->wordWrapping = false;
                            label->overflowMode = engine::RichText::OverflowMode::ELLIPSIS;
                        }
                }
    for (engine::GameObject* checkpoint : checkpoints) {
        if (auto* image = checkpoint ? checkpoint->getComponent<engine::Image>() : nullptr)
            image->color = look::ROW_BACKING;
        if (engine::GameObject* number = childOf(checkpoint, 0)) {
            UiBuild::fill(*number);
            UiBuild::styleText(number->getComponent<SmartText>(), look::FONT, engine::RichText::Alignment::CENTER);
        }
    }
    // The progress bar covers the full track width but only the height of the checkpoint row. The
    // holder loop below leaves it out so that it keeps this height.
    if (progress) UiBuild::place(*progress, anchor::TOP_LEFT, {0.f, 0.f}, {width, marker});
    engine::RectTransform* content = track ? track->content.get() : nullptr;
    if (!content) return;
    // Each row's holder spans the track so that its tiles, placed from its top left corner, line up.
    for (engine::GameObject* holder : content->gameObject().children())
        if (holder != progress) UiBuild::place(*holder, anchor::TOP_LEFT, {}, {width, height});
    // The content's size is what the scroll view moves over, so it has to follow the number of
    // columns.
    UiBuild::place(content->gameObject(), anchor::TOP_LEFT, {}, {width, height});
}

}  // namespace

// ---- entry points

void GoldenPassMenu::pointQuestDone(GoldenPassActionType actionType) {
    // Without a loaded record there is nothing to add the points to, and the action is dropped
    // here.
    LocalMe* me = PlayerManager::findMyself();
    if (!me) return;
    const auto& perAction = ConfigManager::tables().goldenPassLootConfig.pointsPerAction;
    const auto k = static_cast<size_t>(actionType);
    // Changes the local record directly; element 2 of the pass tuple holds the points. The bounds
    // check lets an action type beyond the configured list pass without effect.
    if (k < perAction.size()) std::get<2>(me->pass) += perAction[k];
    // Called here as well as inside redisplay, because redisplay runs only when the screen is
    // showing and the mark must be right while it is closed.
    updateLootAvailableIndicator();
    GoldenPassMenu* menu = InGameCityMenus::S ? InGameCityMenus::S->goldenPassMenu : nullptr;
    if (menu && menu->gameObject().activeInHierarchy()) menu->redisplay();
}

void GoldenPassMenu::updateLootAvailableIndicator() {
    const LocalMe* me = PlayerManager::findMyself();
    bool shown = false;
    if (me) {
        const auto& config = ConfigManager::tables().goldenPassLootConfig;
        // Tuple elements used here: 1 is the last claimed free level, 2 the points, 3 the last
        // claimed paid level. The claimed values are level indices, so a value below 0 means
        // nothing has been claimed.
        const int32_t reached = reachedLevel(std::get<2>(me->pass), config.pointsPerLevel);
        const int32_t lastFree = std::get<1>(me->pass);
        int32_t belowReached = 0, claimed = 0;
        // Levels without a free reward count on neither side. With free rewards on ids 0, 2 and 4,
        // three levels reached and id 0 claimed last, two lie below reached and one is claimed, so
        // the mark shows.
        for (const auto& level : config.levelList) {
            if (!level.rewardNonPremium) continue;
            if (level.id < reached) ++belowReached;
            if (level.id <= lastFree) ++claimed;
        }
        // The paid test is not capped at the number of levels, so endless rewards reached after
        // the last level also raise the mark. With 3 levels reached, the last reached index is 2,
        // and a last paid claim of 1 is enough.
        shown = belowReached > claimed || (passActive() && std::get<3>(me->pass) < reached - 1);
    }
    // Kept as state even when no screen exists, so other code can read it without the menu.
    lootAvailableIndicatorShown = shown;
    GoldenPassMenu* menu = InGameCityMenus::S ? InGameCityMenus::S->goldenPassMenu : nullptr;
    if (menu && menu->lootClaimableIndicator) menu->lootClaimableIndicator->setActive(shown);
}

// ---- the screen

void GoldenPassMenu::rebuild() {
    const LocalMe* me = PlayerManager::findMyself();
    // Returns before anything is cleared, so rows from an earlier call stay as they were.
    if (!me) {
        MyTaskManager::reportException(std::runtime_error("season pass: my record is not loaded"));
        return;
    }
    const auto& config = ConfigManager::tables().goldenPassLootConfig;
    const int32_t round = LoadedWorld::currentRound();
    // Tuple element 4 is the round in which the season ends, so the difference is the number of
    // turns left. Only rebuild writes this text; redisplay leaves it alone.
    UiBuild::writeText(seasonEndingTimer,
                       std::to_string(std::get<4>(me->pass) - round) + " " + MenuText::get("turns"));
    // Stops at the shorter of the two lists, so extra configured actions without a text object are
    // ignored.
    for (size_t i = 0; i < config.pointsPerAction.size() && i < pointQuestExplanations.size(); ++i) {
        // An action beyond the known names uses its number in the text key.
        const std::string name = i < std::size(ACTION_NAMES) ? ACTION_NAMES[i] : std::to_string(i);
        UiBuild::writeText(pointQuestExplanations[i],
                           MenuText::get("goldenpass_" + name + "_desc", {config.pointsPerAction[i]}));
    }

    if (payPassListParent) Utils::clearChildren(payPassListParent, 0);
    if (freePassListParent) Utils::clearChildren(freePassListParent, 0);
    // The 1 spares the fixed first child that build puts there; the reward rows have no such child
    // and are cleared from 0.
    if (checkpointListParent) Utils::clearChildren(checkpointListParent, 1);
    // These vectors hold plain pointers to the elements just cleared, so they must be emptied
    // before the rows are filled again.
    payRow.clear();
    freeRow.clear();
    checkpointRow.clear();
    hasFreeReward.clear();
    // The counter was part of the cleared endless checkpoint and is looked up again below.
    infiniteCheckPointCounterText = nullptr;

    engine::Engine& e = engine();
    for (size_t k = 0; k < config.levelList.size(); ++k) {
        const auto& level = config.levelList[k];
        // Claims and redisplay work with the position in the list, while the indicator compares
        // level.id. The two agree as long as ids run 0, 1, 2 in list order.
        const auto claimIndex = static_cast<int32_t>(k);
        engine::GameObject* checkpoint = e.instantiate(checkpointPrefab, checkpointListParent);
        // Ids start at 0 but players see levels from 1, so id 0 is labelled "1".
        setText(childOf(checkpoint, 0), std::to_string(level.id + 1));
        checkpointRow.push_back(checkpoint);

        engine::GameObject* paid = e.instantiate(payPassPrefab, payPassListParent);
        if (paid) {
            if (level.rewardPremium) {
                fillElement(*paid, *level.rewardPremium, claimIndex);
            } else {
                Utils::print("PASS REWARD ERROR", "no paid reward on level", level.id);
            }
        }
        // Pushed even when the element is null or has no reward, so that index k means the same
        // level in every row.
        payRow.push_back(paid);

        // A level without a free reward still gets an element, which holds its column open in the
        // free row.
        engine::GameObject* free =
            e.instantiate(level.rewardNonPremium ? freePassPrefab : freePassEmptyPrefab, freePassListParent);
        if (free && level.rewardNonPremium) fillElement(*free, *level.rewardNonPremium, claimIndex);
        freeRow.push_back(free);
        // Lets redisplay skip the empty elements, whose template has no marks or buttons to
        // switch.
        hasFreeReward.push_back(level.rewardNonPremium.has_value());
    }
    engine::GameObject* endless = e.instantiate(infiniteCheckpointPrefab, checkpointListParent);
    // Follows the endless checkpoint's template: child 0 is the inner holder, and its child 1 is
    // the counter after the icon.
    if (engine::GameObject* counter = childOf(childOf(endless, 0), 1))
        infiniteCheckPointCounterText = counter->getComponent<SmartText>();
    checkpointRow.push_back(endless);
    engine::GameObject* endlessReward = e.instantiate(payPassPrefab, payPassListParent);
    if (endlessReward && config.infiniteReward) {
        // -1 is the claim index that stands for the endless reward, as it has no position in the
        // level list.
        fillElement(*endlessReward, *config.infiniteReward, -1);
    } else if (endlessReward) {
        Utils::print("PASS REWARD ERROR", "no endless reward");
    }
    payRow.push_back(endlessReward);
    // Runs after all elements are filled, because it also sizes the chests that fillElement has
    // placed in their holders.
    layOutTrack(scrollRect, currentLevelSlider ? &currentLevelSlider->gameObject() : nullptr, checkpointRow,
                payRow, freeRow);

    updateLootAvailableIndicator();
}

void GoldenPassMenu::fillElement(engine::GameObject& element, const Reward& r, int32_t claimIndex) {
    if (engine::GameObject* b = childOf(&element, CLAIM_BUTTON))
        if (auto* button = b->getComponent<SmartButton>()) {
            // Clears any listeners already on the button so that one click sends one claim.
            button->resetOnClickListeners();
            // Captures only the index and looks the controller up at click time, so the listener
            // holds no pointer to it and does nothing when there is none.
            button->addOnClickListener([claimIndex] {
                if (InGameCityMenus::S && InGameCityMenus::S->goldenPassController)
                    InGameCityMenus::S->goldenPassController->requestGoldenPassClaim(claimIndex);
            });
        }
    const bool resource = r.globalResourceID || r.localResourceID || r.isBuildingSpeed;
    const bool flag = r.flagTier != -1;
    engine::GameObject* resourceImage = childOf(&element, RESOURCE_IMAGE);
    engine::GameObject* flagImage = childOf(&element, FLAG_IMAGE);
    engine::GameObject* chestHolder = childOf(&element, CHEST_HOLDER);
    engine::GameObject* amount = childOf(&element, AMOUNT_TEXT);
    // Each part is switched on or off explicitly, so the element shows only what this reward uses.
    // A chest hides the shared amount text because its count is on the chest itself.
    setActive(resourceImage, resource);
    setActive(flagImage, flag);
    setActive(chestHolder, r.chestTier != -1);
    setActive(amount, resource || flag);

    const auto& config = ConfigManager::tables().goldenPassLootConfig;
    const LocalMe* me = PlayerManager::findMyself();
    const int32_t base = me ? std::get<0>(me->pass) : 0;
    // Scales an amount by the player's pass base but never below 1. A base of 3 and a per-kind
    // value of 2 give 6, while a base of 0 gives 1 and leaves the amount as configured. The base
    // is read when the element is filled.
    auto multiplier = [base](int32_t perKind) { return static_cast<float>(std::max(1, base * perKind)); };
    const UiStorage* ui = G::S ? G::S->uiStorage : nullptr;
    auto percentText = [&] {
        // Turns a fraction into whole percent, with halves going to the even number: 0.25 gives
        // "25%" and 0.125, which is 12.5, gives "12%".
        return std::to_string(static_cast<int64_t>(Utils::roundHalfEven(r.amount * 100.0f))) + "%";
    };

    // The first matching kind decides the content, in the order resource, building speed, flag,
    // chest. If both resource ids are set, the global one supplies the sprite.
    if (r.globalResourceID || r.localResourceID) {
        setSprite(resourceImage, r.globalResourceID ? listEntry(ui ? &ui->globalResourceSprites : nullptr,
                                                                static_cast<int32_t>(*r.globalResourceID))
                                                    : listEntry(ui ? &ui->localResourceSprites : nullptr,
                                                                static_cast<int32_t>(*r.localResourceID)));
        // Percent rewards are shown as configured, without the pass multiplier.
        if (r.isPercent) {
            setText(amount, percentText());
        } else {
            // Diamonds keep their configured amount, whereas the other resources grow with the
            // multiplier. An empty globalResourceID compares unequal, so local resources are
            // scaled.
            const bool gems = r.globalResourceID == GlobalResource::DIAMOND;
            const float m = gems ? 1.0f : multiplier(config.passLevelRewardMultiplierResource);
            setText(amount, Utils::roundValue(r.amount * m, false));
        }
        setActive(childOf(resourceImage, 0), r.isPercent);
    } else if (r.isBuildingSpeed) {
        setSprite(resourceImage, ui ? ui->buildingSpeedBoostIcon : "");
        setActive(childOf(resourceImage, 0), true);
        setText(amount, percentText());
    } else if (flag) {
        setSprite(flagImage, listEntry(ui ? &ui->playerFlagTierSprites : nullptr, r.flagTier));
        // The number of flags goes on the flag image, and the shared amount text carries the name
        // of the flag's tier.
        setText(childOf(flagImage, 0),
                Utils::roundValue(r.amount * multiplier(config.passLevelRewardMultiplierFlag), false));
        setText(amount, MenuText::get("flagtier" + std::to_string(r.flagTier)));
    } else if (r.chestTier != -1) {
        const std::string chestTemplate = listEntry(ui ? &ui->chestPrefabs : nullptr, r.chestTier);
        // Without a template name for this tier no chest is made, and the two text calls below
        // then do nothing.
        engine::GameObject* chest =
            chestTemplate.empty() ? nullptr : engine().instantiate(chestTemplate, chestHolder);
        setText(childOf(chest, 0), MenuText::get("chest" + std::to_string(r.chestTier)));
        setText(childOf(chest, 1),
                Utils::roundValue(r.amount * multiplier(config.passLevelRewardMultiplierChest), false));
    } else {
        Utils::print("PASS REWARD ERROR");
    }
}

void GoldenPassMenu::redisplay() {
    const LocalMe* me = PlayerManager::findMyself();
    if (!me) return;
    const auto& config = ConfigManager::tables().goldenPassLootConfig;
    const bool paid = passActive();
    // Copies the tuple's values, in the order multiplier base, last free claim, points, last paid
    // claim and season end.
    const auto [multiplierBase, lastFree, points, lastPaid, seasonEnd] = me->pass;
    (void)multiplierBase;
    (void)seasonEnd;
    const int32_t perLevel = config.pointsPerLevel;
    const int32_t reached = reachedLevel(points, perLevel);
    // With 100 points per level, 250 points mean 2 levels reached and 50 points into the next,
    // shown as "50/100", a half-full slider and next level "3".
    const int32_t inLevel = perLevel > 0 ? points % perLevel : 0;
    const auto n = static_cast<int32_t>(config.levelList.size());

    setActive(activeSubscriptionInfos, paid);
    setActive(buyPassButton, !paid);
    UiBuild::writeText(nextPassLevel, std::to_string(reached + 1));
    UiBuild::writeText(currentPoints, std::to_string(inLevel) + "/" + std::to_string(perLevel));
    if (currentPointsSlider)
        currentPointsSlider->setValue(
            perLevel > 0 ? static_cast<float>(inLevel) / static_cast<float>(perLevel) : 0.0f);
    if (currentLevelSlider) {
        // A track of one level (or none) has no length to move along.
        const float step = n > 1 ? 1.0f / static_cast<float>(n - 1) : 0.0f;
        // Puts the bar at the last reached checkpoint. With 5 levels a step is 0.25, so 3 reached
        // levels give 2 * 0.25 = 0.5; with none reached the clamp holds it at 0.
        currentLevelSlider->setValue(step * static_cast<float>(std::clamp(reached - 1, 0, n)));
    }

    // Includes the endless checkpoint at index n, which counts as reached once more than n levels
    // are.
    for (size_t k = 0; k < checkpointRow.size(); ++k)
        setSprite(checkpointRow[k],
                  static_cast<int32_t>(k) < reached ? checkpointReachedIcon : checkpointNotReachedIcon);

    // Before the first rebuild payRow is empty, so this loop and the endless block below do
    // nothing.
    for (int32_t k = 0; k < n && static_cast<size_t>(k) < payRow.size(); ++k) {
        engine::GameObject* p = payRow[static_cast<size_t>(k)];
        // With position 0 claimed, 3 levels reached and the pass active, 0 shows as claimed, 1 and
        // 2 get the claim button, and later ones show neither. Without the pass everything after 0
        // is locked, reached or not.
        setActive(childOf(p, CLAIMED_MARK), lastPaid >= k);
        setActive(childOf(p, CLAIM_BUTTON), lastPaid < k && k < reached && paid);
        setActive(childOf(p, LOCKED_MARK), lastPaid < k && !paid);
        // The size check on freeRow also covers hasFreeReward, since rebuild pushes to both once
        // per level.
        if (static_cast<size_t>(k) >= freeRow.size() || !hasFreeReward[static_cast<size_t>(k)]) continue;
        engine::GameObject* f = freeRow[static_cast<size_t>(k)];
        setActive(childOf(f, CLAIMED_MARK), lastFree >= k);
        setActive(childOf(f, CLAIM_BUTTON), lastFree < k && k < reached);
        // Free rewards do not depend on the paid pass, so they are never shown as locked.
        setActive(childOf(f, LOCKED_MARK), false);
    }
    // After a rebuild the entry at index n is the endless reward.
    if (static_cast<size_t>(n) < payRow.size()) {
        engine::GameObject* endless = payRow[static_cast<size_t>(n)];
        // The endless reward can be earned again and again, so it never gets the claimed mark.
        setActive(childOf(endless, CLAIMED_MARK), false);
        // Needs at least one level beyond the list and one not yet claimed. With 5 levels, 7
        // reached and a last paid claim of 4, both 4 < 6 and 5 < 7 hold and the button shows.
        setActive(childOf(endless, CLAIM_BUTTON), lastPaid < reached - 1 && n < reached && paid);
        setActive(childOf(endless, LOCKED_MARK), !paid);
    }
    // Counts the endless rewards already claimed. With 5 levels the last regular index is 4, so a
    // last paid claim of 6 gives 2, and 4 or less gives 0.
    UiBuild::writeText(infiniteCheckPointCounterText, std::to_string(std::max(lastPaid - n + 1, 0)));

    refreshTimers();
    updateLootAvailableIndicator();
}

void GoldenPassMenu::refreshTimers() {
    // passActive has to come first, because the next line dereferences G::S and globalMeManager
    // without a check of its own.
    if (!passActive() || !activeSubscriptionTimer) return;
    const auto& account = G::S->globalMeManager->getGlobalMe();
    const int64_t left = (account ? account->goldenPassUntil : 0) - Utils::Now();
    UiBuild::writeText(activeSubscriptionTimer,
                       MenuText::get("expiresin") + ": <color=green> " + Utils::formatTime(left));
}

void GoldenPassMenu::scrollToProgressed() {
    const LocalMe* me = PlayerManager::findMyself();
    // The check for an empty row also keeps the division at the end from dividing by zero.
    if (!me || !scrollRect || payRow.empty()) return;
    const int32_t reached =
        reachedLevel(std::get<2>(me->pass), ConfigManager::tables().goldenPassLootConfig.pointsPerLevel);
    const int32_t lastPaid = std::get<3>(me->pass);
    int32_t x = 0;
    // Keeps the highest index that is reached or claimed. With 5 levels plus the endless entry, 3
    // reached and only position 0 claimed, x is 2 and the scroll position 2 / 6.
    for (int32_t i = 0; static_cast<size_t>(i) < payRow.size(); ++i)
        if (i < reached || lastPaid >= i) x = i;
    scrollRect->setHorizontalNormalizedPosition(static_cast<float>(x) / static_cast<float>(payRow.size()));
}

void GoldenPassMenu::btn_openPointExplanation() {
    // The animator sits on the panel itself, so the panel is switched on before the trigger is
    // set.
    setActive(pointsExplanationParent, true);
    if (pointsExplPopUpAnimator) pointsExplPopUpAnimator->setTrigger(OpenButtonPressed);
}

void GoldenPassMenu::btn_closePointExplanation() {
    setActive(pointsExplanationParent, false);
}

void GoldenPassMenu::onEnable() {
    BetterBehaviour::onEnable();
    // The handler captures this, so the subscription lives only while the screen is enabled.
    // Changes made while it was closed are picked up by the redisplay that follows.
    passChange = GoldenPassController::goldenPassChange.subscribe([this] { redisplay(); });
    redisplay();
}

void GoldenPassMenu::onDisable() {
    // Dropping the subscription stops the controller's changes from reaching a closed screen.
    passChange.reset();
}

void GoldenPassMenu::update(float dt) {
    BetterBehaviour::update(dt);
    // Runs on each update so that the remaining time counts down without a pass change.
    refreshTimers();
}

void GoldenPassMenu::LateOnEnable() {
    // Scrolls on opening only; redisplay does not scroll, so a claim leaves the track where the
    // player moved it.
    scrollToProgressed();
}

// ---- the scene's objects

GoldenPassMenu* GoldenPassMenu::build(engine::GameObject& parent, engine::GameObject* markParent) {
    engine::Engine& e = parent.engine();
    // The paid and free rows share one builder, which lets redisplay use the same child indices
    // for both.
    registerOnce(e, PAY_ELEMENT, buildRewardElement);
    registerOnce(e, FREE_ELEMENT, buildRewardElement);
    registerOnce(e, FREE_EMPTY_ELEMENT,
                 [](engine::GameObject& root) { root.addComponent<engine::RectTransform>(); });
    registerOnce(e, CHECKPOINT, [](engine::GameObject& root) {
        root.addComponent<engine::RectTransform>();
        root.addComponent<engine::Image>();
        // Becomes child 0, where rebuild writes the level number and layOutTrack styles it.
        SmartText::build(root, "Number", "");
    });
    registerOnce(e, INFINITE_CHECKPOINT, [](engine::GameObject& root) {
        root.addComponent<engine::RectTransform>();
        root.addComponent<engine::Image>();
        // The extra holder puts the counter one level deeper than a normal checkpoint's number;
        // rebuild follows that nesting to find it.
        engine::GameObject* inner = UiBuild::object(root, "Endless");
        UiBuild::object(*inner, "Icon")->addComponent<engine::Image>();
        SmartText::build(*inner, "Counter", "0");
    });
    // The chests of the rewards: a picture, its name and the count.
    if (G::S && G::S->uiStorage)
        for (const std::string& chest : G::S->uiStorage->chestPrefabs)
            registerOnce(e, chest, [](engine::GameObject& root) {
                root.addComponent<engine::RectTransform>();
                root.addComponent<engine::Image>();
                // Name must come before Count: fillElement writes the chest's name to child 0 and
                // its amount to child 1.
                SmartText::build(root, "Name", "");
                SmartText::build(root, "Count", "");
            });

    engine::GameObject* root = UiBuild::object(parent, "GoldenPassMenu");
    auto* m = root->addComponent<GoldenPassMenu>();
    // rebuild instantiates by these names, so they must be the ones registered above.
    m->checkpointPrefab = CHECKPOINT;
    m->infiniteCheckpointPrefab = INFINITE_CHECKPOINT;
    m->payPassPrefab = PAY_ELEMENT;
    m->freePassPrefab = FREE_ELEMENT;
    m->freePassEmptyPrefab = FREE_EMPTY_ELEMENT;
    m->checkpointReachedIcon = "pass/checkpoint_reached";
    m->checkpointNotReachedIcon = "pass/checkpoint_not_reached";

    engine::GameObject* header = UiBuild::object(*root, "Header");
    m->seasonEndingTimer = SmartText::build(*header, "SeasonEnd", "");
    m->nextPassLevel = SmartText::build(*header, "NextLevel", "");
    m->currentPoints = SmartText::build(*header, "Points", "");
    m->currentPointsSlider = UiBuild::object(*header, "PointsSlider")->addComponent<engine::Slider>();
    m->activeSubscriptionInfos = UiBuild::object(*header, "ActivePass");
    m->activeSubscriptionTimer = SmartText::build(*m->activeSubscriptionInfos, "Timer", "");
    auto* buy = SmartButton::build(*header, "BuyPass");
    SmartText::build(buy->gameObject(), "Label", "§seasonpass-button-buy§");
    buy->bindEditorListener([] { ShopMenu::openToBuyGoldenPass(false); });
    m->buyPassButton = &buy->gameObject();
    auto* explain = SmartButton::build(*header, "PointsExplanationButton");
    SmartText::build(explain->gameObject(), "Label", "§seasonpass-button-points§");
    // Captures the menu as a plain pointer; the button sits below the menu's own object.
    explain->bindEditorListener([m] { m->btn_openPointExplanation(); });

    engine::GameObject* track = UiBuild::object(*root, "Track");
    m->scrollRect = track->addComponent<engine::ScrollRect>();
    m->scrollRect->vertical = false;
    engine::GameObject* content = UiBuild::object(*track, "Content");
    m->scrollRect->content = content->getComponent<engine::RectTransform>();
    // Lies inside the scrolled content so that the bar moves together with the checkpoints along
    // it.
    m->currentLevelSlider = UiBuild::object(*content, "LevelSlider")->addComponent<engine::Slider>();
    m->checkpointListParent = UiBuild::object(*content, "Checkpoints");
    // Takes the fixed first place that rebuild spares when it clears the checkpoints.
    UiBuild::object(*m->checkpointListParent, "Start");
    m->payPassListParent = UiBuild::object(*content, "PaidRow");
    m->freePassListParent = UiBuild::object(*content, "FreeRow");

    m->pointsExplanationParent = UiBuild::object(*root, "PointsExplanation");
    m->pointsExplPopUpAnimator = m->pointsExplanationParent->addComponent<engine::Animator>();
    // The name must match the string hashed into OpenButtonPressed, or the trigger set on opening
    // would not refer to this parameter.
    m->pointsExplPopUpAnimator->addParameter("OpenButtonPressed", engine::Animator::ParameterType::TRIGGER);
    // One text per action in ACTION_NAMES order, so index i in rebuild refers to the same action
    // in the texts, the names and the points.
    for (const char* name : ACTION_NAMES)
        m->pointQuestExplanations.push_back(SmartText::build(*m->pointsExplanationParent, name, ""));
    auto* closeExplanation = SmartButton::build(*m->pointsExplanationParent, "Close");
    closeExplanation->bindEditorListener([m] { m->btn_closePointExplanation(); });
    m->pointsExplanationParent->setActive(false);

    if (markParent) {
        // Hangs under markParent and not under the screen's root, so it can show while the screen
        // is closed. Without a markParent the pointer stays null and only the static flag is kept.
        m->lootClaimableIndicator = UiBuild::object(*markParent, "PassLootClaimable");
        m->lootClaimableIndicator->setActive(false);
    }
    root->setActive(false);
    UiBuild::menuFrame(*root, "§menu-title-seasonpass§", [m] { m->close(); });
    return m;
}
