/*
 * Covers two small looping effects, a preview that triggers its visual effects again and again and
 * an image whose alpha swings between two bounds, by stepping the engine and reading the results.
 */
#include "map/objects/PreviewEvent.h"

#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/VisualEffect.h"
#include "engine/ui/Image.h"
#include "map/views/AlphaChangingForSliderColor.h"

TEST(PreviewEvent, TriggersItsEffectsAtStartAndEveryDelay) {
    engine::Engine eng;
    engine::GameObject* root = eng.createObject("preview");
    // The preview wakes only once its child effect exists; the test never fills visualEffects
    // itself, yet expects one entry.
    root->setActive(false);
    auto* preview = root->addComponent<PreviewEvent>();
    auto* effect = eng.createObject("effect", root)->addComponent<engine::VisualEffect>();
    root->setActive(true);
    eng.step(0.1f);
    EXPECT_EQ(effect->countOf("Click"), 1u);
    for (int i = 0; i < 45; ++i) eng.step(0.1f);  // 4.6 s in
    EXPECT_EQ(effect->countOf("Click"), 3u);
    EXPECT_EQ(preview->visualEffects.size(), 1u);
}

TEST(AlphaChangingForSliderColor, PulsesBetweenItsBounds) {
    engine::Engine eng;
    engine::GameObject* root = eng.createObject("slider");
    auto* image = root->addComponent<engine::Image>();
    auto* pulse = root->addComponent<AlphaChangingForSliderColor>();
    pulse->currentAlphaValue = 0.9f;
    eng.step(0.f);
    eng.step(0.4f);  // 0.9 + 0.2 passes the top
    EXPECT_FLOAT_EQ(image->color.a, 1.f);
    EXPECT_FALSE(pulse->isFadingIn);
    eng.step(1.f);
    EXPECT_FLOAT_EQ(image->color.a, 0.5f);
    // Half a unit per second would take 0.5 down to 0, but the alpha stops at the lower bound 0.1
    // and turns.
    eng.step(1.f);
    EXPECT_FLOAT_EQ(image->color.a, 0.1f);
    EXPECT_TRUE(pulse->isFadingIn);
}
