#pragma once

#include <cstdint>
#include <string>

#include "engine/Component.h"
#include "engine/Event.h"

class RealtimeCity;
class SmartText;
namespace engine {
class Image;
class Slider;
}  // namespace engine

// The wood and stone of the city shown in the city view against its storage capacity, as two bars
// that refresh about once a second and on every building change. Main thread.
class LocalResourceDisplay final : public engine::Component {
public:
    // Refreshes both bars; the argument (a city id) is ignored.
    void updateResources(int64_t ignored = 0);

    void onEnable() override;
    void onDisable() override;
    void update(float dt) override;

    RealtimeCity* myCity = nullptr;  // taken when enabled
    float lastUpdate = 0;            // seconds until the next refresh

    // ---- set when the scene is built
    engine::Slider* storedSliderWood = nullptr;
    SmartText* storedTextWood = nullptr;
    engine::Image* fillImageWood = nullptr;
    engine::Slider* storedSliderStone = nullptr;
    SmartText* storedTextStone = nullptr;
    engine::Image* fillImageStone = nullptr;
    std::string storageNotFullSprite, storageFullSprite;

    // The two bars under parent.
    static LocalResourceDisplay* build(engine::GameObject& parent);

private:
    void refresh();

    engine::Event<int64_t>::Subscription buildingUpdate;  // held while enabled
};
