#include "map/objects/SinScale.h"

#include <cmath>

#include "engine/Engine.h"
#include "engine/Transform.h"

void SinScale::start() {
    originalScale = transform().localScale;
}

void SinScale::update(float) {
    transform().localScale = originalScale * (1.f + scaleFactor * std::sin(engine().time() * speed));
}
