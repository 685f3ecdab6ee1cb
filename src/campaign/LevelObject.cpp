/*
 * Builds one level button and redraws it from its index. The build creates the child objects and
 * keeps pointers to them; the redraw then writes only texts, sprite names and active flags through
 * those pointers. Stars and the unlocked state are asked from the campaign menu on each redraw and
 * not stored here, so a button shows new progress once it is enabled again or refreshed.
 */
#include "campaign/LevelObject.h"

#include "campaign/CampaignMenu.h"
#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/RichText.h"
#include "world/rules/ConfigManager.h"

void LevelObject::onEnable() {
    refresh();
}

void LevelObject::refresh() {
    const int32_t id = getIndex();
    const auto& levels = ConfigManager::tables().campaignLevels;
    // Also covers a table that is not there yet. Leaving here keeps what the build set: an empty
    // label and hidden stars.
    if (!levels || id < 0 || static_cast<size_t>(id) >= levels->size()) return;
    UiBuild::setPlainText(level, std::to_string(id + 1));
    const int32_t stars = CampaignMenu::getCampaignLevelStars(id);
    if (starsParent)
        for (int32_t k = 0; k < starsParent->childCount(); ++k) starsParent->child(k)->setActive(k < stars);
    const bool unlocked = CampaignMenu::isCampaignLevelUnlocked(id);
    if (ground) ground->spriteName = unlocked ? groundReachedSprite : groundNotReachedSprite;
    // Unlocked is tested first, so the hyper banner appears only on locked levels: id 4 gives 5 %
    // 5 == 0 and gets it, id 5 gives 6 % 5 == 1 and does not.
    if (bannerBackground)
        bannerBackground->spriteName = unlocked ? bannerBackgroundReachedSprite
                                       : (id + 1) % HYPER_LEVEL_EVERY == 0
                                           ? bannerBackgroundNotReachedHyperLevelSprite
                                           : bannerBackgroundNotReachedSprite;
}

LevelObject* LevelObject::build(engine::GameObject& parent, int32_t id) {
    namespace at = UiBuild::anchor;
    auto* o = SelectableElement::build<LevelObject>(parent, "Level" + std::to_string(id));
    // Must come before the refresh at the end, which reads the index to find its level.
    o->setIndex(id);
    engine::GameObject& root = o->gameObject();
    o->ground = UiBuild::image(root, "Ground");
    UiBuild::fill(o->ground->gameObject(), 4.f, 4.f, 4.f, 4.f);
    o->bannerBackground = UiBuild::image(root, "Banner");
    UiBuild::place(o->bannerBackground->gameObject(), at::TOP, {0.f, -8.f}, {112.f, 48.f});
    o->level = SmartText::build(o->bannerBackground->gameObject(), "Level", "");
    UiBuild::fill(o->level->gameObject());
    UiBuild::styleText(o->level, UiBuild::look::BIG_FONT, engine::RichText::Alignment::CENTER);
    o->starsParent = UiBuild::object(root, "Stars");
    UiBuild::place(*o->starsParent, at::BOTTOM, {0.f, 10.f}, {120.f, 36.f});
    for (int32_t k = 0; k < STARS; ++k) {
        engine::GameObject* star = &UiBuild::image(*o->starsParent, "Star" + std::to_string(k))->gameObject();
        // Offsets are -40, 0 and 40 for k = 0, 1, 2; the row is centred only while STARS is 3.
        UiBuild::place(*star, at::CENTER, {static_cast<float>(k - 1) * 40.f, 0.f}, {36.f, 36.f});
        star->getComponent<engine::Image>()->spriteName = "campaign/star";
        star->setActive(false);
    }
    o->refresh();
    return o;
}
