#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/ui/OverlayMenuServices.h"
#include "engine/Component.h"

namespace engine {
class GameObject;
}
class ViewManager;

// The director of "InGameScene": which view is shown, the 3D views hidden under full-screen menus,
// and the one way out of the scene: on its own 1,000 ms before the world's next round (to reload the
// world), or when another component asks. The first request to leave wins; one that is not forced
// waits until no open menu holds the scene. Main thread.
class CEO final : public engine::Component, public MenuStackScene {
public:
    enum class ViewType { MAP = 0, CITY = 1 };

    // A world is loaded and its next round is more than 2 hours away.
    static bool isNighttime();

    // Asks to leave for sceneName; ignored while a leave is pending. Drops the queued chunk jobs
    // and tick changes and stops the map camera at once; the scene loads in a later frame.
    void slowSceneLeave(const std::string& sceneName, bool force);
    // Forced, or no open menu prevents a scene leave.
    bool isReadyForSceneLeave() const;

    // Leaves the active view and enters the map view (again, when it is active).
    void switchToMapView();
    ViewType getActiveViewType() const;
    ViewManager* getActiveView() const { return activeView; }

    // The menu stack's notice: the backdrop shows, and the lights, the map canvas and the active
    // view's camera hide, while a full-screen menu is open.
    void onFullscreenMenu(bool open) override;
    void closeRuineIfOpen() override;

    void awake() override;
    void start() override;
    // The round timer while no leave is pending; then the leave once nothing holds it.
    void update(float dt) override;

    ViewManager* activeView = nullptr;
    engine::GameObject* menuView = nullptr;              // set when the scene is built
    std::vector<engine::GameObject*> directionalLights;  // set when the scene is built
    engine::GameObject* mapViewCanvas = nullptr;         // set when the scene is built
    std::optional<std::string> newSceneName;             // none while no leave is pending
    bool forceSceneLeave = false;
};
