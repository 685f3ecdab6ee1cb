#pragma once

#include <cstdint>
#include <vector>

#include "core/ui/TouchReader.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Handle.h"

namespace engine {
class GameObject;
class RectTransform;
}  // namespace engine
class SmartButton;

// The on-screen pointer that leads the player through a sequence of buttons: it highlights the
// current step's button and sits on it (turned towards it), advances when that button is clicked,
// follows it when it moves, steps back when it vanishes (its menu was closed) and hides itself once
// the sequence is done or cancelled. The component sits on the pointer's object inside an interface
// canvas and shows and hides that object. One per scene: the in-game scene's
// (IG::S->buttonNavigator) and the campaign's own. Only an optional navigation, which belongs to the
// in-game quest help, reaches the in-game registry. Main thread.
class ButtonNavigator final : public engine::Component {
public:
    // ---- set when the scene is built
    engine::RectTransform* myCanvasRectTransform = nullptr;

    // Ends a running navigation and starts one over steps (a button may be listed several times: one
    // click each). Optional: any other button click or a map touch ends it. The last
    // lastStepsOptional steps end the navigation when their button vanishes instead of stepping
    // back. An empty list or a missing button raises std::invalid_argument once the running
    // navigation has been stopped; nothing starts then.
    void startNavigation(std::vector<SmartButton*> steps, bool optional = false, int32_t lastStepsOptional = 0);
    void stopNavigation();
    bool isNavigating() const { return navigating; }
    // The button of the current step, or null.
    SmartButton* currentTarget() const;
    int32_t currentNavigationTarget() const { return current; }

    void awake() override;
    // After every update of the frame: places the pointer, steps back or stops.
    void lateUpdate(float dt) override;
    void onDestroy() override;

    // Puts the pointer on the current button: its centre on the screen, through the camera of the
    // button's canvas, onto the pointer's canvas; turned 180 degrees on the upper half of the screen.
    void reposition();

    // The pointer (hidden) on its own object directly under the canvas.
    static ButtonNavigator* build(engine::GameObject& canvas);

private:
    void startCurrentStep();
    void finishCurrentStep();
    void onStepComplete();
    void onAnySmartButtonClicked(SmartButton* button);
    void onMapTouched(const TouchReader::MyTouch& touch);
    void cancelOptional();
    bool stepActive(int32_t index) const;

    std::vector<engine::Handle<SmartButton>> navigationSteps;
    bool navigating = false;
    int32_t current = 0;
    int32_t lastStepsOptional = 0;
    bool justEnteredNextStep = false;
    bool currentNavigationOptional = false;
    engine::Event<>::Subscription stepListener;  // the current button's click
    engine::Event<SmartButton*>::Subscription anyClick;
    engine::Event<const TouchReader::MyTouch&>::Subscription mapTouch;
};
