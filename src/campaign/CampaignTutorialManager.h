#pragma once

#include "engine/Component.h"

struct UnitCommand;

// The campaign scene's tutorial, in its least form: no stage runs, every gate is open. The stages of
// level 0 come with the campaign tutorial; until then `running` stands in for a running tutorial.
class CampaignTutorialManager final : public engine::Component {
public:
    bool inAnyTutorial() const { return running; }
    // The warning toast "finish_tutorial_first".
    void showTutorialBlockedFeatureWarning() const;
    bool isCampaignCommandAllowed(const UnitCommand& /*command*/) const { return true; }
    void ensureCampaignCommandCorrect() {}

    bool running = false;  // a test switch until the tutorial's stages exist
};
