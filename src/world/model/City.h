#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "world/model/MilitaryPlayerEntity.h"

// A city on the map, as every player sees it (the own cities' economy is RealtimeCity).
class City : public MilitaryPlayerEntity {
public:
    City() = default;

    // The level's damage plus the dmg of the WALL building's level wL boni.
    int32_t getMeleeDamage() const override;
    // The level's hp plus the hp of the WALL building's level wL boni.
    int32_t getMaxHp() const override;
    EntitySceneObject* getCityContainer() const { return container; }

    void writeFields(nlohmann::json& j) const override;
    void readFields(const nlohmann::json& obj, const jsonread::Path& p, int32_t nesting) override;

    std::string name;
    int32_t pp = 0;         // population
    bool iC = false;        // coastal city
    bool iCa = false;       // capital
    std::vector<Int2D> cF;  // claimed hexes
    int32_t wL = 0;         // wall level
    int32_t pt = 0;         // points
};
