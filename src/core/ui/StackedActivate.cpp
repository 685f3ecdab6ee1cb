/*
 * Ties the object's active flag to a count of hide requests, so one hider letting go cannot undo
 * another's request.
 */
#include "core/ui/StackedActivate.h"

#include "engine/GameObject.h"

void StackedActivate::deactivate() {
    ++deactivateCount;
    gameObject().setActive(false);
}

void StackedActivate::activate() {
    const int before = deactivateCount;
    if (deactivateCount > 0) --deactivateCount;
    if (before <= 1) gameObject().setActive(true);
}

StackedActivate* StackedActivate::build(engine::GameObject& element) {
    return element.addComponent<StackedActivate>();
}
