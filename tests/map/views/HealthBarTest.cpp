/*
 * Checks how a health bar shows a health value between 0 and 1 in its two forms: a sprite whose
 * size and position change, and a canvas slider with a tinted image. Both go through
 * updateHealthbar, and both take their colour from the bar's gradient.
 */
#include "map/views/HealthBar.h"

#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/SpriteRenderer.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"

using engine::Color;

TEST(HealthBar, ASpriteBarGrowsFromTheBottomInTheGradientsColour) {
    engine::Engine eng;
    HealthBar::registerTemplate(eng, "UIAboveUnit");
    HealthBar* bar = eng.instantiate("UIAboveUnit")->getComponent<HealthBar>();
    ASSERT_NE(bar, nullptr);
    ASSERT_FALSE(bar->isCanvas);
    struct Case {
        float health, y, height;
    };
    // The bottom edge stays put while the bar grows: y minus half the height is about -2.555 in
    // all three cases. For health 0.5 that is -1.279035 - 1.275679, so the centre rises by half of
    // what the height gains.
    const Case cases[] = {
        {0.f, -2.40761f, 0.2939833f}, {1.f, -0.15046f, 4.808732f}, {0.5f, -1.279035f, 2.5513577f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.health);
        bar->updateHealthbar(c.health);
        EXPECT_FLOAT_EQ(bar->fillTransform->localPosition.y, c.y);
        EXPECT_EQ(bar->fillTransform->localPosition.x, 0.f);
        EXPECT_FLOAT_EQ(bar->fill->size.x, 5.12f);
        EXPECT_FLOAT_EQ(bar->fill->size.y, c.height);
        EXPECT_EQ(bar->fill->color, bar->gradient.evaluate(c.health));
    }
    EXPECT_NE(bar->gradient.evaluate(0.f), bar->gradient.evaluate(1.f));
}

TEST(HealthBar, ACanvasBarSetsItsSliderAndTintsItsFill) {
    engine::Engine eng;
    engine::GameObject* root = eng.createObject("bar");
    auto* bar = root->addComponent<HealthBar>();
    bar->slider = root->addComponent<engine::Slider>();
    bar->fillC = eng.createObject("fill", root)->addComponent<engine::Image>();
    // A quarter of the way from red to green mixes 0.75 red with 0.25 green, which is the tint
    // expected below.
    bar->gradient.setKeys({{Color::red, 0.f}, {Color::green, 1.f}}, {});
    bar->updateHealthbar(0.25f);
    EXPECT_FLOAT_EQ(bar->slider->value(), 0.25f);
    EXPECT_TRUE(Color::approxEqual(bar->fillC->color, {0.75f, 0.25f, 0.f, 1.f}));
}
