#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ui/OverlayMenuServices.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/math/Color.h"

namespace engine {
class GameObject;
class Light;
}  // namespace engine
class AdminController;
class RealtimeCity;
class StackedActivate;
class ViewManager;

// The director of "InGameScene": which view is shown, the 3D views hidden under full-screen menus,
// and the one way out of the scene: on its own 1,000 ms before the world's next round (to reload the
// world), or when another component asks. The first request to leave wins; one that is not forced
// waits until no open menu holds the scene. Main thread.
class CEO final : public engine::Component, public MenuStackScene {
public:
    enum class ViewType { MAP = 0, CITY = 1 };

    // The ambient and subtractive shadow colour of the night look.
    static constexpr engine::Color NIGHT_COLOUR{117.0f / 255.0f, 49.0f / 255.0f, 70.0f / 255.0f, 1.0f};

    // What the scene start asks of the layers above (tutorials, the map canvas, the menus);
    // installLayerHooks() fills them; an empty hook does nothing (or answers false).
    struct Hooks {
        std::function<bool(int32_t tutorialId)> tutorialFinished;
        // Whether the tutorials let the player switch to that view; empty: they do.
        std::function<bool(ViewType)> isSwitchToViewAllowed;
        // The civilisation picked for this world (-1 none) and its menu.
        std::function<int32_t()> selectedCiv;
        std::function<void()> openCivSelectMenu;
        std::function<void()> showSpawnChoicePanel;
        // Season pass, research tree, premium overview, chat, in this order.
        std::function<void()> setUpMenusOnce;
        std::function<void()> initMinimap;
        // The map input's ruins pop-up.
        std::function<void()> closeRuineIfOpen;
    };
    static inline Hooks hooks;

    // A world is loaded and its next round is more than 2 hours away.
    static bool isNighttime();

    // Asks to leave for sceneName; ignored while a leave is pending. Drops the queued chunk jobs
    // and tick changes and stops the map camera at once; the scene loads in a later frame.
    void slowSceneLeave(const std::string& sceneName, bool force);
    // Forced, or no open menu prevents a scene leave.
    bool isReadyForSceneLeave() const;

    // Leaves the active view and shows my city, unless the tutorials refuse (they then say why).
    void switchToCityView(const RealtimeCity& city);
    // Leaves the active view and enters the map view (again, when it is active); the same gate.
    void switchToMapView();
    ViewType getActiveViewType() const;
    ViewManager* getActiveView() const { return activeView; }

    // The menu stack's notice: the backdrop shows, and the lights, the map canvas and the active
    // view's camera hide, while a full-screen menu is open.
    void onFullscreenMenu(bool open) override;
    void closeRuineIfOpen() override;

    CEO();
    ~CEO() override;

    void awake() override;
    // The scene start: my record refetched after every purchase, the map view shown, the cover up,
    // the map music, the HUD of a defeated player or one choosing a spawn point, the night look and
    // the one-time menu set-up.
    void start() override;
    // The round timer while no leave is pending; then the leave once nothing holds it.
    void update(float dt) override;

    ViewManager* activeView = nullptr;
    // ---- set when the scene is built
    engine::GameObject* menuView = nullptr;
    std::vector<StackedActivate*> deactivateOnDeath;
    std::vector<StackedActivate*> deactivateOnSpawnSelect;
    std::vector<engine::Light*> directionalLights;
    engine::GameObject* mapViewCanvas = nullptr;

    std::optional<std::string> newSceneName;  // none while no leave is pending
    bool forceSceneLeave = false;
    std::unique_ptr<AdminController> adminController;  // made at scene start

private:
    void showNightLook();

    engine::Event<>::Subscription purchaseComplete;  // released with the director
};
