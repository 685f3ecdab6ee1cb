#pragma once

#include <cstdint>

#include "world/model/MapEntity.h"

// A ruin that explorers can be sent to.
class Ruine : public MapEntity {
public:
    Ruine() = default;

    void writeFields(nlohmann::json& j) const override;
    void readFields(const nlohmann::json& obj, const jsonread::Path& p, int32_t nesting) override;

    int32_t pS = 0;  // index of the ruin's preset in the configuration
};
