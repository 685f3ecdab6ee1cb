/*
 * Builds the small object trees that UI tests start from. The canvas and image helpers both go
 * through the one that creates an object, gives it a rect transform and copies the layout into it,
 * then add their own component on top. Each returns the component, from which a test reaches the
 * object to add more or to use it as a parent.
 */
#pragma once

#include <string>

#include "engine/Engine.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

namespace enginetest {

// Layout of one UI object: anchors, pivot, size and position, as a builder sets them.
struct Layout {
    // Tests fill this struct by position, so the field order matters; a list of four values leaves
    // pos at zero.
    engine::Vector2 anchorMin{0.5f, 0.5f};
    engine::Vector2 anchorMax{0.5f, 0.5f};
    engine::Vector2 pivot{0.5f, 0.5f};
    engine::Vector2 size{100.f, 100.f};
    engine::Vector2 pos{0.f, 0.f};
};

inline engine::RectTransform* uiObject(engine::Engine& eng, const std::string& name,
                                       engine::GameObject* parent, const Layout& l) {
    auto* obj = eng.createObject(name, parent);
    auto* rt = obj->addComponent<engine::RectTransform>();
    rt->anchorMin = l.anchorMin;
    rt->anchorMax = l.anchorMax;
    rt->pivot = l.pivot;
    rt->sizeDelta = l.size;
    rt->anchoredPosition = l.pos;
    return rt;
}

inline engine::Canvas* canvasObject(
    engine::Engine& eng, const std::string& name,
    engine::Canvas::RenderMode mode = engine::Canvas::RenderMode::SCREEN_SPACE_OVERLAY,
    int sortingOrder = 0) {
    // A null parent makes the canvas a root object.
    auto* rt = uiObject(eng, name, nullptr, {});
    auto* c = rt->gameObject().addComponent<engine::Canvas>();
    c->renderMode = mode;
    c->sortingOrder = sortingOrder;
    return c;
}

// An image that takes pointer events, filling the given layout.
inline engine::Image* imageObject(engine::Engine& eng, const std::string& name, engine::GameObject* parent,
                                  const Layout& l) {
    return uiObject(eng, name, parent, l)->gameObject().addComponent<engine::Image>();
}

}  // namespace enginetest
