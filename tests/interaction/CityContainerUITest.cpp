#include "interaction/CityContainerUI.h"

#include <gtest/gtest.h>

#include "core/ui/SmartText.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/RichText.h"
#include "world/model/City.h"
#include "world/rules/RulesTestSupport.h"

TEST(CityContainerUI, TheLabelsShowTheShownTicksCity) {
    rulestest::loadFixtureConfig();
    engine::Engine eng;
    CityContainerUI::registerTemplate(eng);
    engine::GameObject* banner = eng.instantiate(CityContainerUI::TEMPLATE, nullptr);
    auto* ui = banner->getComponent<CityContainerUI>();
    ASSERT_NE(ui, nullptr);
    EXPECT_NE(banner->child(0)->getComponent<engine::Button>(), nullptr);
    City city;
    city.t = PlayerEntityType::CITY;
    city.name = "Aldmoor";
    city.pp = 12;
    city.pt = 340;
    city.h = 25;
    city.iCa = true;
    ui->onTickChange(city);
    EXPECT_EQ(ui->cityNameText->label()->text, "Aldmoor");
    EXPECT_EQ(ui->populationText->label()->text, "12");
    EXPECT_EQ(ui->healthText->label()->text, "25 / " + std::to_string(city.getMaxHp()));
    EXPECT_EQ(ui->pointsText->label()->text, "340");
    EXPECT_TRUE(ui->capitalIcon->activeSelf());
    city.iCa = false;
    ui->onTickChange(city);
    EXPECT_FALSE(ui->capitalIcon->activeSelf());
}
