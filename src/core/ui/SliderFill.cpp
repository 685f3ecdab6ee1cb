/*
 * Shows a slider's value by moving the right anchor of a fill image. While enabled, follow runs on
 * each value change and copies the normalized value into anchorMax.x: a value of 30 in a range
 * from 0 to 120 puts the anchor at 0.25. Disabling drops the subscription, so enabling has to read
 * the value afresh.
 */
#include "core/ui/SliderFill.h"

#include "core/ui/UiBuild.h"
#include "engine/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"

void SliderFill::onEnable() {
    if (!slider) return;
    changed = slider->onValueChanged.subscribe([this](float) { follow(); });
    follow();  // catch up on changes while disabled
}

void SliderFill::onDisable() {
    changed.reset();
}

void SliderFill::follow() {
    if (!slider || !fillRect) return;
    const float t = slider->normalizedValue();
    if (fillRect->anchorMax.x != t) fillRect->anchorMax.x = t;
}

SliderFill* SliderFill::build(engine::Slider& slider, engine::Color fill) {
    engine::GameObject& o = slider.gameObject();
    slider.interactable = false;
    UiBuild::backing(o, {0.f, 0.f, 0.f, 0.55f});
    engine::Image* image = UiBuild::image(o, "Fill");
    image->color = fill;
    image->raycastTarget = false;
    auto* self = o.addComponent<SliderFill>();
    self->slider = &slider;
    self->fillRect = image->rectTransform();
    UiBuild::fill(image->gameObject());
    // Must come after both pointers are set: onEnable returns early without a slider, and follow
    // without a fill.
    if (self->isActiveAndEnabled()) self->onEnable();  // it was enabled before it knew its slider
    return self;
}
