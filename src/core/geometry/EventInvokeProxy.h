#pragma once

#include "engine/Component.h"
#include "engine/Event.h"

// Forwards an animation or UI event bound by the scene builder to action.
class EventInvokeProxy : public engine::Component {
public:
    void triggerEvent() { action.invoke(); }

    engine::Event<> action;
};
