#pragma once

#include "core/net/ResponsibleBehaviour.h"

class WebanswerSmall;
namespace engine {
class Animator;
class GameObject;
class Image;
}  // namespace engine

// The campaign scene's entry cover: when the scene starts it loads the campaign's rules from the
// campaign server, then fades out over the level menu, or, for a player without a star in level 0,
// hides at once and starts level 0. Leaves the scene for the world selection when the rules do not
// come. One per campaign scene (CS::campaignAufblende), on the cover over everything. Main thread.
class CampaignAufblende final : public ResponsibleBehaviour {
public:
    // Sends "getConfigFile".
    void start() override;
    // Deactivates the cover once its image has faded.
    void update(float dt) override;

    // The answer of "getConfigFile".
    void onConfigAnswer(const WebanswerSmall& answer);

    // ---- set when the scene is built
    engine::Animator* animator = nullptr;  // "Close" fades the cover out
    engine::Image* image = nullptr;

    // The cover (active, full screen, fading on "Close") under parent.
    static CampaignAufblende* build(engine::GameObject& parent);
};
