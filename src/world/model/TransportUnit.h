#pragma once

#include <memory>
#include <vector>

#include "world/model/MilitaryUnit.h"

// A ship that carries units. The carried units travel in its record under "a", each with its type tag.
class TransportUnit : public MilitaryUnit {
public:
    TransportUnit() = default;

    void writeFields(nlohmann::json& j) const override;
    // A ship loaded on a ship may be read, but not one that itself carries units: the data has no
    // deeper nesting, and a hostile record must not nest without bound.
    void readFields(const nlohmann::json& obj, const jsonread::Path& p, int32_t nesting) override;

    std::vector<std::shared_ptr<IUnit>> a;  // the units loaded on the ship
};
