/*
 * Drives one image from two sides: updateHealthbar() picks its colour from the gradient, and
 * update() moves its alpha up and down. Neither disturbs the other's share.
 */
#include "map/views/AlphaChangingForSliderColor.h"

#include "engine/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"

void AlphaChangingForSliderColor::updateHealthbar(float newhealth, float healthSubtract) {
    if (slider)
        if (auto* s = slider->getComponent<engine::Slider>()) s->setValue(newhealth);
    if (image) {
        const float alpha = image->color.a;
        // The gradient overwrites the alpha too, hence the copy taken before. With newhealth 0.6
        // and healthSubtract 0.2 the colour is read at 0.4.
        image->color = gradient.evaluate(newhealth - healthSubtract);
        image->color.a = alpha;  // the pulse keeps its phase
    }
}

void AlphaChangingForSliderColor::start() {
    if (!image) image = gameObject().getComponent<engine::Image>();
}

void AlphaChangingForSliderColor::update(float dt) {
    if (isFadingIn) {
        // With the default values one sweep between 0.1 and 1 takes 1.8 s.
        currentAlphaValue += speed * dt;
        if (currentAlphaValue >= maxAlphaValue) {
            currentAlphaValue = maxAlphaValue;
            isFadingIn = false;
        }
    } else {
        currentAlphaValue -= speed * dt;
        if (currentAlphaValue <= minAlphaValue) {
            currentAlphaValue = minAlphaValue;
            isFadingIn = true;
        }
    }
    if (image) image->color.a = currentAlphaValue;
}
