#include "interaction/PiratebaseContainerUI.h"

#include <string>

#include "core/net/MyTaskManager.h"
#include "core/ui/SmartText.h"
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
    if (healthslider)
        healthslider->setValue(max > 0 ? static_cast<float>(hp) / static_cast<float>(max) : 0.f);
    if (healthText && healthText->label())
        healthText->label()->text = std::to_string(hp) + " / " + std::to_string(max);
}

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
    if (eng.templates().has(TEMPLATE)) return;
    eng.templates().registerTemplate(TEMPLATE, [](engine::GameObject& root) {
        auto* ui = root.addComponent<PiratebaseContainerUI>();
        engine::Engine& e = root.engine();
        engine::GameObject* button = e.createObject("BannerButton", &root);
        button->addComponent<engine::Image>()->spriteName = "ui/piratebase_banner";
        button->addComponent<engine::Button>();
        engine::GameObject* slider = e.createObject("HealthSlider", button);
        ui->healthslider = slider->addComponent<engine::Slider>();
        ui->healthText = SmartText::build(*button, "HealthText", "");
        ui->blackStarBackground = e.createObject("DarkStarBackground", button);
        ui->blackStarBackground->addComponent<engine::Image>()->spriteName = "ui/star_background";
        for (int i = 0; i < 3; ++i) {
            engine::GameObject* star = e.createObject("Star" + std::to_string(i), button);
            star->addComponent<engine::Image>()->spriteName = "ui/star";
            ui->stars.push_back(star);
        }
    });
}
