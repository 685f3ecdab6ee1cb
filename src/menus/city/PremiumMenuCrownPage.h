#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/geometry/MyHashMap.h"
#include "core/net/ResponsibleBehaviour.h"
#include "engine/Event.h"

class SmartButton;
class SmartText;
namespace engine {
class GameObject;
class Slider;
}  // namespace engine

// The crown tab of the premium overview: crowns crafted in all my cities at once. The slider runs to
// the most crowns any one city can pay; its distance from the end is how many crowns' worth of
// resources every city keeps. Nothing changes locally before the world server's answer; the fly-in is
// only shown. Always under the paywall without premium. Main thread.
class PremiumMenuCrownPage final : public ResponsibleBehaviour {
public:
    // The most crowns a city can craft when no cost limits it.
    static constexpr int64_t UNLIMITED = 2'147'483'647;

    // ---- set when the scene is built
    std::vector<SmartText*> resourceCosts;       // by LocalResource
    std::vector<SmartText*> resourceRemainings;  // by LocalResource
    SmartText* crownsAmountValue = nullptr;
    engine::Slider* crownsCraftingSlider = nullptr;
    engine::GameObject* crownIcon = nullptr;
    SmartButton* crownCraftConfirmButton = nullptr;
    engine::GameObject* purchasePremiumPaywall = nullptr;

    // City id -> the most crowns that city can craft now, as of the last setup.
    MyHashMap<int64_t, int64_t> craftableCrowns;

    // The most crowns the city's storages pay now: costs of 0 or below do not limit.
    static int64_t mostCrownsOf(int64_t cityId);

    // Controls usable again, every city's most recounted, the slider back at 0.
    void setupCrownCrafting();
    void onCrownCraftingSliderChange();
    void confirmCrownCrafting();

    // (crowns every city keeps the resources for, crowns crafted in all) at the slider's value.
    std::pair<int64_t, int64_t> keepAndTotal() const;

    void onEnable() override;

    // Binds the slider's change; called once the slider is set.
    void bindSlider();

private:
    void onCrafted(const std::string& text);

    int64_t largestMost = 0;                           // the slider's maximum, exact
    engine::Event<float>::Subscription sliderChanged;  // held as long as the page
};
