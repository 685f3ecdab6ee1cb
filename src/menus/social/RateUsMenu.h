#pragma once

#include "core/ui/OverlayMenu.h"

namespace engine {
class GameObject;
}

// The request to rate the app in the store. The player goes to the store from here; when the app
// comes back to the foreground with the prompt still open, the rating counts as done: the prompt
// closes and the main server is told once ("ratingDone"). Opened by the event bar and the home menu.
// One per in-game scene (IG::rateUsMenu). Main thread.
class RateUsMenu final : public OverlayMenu {
public:
    // Opens the app's page in the store.
    void onRateClicked();

    // The return from the store.
    void onApplicationPause(bool paused) override;

    // The menu (closed) under parent.
    static RateUsMenu* build(engine::GameObject& parent);

private:
    void onRatingDone();
};
