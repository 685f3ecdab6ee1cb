/*
 * After the shared production screen has refreshed, writes two population figures, skipped when no
 * city is selected.
 */
#include "menus/city/BlacksmithMenu.h"

#include <string>

void BlacksmithMenu::redisplay() {
    ProductionScreen::redisplay();
    const RealtimeCity* city = selectedCity();
    if (!city) return;
    setText(populationFactor, percentOf(city->getPopulationMultiplier()));
    setText(population, std::to_string(city->pp));
}
