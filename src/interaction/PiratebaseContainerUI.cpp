/*
 * Draws a pirate base's banner: hit points as a slider and text, and stars derived from the level.
 * registerTemplate describes the banner's objects and stores the pointers that updateHealth and
 * updateStars later write through. The two updates are independent of each other and take their
 * values from the entity passed in. getStarCount is static, so the explanation pop-up uses the
 * same thresholds.
 */
#include "interaction/PiratebaseContainerUI.h"

#include <string>

#include "core/net/MyTaskManager.h"
#include "core/ui/SliderFill.h"
#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Slider.h"
#include "world/model/MilitaryPlayerEntity.h"

void PiratebaseContainerUI::updateHealth(const MilitaryPlayerEntity& base) {
    const int32_t hp = base.getHp();
    int32_t max = 0;
    // A level the rules lack shows an empty bar, reported, rather than stopping the frame.
    try {
        max = base.getMaxHp();
    } catch (const std::exception& e) {
        MyTaskManager::reportException(e);
    }
    // The cast to float comes before the division, since 30 / 120 in integers would be 0 instead
    // of 0.25. A maximum left at 0 by the catch above takes the 0 branch, and the text then reads,
    // for example, "30 / 0".
    if (healthslider)
        healthslider->setValue(max > 0 ? static_cast<float>(hp) / static_cast<float>(max) : 0.f);
    if (healthText && healthText->label())
        healthText->label()->text = std::to_string(hp) + " / " + std::to_string(max);
}

// Levels 1 to 3 give one star, 4 to 6 two, 7 and up three; 0 and negative levels give none.
int32_t PiratebaseContainerUI::getStarCount(int32_t level) {
    return level > 6 ? 3 : level > 3 ? 2 : level > 0 ? 1 : 0;
}

void PiratebaseContainerUI::updateStars(const MilitaryPlayerEntity& base) {
    const int32_t count = getStarCount(base.l);
    for (size_t i = 0; i < stars.size(); ++i)
        if (stars[i]) stars[i]->setActive(static_cast<int32_t>(i) < count);
    if (blackStarBackground) blackStarBackground->setActive(count != 0);
}

void PiratebaseContainerUI::registerTemplate(engine::Engine& eng) {
    // Makes repeated calls harmless: the name is registered at most once for an engine.
    if (eng.templates().has(TEMPLATE)) return;
    eng.templates().registerTemplate(TEMPLATE, [](engine::GameObject& root) {
        auto* ui = root.addComponent<PiratebaseContainerUI>();
        // In the world over the base, as a city's banner: health and the base's stars.
        namespace at = UiBuild::anchor;
        UiBuild::worldCanvas(root, {160.f, 48.f}, 3.5f);
        engine::GameObject* button = UiBuild::object(root, "BannerButton");
        UiBuild::fill(*button);
        button->addComponent<engine::Image>()->spriteName = "ui/piratebase_banner";
        button->addComponent<engine::Button>();
        engine::GameObject* slider = UiBuild::object(*button, "HealthSlider");
        UiBuild::place(*slider, at::BOTTOM, {0.f, 5.f}, {148.f, 9.f});
        ui->healthslider = slider->addComponent<engine::Slider>();
        SliderFill::build(*ui->healthslider, {0.9f, 0.2f, 0.15f, 1.f});
        ui->healthText = SmartText::build(*button, "HealthText", "");
        UiBuild::place(ui->healthText->gameObject(), at::TOP_LEFT, {6.f, -4.f}, {80.f, 24.f});
        UiBuild::styleText(ui->healthText, 14.f, engine::RichText::Alignment::LEFT);
        // Created before the stars, so it precedes them among the button's children.
        ui->blackStarBackground = UiBuild::object(*button, "DarkStarBackground");
        UiBuild::place(*ui->blackStarBackground, at::TOP_RIGHT, {-4.f, -4.f}, {66.f, 22.f});
        ui->blackStarBackground->addComponent<engine::Image>()->spriteName = "ui/star_background";
        for (int i = 0; i < 3; ++i) {
            engine::GameObject* star = UiBuild::object(*button, "Star" + std::to_string(i));
            // Offsets run from the right edge: star 0 at -50, star 1 at -28, star 2 at -6. Star 0
            // is thus the leftmost, and a base with one star shows it there. The step of 22 leaves
            // a gap of 2 between stars 20 wide.
            UiBuild::place(*star, at::TOP_RIGHT, {-6.f - 22.f * static_cast<float>(2 - i), -5.f},
                           {20.f, 20.f});
            star->addComponent<engine::Image>()->spriteName = "ui/star";
            ui->stars.push_back(star);
        }
    });
}
