/*
 * Leads a pointer image along a list of buttons, one click per step. startNavigation stores the
 * list and opens step 0; a click on the current button opens the next step or ends the run, while
 * lateUpdate checks visibility and places the pointer. startCurrentStep lights a button and
 * listens to it, and finishCurrentStep undoes both before the index changes, so the highlight
 * moves along with the step. justEnteredNextStep connects the two paths: until the next lateUpdate
 * it holds off both the visibility check and the cancelling of optional runs.
 */
#include "guidance/ButtonNavigator.h"

#include <stdexcept>

#include "core/ui/SmartButton.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "guidance/IG.h"
#include "map/views/MapView.h"

SmartButton* ButtonNavigator::currentTarget() const {
    if (!navigating || current < 0 || current >= static_cast<int32_t>(navigationSteps.size())) return nullptr;
    return navigationSteps[static_cast<size_t>(current)].get();
}

bool ButtonNavigator::stepActive(int32_t index) const {
    const SmartButton* b = navigationSteps.at(static_cast<size_t>(index)).get();
    return b && b->gameObject().activeInHierarchy();
}

// A rejected list leaves no half-started run: the old run is stopped first, and the handles are
// gathered in a local vector that replaces the member only after each button has passed the check.
void ButtonNavigator::startNavigation(std::vector<SmartButton*> steps, bool optional, int32_t lastOptional) {
    stopNavigation();
    if (steps.empty()) throw std::invalid_argument("button navigation without steps");
    std::vector<engine::Handle<SmartButton>> handles;
    for (SmartButton* b : steps) {
        if (!b || b->isDestroyed()) throw std::invalid_argument("button navigation to a missing button");
        handles.emplace_back(b);
    }
    navigationSteps = std::move(handles);
    navigating = true;
    current = 0;
    currentNavigationOptional = optional;
    lastStepsOptional = lastOptional;
    startCurrentStep();
    gameObject().setActive(true);
}

void ButtonNavigator::stopNavigation() {
    // Must come before the resets below, because currentTarget needs the flag, the index and the
    // list to find the button whose highlight goes off.
    if (navigating) finishCurrentStep();
    current = 0;
    navigating = false;
    navigationSteps.clear();
    gameObject().setActive(false);
}

void ButtonNavigator::startCurrentStep() {
    SmartButton* b = currentTarget();
    if (!b) throw std::logic_error("button navigation step without a button");
    b->setHighlighted(true);
    if (engine::Button* button = b->button())
        stepListener = button->onClick.subscribe([this] { onStepComplete(); });
    // Gives the new button a frame of grace, since the menu it sits in may still be opening.
    justEnteredNextStep = true;
}

void ButtonNavigator::finishCurrentStep() {
    stepListener.reset();
    if (SmartButton* b = currentTarget()) b->setHighlighted(false);
}

void ButtonNavigator::onStepComplete() {
    if (current >= static_cast<int32_t>(navigationSteps.size()) - 1) {
        stopNavigation();
        return;
    }
    finishCurrentStep();
    ++current;
    startCurrentStep();
}

void ButtonNavigator::lateUpdate(float) {
    if (!navigating) return;
    try {
        if (justEnteredNextStep) {
            justEnteredNextStep = false;
            reposition();
            return;
        }
        const int32_t count = static_cast<int32_t>(navigationSteps.size());
        // With four steps and lastStepsOptional 1 the bound is 3, so only the step at index 3 ends
        // the run when hidden. With 0 the bound equals the count and no step qualifies.
        if (current >= count - lastStepsOptional && !stepActive(current)) {
            stopNavigation();
            return;
        }
        if (!stepActive(current)) {
            // Turns off the highlight while current still names the hidden button, then walks back
            // to the nearest visible step: 2 and 1 hidden, 0 visible gives 0. If step 0 is hidden
            // too, the run ends.
            finishCurrentStep();
            while (current > 0 && !stepActive(current)) --current;
            if (!stepActive(current)) {
                stopNavigation();
                return;
            }
            startCurrentStep();
        }
        reposition();
    } catch (const std::exception&) {
        // A destroyed button ends the navigation rather than the frame.
        stopNavigation();
    }
}

void ButtonNavigator::reposition() {
    SmartButton* b = currentTarget();
    auto* rect = b ? b->gameObject().getComponent<engine::RectTransform>() : nullptr;
    if (!rect) throw std::logic_error("button navigation target without a rectangle");
    const auto corners = rect->getWorldCorners();
    const engine::Vector3 centre{(corners[0].x + corners[2].x) / 2.f, (corners[0].y + corners[2].y) / 2.f,
                                 (corners[0].z + corners[2].z) / 2.f};
    engine::Vector2 screen{centre.x, centre.y};
    if (engine::Canvas* canvas = rect->canvas()) {
        engine::Camera* camera = nullptr;
        if (canvas->renderMode == engine::Canvas::RenderMode::SCREEN_SPACE_CAMERA)
            camera = canvas->worldCamera.get();
        else if (canvas->renderMode == engine::Canvas::RenderMode::WORLD_SPACE)
            camera = engine::Camera::main();
        if (camera) {
            const engine::Vector3 p = camera->worldToScreenPoint(centre);
            screen = {p.x, p.y};
        }
    }
    // The pointer lies directly in the canvas rectangle, anchored at its bottom left corner.
    if (auto* own = gameObject().getComponent<engine::RectTransform>(); own && myCanvasRectTransform) {
        const auto area = myCanvasRectTransform->getWorldCorners();
        const float width = myCanvasRectTransform->rect().width;
        // World units per canvas unit: an area 1920 wide over a rectangle 960 wide gives 2, so a
        // target 500 from the left edge is anchored at 250. A zero width or scale falls back to 1,
        // which avoids a division by zero.
        const float scale = width > 0.f ? (area[2].x - area[0].x) / width : 1.f;
        own->anchorMin = own->anchorMax = {0.f, 0.f};
        own->anchoredPosition = {(screen.x - area[0].x) / (scale != 0.f ? scale : 1.f),
                                 (screen.y - area[0].y) / (scale != 0.f ? scale : 1.f)};
    }
    const float half = static_cast<float>(engine().app().screenHeight) / 2.f;
    transform().setLocalEulerAngles({0.f, 0.f, screen.y > half ? 180.f : 0.f});
}

void ButtonNavigator::cancelOptional() {
    // Drops the map's return action as well, so that it does not run after the navigation has been
    // given up.
    if (IG::S && IG::S->mapView) IG::S->mapView->onBackToMapAction = nullptr;
    stopNavigation();
}

void ButtonNavigator::onAnySmartButtonClicked(SmartButton* button) {
    // The same click may already have advanced the step, so its button no longer equals the
    // target. Without this test it would cancel the run it has just moved on.
    if (justEnteredNextStep) return;
    if (navigating && currentNavigationOptional && button != currentTarget()) cancelOptional();
}

void ButtonNavigator::onMapTouched(const TouchReader::MyTouch&) {
    if (!justEnteredNextStep && navigating && currentNavigationOptional) cancelOptional();
}

void ButtonNavigator::awake() {
    anyClick = SmartButton::anySmartButtonClicked.subscribe([this](SmartButton* b) { onAnySmartButtonClicked(b); });
    mapTouch = TouchReader::touchStart.subscribe([this](const TouchReader::MyTouch& t) { onMapTouched(t); });
}

// The handlers capture this, so their subscriptions must end with the component.
void ButtonNavigator::onDestroy() {
    anyClick.reset();
    mapTouch.reset();
    stepListener.reset();
}

ButtonNavigator* ButtonNavigator::build(engine::GameObject& canvas) {
    engine::GameObject* pointer = canvas.engine().createObject("ButtonPointer", &canvas);
    auto* rect = pointer->addComponent<engine::RectTransform>();
    rect->sizeDelta = {64.f, 64.f};
    pointer->addComponent<engine::Image>();
    auto* navigator = pointer->addComponent<ButtonNavigator>();
    // If the canvas has no rectangle, reposition still turns the pointer but does not move it.
    navigator->myCanvasRectTransform = canvas.getComponent<engine::RectTransform>();
    pointer->setActive(false);
    return navigator;
}
