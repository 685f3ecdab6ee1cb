#pragma once

#include "engine/Component.h"

// The registry of "CampaignScene": S is the live instance while the campaign scene is loaded, null
// elsewhere.
class CS : public engine::Component {
public:
    static inline CS* S = nullptr;

    void awake() override { S = this; }
    void onDestroy() override {
        if (S == this) S = nullptr;
    }
};
