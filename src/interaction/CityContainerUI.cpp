#include "interaction/CityContainerUI.h"

#include "core/ui/SmartText.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RichText.h"
#include "world/model/City.h"

namespace {

void setText(SmartText* label, const std::string& text) {
    if (label && label->label()) label->label()->text = text;
}

}  // namespace

void CityContainerUI::onTickChange(const City& city) {
    setText(cityNameText, city.name);
    setText(populationText, std::to_string(city.pp));
    setText(healthText, std::to_string(city.getHp()) + " / " + std::to_string(city.getMaxHp()));
    setText(pointsText, std::to_string(city.pt));
    if (capitalIcon) capitalIcon->setActive(city.iCa);
}

void CityContainerUI::registerTemplate(engine::Engine& eng) {
    if (eng.templates().has(TEMPLATE)) return;
    eng.templates().registerTemplate(TEMPLATE, [](engine::GameObject& root) {
        auto* ui = root.addComponent<CityContainerUI>();
        engine::Engine& e = root.engine();
        ui->bannerButton = e.createObject("BannerButton", &root);
        ui->bannerButton->addComponent<engine::Image>()->spriteName = "ui/city_banner";
        ui->bannerButton->addComponent<engine::Button>();
        ui->cityNameText = SmartText::build(*ui->bannerButton, "CityName", "");
        ui->populationText = SmartText::build(*ui->bannerButton, "Population", "");
        ui->healthText = SmartText::build(*ui->bannerButton, "Health", "");
        ui->pointsText = SmartText::build(*ui->bannerButton, "Points", "");
        ui->capitalIcon = e.createObject("CapitalIcon", ui->bannerButton);
        ui->capitalIcon->addComponent<engine::Image>()->spriteName = "ui/capital_icon";
        ui->capitalIcon->setActive(false);
    });
}
