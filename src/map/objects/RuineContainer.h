#pragma once

#include "map/objects/MapEntityContainer.h"

// The container of a ruin. So far it only rests on its hex; ruins play no action.
class RuineContainer final : public MapEntityContainer {
public:
    // The base behaviour, then the container's object is (de)activated as well.
    void setSoftActive(bool active) override;
    void updateVisuals() override {}

protected:
    void changeAnimationInternal(int32_t) override {}
    void playActionInternal(bool) override {}
};
