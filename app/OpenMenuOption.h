#pragma once

#include <string>
#include <vector>

// The default run's "--open-menu NAME": once the in-game scene is ready, the named menu opens (a city
// menu in the capital's city view). Each menu that can be opened this way has one line in the table
// of OpenMenuOption.cpp.
namespace OpenMenuOption {

// The names the option accepts, in table order.
std::vector<std::string> names();
// Called once per frame until it answers true: opens the menu as soon as the in-game scene is ready.
bool tryOpen(const std::string& name);

}  // namespace OpenMenuOption
