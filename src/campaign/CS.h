#pragma once

#include "engine/Component.h"

class AssetPool;
class ButtonNavigator;
class CampaignAufblende;
class CampaignMenu;
class CampaignTutorialManager;
class CampaignView;
class FlagPackCampaignOpeningWindow;

namespace engine {
class GameObject;
}

// The registry of "CampaignScene": S is the live instance while the campaign scene is loaded, null
// elsewhere. Its fields are set when the scene is built.
class CS : public engine::Component {
public:
    static inline CS* S = nullptr;

    void awake() override { S = this; }
    void onDestroy() override {
        if (S == this) S = nullptr;
    }

    CampaignAufblende* campaignAufblende = nullptr;
    CampaignMenu* campaignMenu = nullptr;
    CampaignView* campaignView = nullptr;
    CampaignTutorialManager* tutorialManager = nullptr;
    ButtonNavigator* buttonNavigator = nullptr;
    AssetPool* assetPool = nullptr;
    FlagPackCampaignOpeningWindow* flagPackOpeningWindow = nullptr;
    engine::GameObject* fullScreenMenuParent = nullptr;
};
