#include "engine/ui/LayoutUtility.h"

#include <algorithm>
#include <typeinfo>

#include "engine/GameObject.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"

namespace engine::LayoutUtility {

namespace {

const LayoutElement* elementOf(const GameObject& obj) {
    const auto* e = obj.getComponent<LayoutElement>();
    return e && e->enabled() ? e : nullptr;
}

const LayoutGroup* groupOf(const GameObject& obj) {
    const auto* g = obj.getComponent<LayoutGroup>();
    return g && g->enabled() ? g : nullptr;
}

const RichText* textOf(const GameObject& obj) {
    const auto* t = obj.getComponent<RichText>();
    return t && t->enabled() ? t : nullptr;
}

float contentMin(const RectTransform& rt, int axis) {
    if (const LayoutGroup* g = groupOf(rt.gameObject())) return g->minSize(axis);
    return 0.f;
}

float contentPreferred(const RectTransform& rt, int axis) {
    const GameObject& obj = rt.gameObject();
    float v = 0.f;
    if (const LayoutGroup* g = groupOf(obj)) v = std::max(v, g->preferredSize(axis));
    if (const RichText* t = textOf(obj))
        v = std::max(v, axis == 0 ? t->preferredWidth() : t->preferredHeight(rt.rect().width));
    return v;
}

}  // namespace

float getMinSize(const RectTransform& rt, int axis) {
    if (const LayoutElement* e = elementOf(rt.gameObject())) {
        const float v = axis == 0 ? e->minWidth : e->minHeight;
        if (v >= 0.f) return v;
    }
    return contentMin(rt, axis);
}

float getPreferredSize(const RectTransform& rt, int axis) {
    float v = -1.f;
    if (const LayoutElement* e = elementOf(rt.gameObject())) v = axis == 0 ? e->preferredWidth : e->preferredHeight;
    if (v < 0.f) v = contentPreferred(rt, axis);
    return std::max(v, getMinSize(rt, axis));
}

float getFlexibleSize(const RectTransform& rt, int axis) {
    if (const LayoutElement* e = elementOf(rt.gameObject())) {
        const float v = axis == 0 ? e->flexibleWidth : e->flexibleHeight;
        if (v >= 0.f) return v;
    }
    if (const LayoutGroup* g = groupOf(rt.gameObject())) return g->flexibleSize(axis);
    return 0.f;
}

bool takesPart(const GameObject& obj) {
    if (!obj.activeSelf() || obj.isDestroyed() || !obj.getComponent<RectTransform>()) return false;
    const LayoutElement* e = elementOf(obj);
    return !(e && e->ignoreLayout);
}

void addInputs(const GameObject& obj, LayoutSignature& sig) {
    sig.add(obj.activeSelf());
    sig.add(obj.isDestroyed());
    // Read every frame for every child of a group: one pass, by exact type (the classes are final),
    // which is several times cheaper than a dynamic_cast per component.
    const LayoutElement* e = nullptr;
    const RichText* t = nullptr;
    const RectTransform* rt = nullptr;
    for (const auto& c : obj.components()) {
        if (c->isDestroyed() || !c->enabled()) continue;
        const std::type_info& type = typeid(*c);
        if (type == typeid(LayoutElement)) e = static_cast<const LayoutElement*>(c.get());
        else if (type == typeid(RichText)) t = static_cast<const RichText*>(c.get());
        else if (type == typeid(RectTransform)) rt = static_cast<const RectTransform*>(c.get());
    }
    if (e) {
        for (float v : {e->minWidth, e->minHeight, e->preferredWidth, e->preferredHeight, e->flexibleWidth,
                        e->flexibleHeight})
            sig.add(v);
        sig.add(e->ignoreLayout);
    }
    if (t) {
        sig.add(t->text);
        sig.add(t->fontSize);
        sig.add(t->wordWrapping);
    }
    // What a group keeps of a child it does not size: its size and pivot.
    if (rt) {
        sig.add(rt->sizeDelta.x), sig.add(rt->sizeDelta.y);
        sig.add(rt->pivot.x), sig.add(rt->pivot.y);
    }
}

}  // namespace engine::LayoutUtility
