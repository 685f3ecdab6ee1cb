#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/ui/OverlayMenu.h"
#include "engine/Event.h"

class SmartButton;
class SmartText;
enum class GlobalResource : int32_t;
namespace engine {
class GameObject;
class Slider;
}  // namespace engine

// Turns local resources of the city shown in the city view into crowns: a slider picks the count, the
// cost labels show what it takes, and the world server's answer sets the new storages. Nothing changes
// locally before that answer. One per in-game scene (IG::crownCraftingMenu). Main thread.
class CrownCraftingMenu final : public OverlayMenu {
public:
    // The HUD's flight of count icons of a resource from a screen element into the resource display,
    // installed by the scene builder; unset: no flight.
    static inline std::function<void(engine::GameObject& from, GlobalResource resource, int32_t count)>
        flyResourceIn;

    // Recounts the most crowns the city pays and colours the costs of the slider's count.
    void craftCountSliderChange();
    // Sends the slider's count to the world server.
    void craftCrowns();

    // ---- set when the scene is built
    std::vector<SmartText*> costAmounts;  // by LocalResource
    SmartText* crownAmount = nullptr;
    SmartButton* craftButton = nullptr;
    engine::GameObject* crownIcon = nullptr;
    engine::Slider* slider = nullptr;

    void onEnable() override;

    // The menu (closed) under parent.
    static CrownCraftingMenu* build(engine::GameObject& parent);

private:
    void onCrafted(const std::string& text);

    engine::Event<float>::Subscription sliderChanged;  // held as long as the menu
};
