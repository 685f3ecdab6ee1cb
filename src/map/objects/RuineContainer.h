#pragma once

#include <string>

#include "map/objects/MapEntityContainer.h"

class MapEntity;

namespace engine {
class Engine;
class GameObject;
}  // namespace engine

// The container of a ruin: its tappable icon tells whether one of my explorers is on the way to it
// (the clock) or whether one is free to be sent (the idle explorer). Ruins play no action.
class RuineContainer final : public MapEntityContainer {
public:
    // Where the icon floats, from the ruin's world position.
    static inline const engine::Vector3 ICON_OFFSET{0.f, 5.f, -11.f};

    // The ruin icon becomes the attached object; its children 0 and 1 are the two icons.
    void onSpawn() override;
    // The base behaviour, then the container's object is (de)activated as well.
    void setSoftActive(bool active) override;
    // The base behaviour; a tap on the icon selects this ruin.
    void resetAll(bool anonymous) override;
    // The base behaviour, then the icon above the ruin.
    void resetTransform() override;
    void updateVisuals() override {}
    // The base step, then the explorer icons.
    void update(float dt) override;

    MapEntity* getRuine() const;

    // The icon with its clock (child 0) and idle explorer (child 1) and a tap listener; once per
    // engine and name.
    static void registerIconTemplate(engine::Engine& eng, const std::string& name);

    engine::GameObject* runningTuppesClockIcon = nullptr;
    engine::GameObject* explorersIdleIcon = nullptr;

protected:
    void changeAnimationInternal(int32_t) override {}
    void playActionInternal(bool) override {}

private:
    void updateExplorerIcons();
};
