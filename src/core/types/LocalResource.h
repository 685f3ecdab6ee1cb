#pragma once

#include <cstdint>

// Resources kept per city; storages and rates are float arrays indexed by this value.
enum class LocalResource : int32_t { WOOD = 0, STONE = 1, FOOD = 2 };

inline constexpr int32_t LOCAL_RESOURCE_COUNT = 3;
