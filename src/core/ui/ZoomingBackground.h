#pragma once

#include "engine/Component.h"

// A background picture that breathes: it grows slowly up to a maximum zoom and shrinks back, endlessly.
class ZoomingBackground final : public engine::Component {
public:
    float maxBackgroundZoom = 1.2f;
    float currentBackgroundZoom = 1.f;
    float backgroundZoomSpeed = 0.01f;  // zoom per second; the sign turns at either end

    void start() override;
    void update(float dt) override;
};
