#pragma once

#include "map/objects/PlayerEntityContainer.h"

// The container of a pirate base. So far it only rests: it shows its model on its hex and plays no action.
class PirateBaseContainer final : public PlayerEntityContainer {
public:
    // The base behaviour, then the container's object is (de)activated as well.
    void setSoftActive(bool active) override;
    void updateVisuals() override {}

protected:
    void changeAnimationInternal(int32_t) override {}
    void playActionInternal(bool) override {}
};
