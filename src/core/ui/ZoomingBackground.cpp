/*
 * Moves the object's scale by the speed each frame, kept between 1 and the maximum.
 */
#include "core/ui/ZoomingBackground.h"

#include <algorithm>

#include "engine/Transform.h"

void ZoomingBackground::start() {
    transform().localScale = {currentBackgroundZoom, currentBackgroundZoom, currentBackgroundZoom};
}

void ZoomingBackground::update(float dt) {
    currentBackgroundZoom =
        std::clamp(currentBackgroundZoom + backgroundZoomSpeed * dt, 1.f, std::max(1.f, maxBackgroundZoom));
    transform().localScale = {currentBackgroundZoom, currentBackgroundZoom, currentBackgroundZoom};
    // Exact comparison works because the clamp returns the bound itself: on reaching 1.2, 0.01
    // becomes -0.01.
    if (currentBackgroundZoom == 1.f || currentBackgroundZoom == maxBackgroundZoom)
        backgroundZoomSpeed = -backgroundZoomSpeed;
}
