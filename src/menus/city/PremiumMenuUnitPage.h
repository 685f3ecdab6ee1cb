#pragma once

#include "engine/Event.h"
#include "menus/city/PremiumMenuCityRowPage.h"

class SmartText;

// The unit tab of the premium overview: one CityUnitManagementRow per city and my army size against
// its limit, kept current while the tab is shown.
class PremiumMenuUnitPage final : public PremiumMenuCityRowPage {
public:
    SmartText* armySizeText = nullptr;  // set when the scene is built

    void redisplay();

    void onEnable() override;
    void onDisable() override;

private:
    engine::Event<>::Subscription unitTrainUpdate;  // held while enabled
};
