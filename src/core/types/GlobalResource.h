#pragma once

#include <cstdint>

// Resources kept per player; storages and rates are float arrays indexed by this value.
enum class GlobalResource : int32_t { GOLD = 0, IRON = 1, SCIENCE = 2, HORSE = 3, DIAMOND = 4, CROWN = 5 };

inline constexpr int32_t GLOBAL_RESOURCE_COUNT = 6;
