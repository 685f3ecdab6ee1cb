#pragma once

#include <cstdint>
#include <string>

#include "core/ui/SelectableElement.h"

namespace engine {
class Image;
class Slider;
}  // namespace engine
class SmartText;

// One explorer card of the ruin panel's list: head, level, name, loot bonus and the time left of its
// expedition. Its explorer is found by id in my record each time it is read. Main thread.
class TuppesElement final : public SelectableElement {
public:
    // ---- set when the scene is built
    engine::Image* head = nullptr;
    SmartText* lvl = nullptr;
    SmartText* tuppesName = nullptr;
    SmartText* bonus = nullptr;
    SmartText* timeleft = nullptr;
    engine::Slider* timeleftSlider = nullptr;
    engine::GameObject* onlyReady = nullptr;         // shown while the explorer is at home
    engine::GameObject* onlyOnExpedition = nullptr;  // shown otherwise
    engine::GameObject* ifCollectable = nullptr;     // shown while it is back with chests

    // Fills the card for my explorer of that id (its index in my explorers). An id that is not one of
    // mine leaves the card as it is (reported).
    void setInfo(int32_t id);
    // Time left, the collectable mark and the bar. A level outside the rules or a duration of 0 gives a
    // full bar.
    void updateTimeDisplay();
    int32_t getTuppesId() const { return tuppesId; }
    // Back with chests: the collectable mark shows.
    bool isCollectable() const;
    // On a mission, or back with chests not yet collected.
    bool isOrWasOnMission() const;

    // Runs updateTimeDisplay while the explorer is out or back with chests.
    void update(float dt) override;

    // A card with its widgets under parent, which lies inside its list's frame.
    static TuppesElement* build(engine::GameObject& parent, const std::string& name);

private:
    int32_t tuppesId = -1;
};
