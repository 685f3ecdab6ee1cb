/*
 * Shows one health value either as a canvas slider with a tinted image or as a world sprite that
 * is stretched and moved, and builds the template of the sprite kind. isCanvas picks the branch,
 * so the template clears it before its first update.
 */
#include "map/views/HealthBar.h"

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/SpriteRenderer.h"
#include "engine/Transform.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"

void HealthBar::updateHealthbar(float h) {
    shownHealth = h;
    if (isCanvas) {
        if (slider) slider->setValue(h);
        if (fillC) fillC->color = gradient.evaluate(h);
        return;
    }
    // Height grows by about 4.515 while y rises by about 2.257, half of that, so a sprite centred
    // on its position keeps its lower edge near -2.55. At h = 0.5, y is about -1.28 and the height
    // about 2.55.
    if (fillTransform)
        fillTransform->localPosition = {0.f, PositionYEmpty + h * (PositionYFull - PositionYEmpty), 0.f};
    if (fill) {
        fill->size = {FILL_WIDTH, HeightEmpty + h * (HeightFull - HeightEmpty)};
        fill->color = gradient.evaluate(h);
    }
}

void HealthBar::registerTemplate(engine::Engine& eng, const std::string& name) {
    if (eng.templates().has(name)) return;
    eng.templates().registerTemplate(name, [](engine::GameObject& root) {
        auto* bar = root.addComponent<HealthBar>();
        bar->isCanvas = false;
        // Red when nearly dead, yellow at half, green at full.
        bar->gradient.setKeys(
            {{{0.85f, 0.1f, 0.1f}, 0.f}, {{0.95f, 0.85f, 0.1f}, 0.5f}, {{0.2f, 0.85f, 0.25f}, 1.f}},
            {{1.f, 0.f}});
        engine::GameObject* back = root.engine().createObject("Background", &root);
        auto* backSprite = back->addComponent<engine::SpriteRenderer>();
        backSprite->sprite = "ui/healthbar_background";
        backSprite->color = {0.f, 0.f, 0.f, 0.6f};
        backSprite->size = {FILL_WIDTH, HeightFull};
        engine::GameObject* fill = root.engine().createObject("Fill", &root);
        bar->fillTransform = &fill->transform();
        bar->fill = fill->addComponent<engine::SpriteRenderer>();
        bar->fill->sprite = "ui/healthbar_fill";
        // Comes last because it reads the flag, gradient, transform and sprite set above.
        bar->updateHealthbar(1.f);
    });
}
