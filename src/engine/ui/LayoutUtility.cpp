/*
 * Answers what size an object asks of its layout group, and feeds the values behind that answer
 * into a layout signature. One pass over the components finds the sources; the size functions then
 * combine them, with a LayoutElement value of 0 or more taking precedence over the group's or the
 * text's own size. The overloads without sources do the pass on each call. A new value that the
 * size functions read has to be added to the signature too, or a change of it starts no layout.
 */
#include "engine/ui/LayoutUtility.h"

#include <algorithm>
#include <typeinfo>

#include "engine/GameObject.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/HorizontalLayoutGroup.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "engine/ui/VerticalLayoutGroup.h"

namespace engine::LayoutUtility {

Sources sourcesOf(const GameObject& obj) {
    // By exact type (the classes are final): several times cheaper than a dynamic_cast per component.
    Sources out;
    // With several components of one kind, the last enabled one is used; all three group types
    // share one slot.
    for (const auto& c : obj.components()) {
        if (c->isDestroyed() || !c->enabled()) continue;
        const std::type_info& type = typeid(*c);
        if (type == typeid(LayoutElement)) {
            out.element = static_cast<const LayoutElement*>(c.get());
        } else if (type == typeid(RichText)) {
            out.text = static_cast<const RichText*>(c.get());
        } else if (type == typeid(HorizontalLayoutGroup) || type == typeid(VerticalLayoutGroup) ||
                   type == typeid(GridLayoutGroup)) {
            out.group = static_cast<const LayoutGroup*>(c.get());
        }
    }
    return out;
}

float getMinSize(const RectTransform&, int axis, const Sources& s) {
    if (s.element) {
        const float v = axis == 0 ? s.element->minWidth : s.element->minHeight;
        // A negative value means not set, while 0 is a real answer that hides the group's minimum.
        if (v >= 0.f) return v;
    }
    return s.group ? s.group->minSize(axis) : 0.f;
}

float getPreferredSize(const RectTransform& rt, int axis, const Sources& s) {
    float v = -1.f;
    if (s.element) v = axis == 0 ? s.element->preferredWidth : s.element->preferredHeight;
    // Without a preferred size on the element, the larger of group and text counts: a group total
    // of 80 and a text width of 120 give 120.
    if (v < 0.f) {
        v = s.group ? s.group->preferredSize(axis) : 0.f;
        // The text height depends on the rectangle's present width, so the horizontal layout must
        // already be written when axis 1 is asked.
        if (s.text)
            v = std::max(v, axis == 0 ? s.text->preferredWidth() : s.text->preferredHeight(rt.rect().width));
    }
    // The minimum is a floor even for an explicit value: preferred 30 with minimum 50 gives 50.
    return std::max(v, getMinSize(rt, axis, s));
}

float getFlexibleSize(const RectTransform&, int axis, const Sources& s) {
    if (s.element) {
        const float v = axis == 0 ? s.element->flexibleWidth : s.element->flexibleHeight;
        if (v >= 0.f) return v;
    }
    return s.group ? s.group->flexibleSize(axis) : 0.f;
}

float getMinSize(const RectTransform& rt, int axis) {
    return getMinSize(rt, axis, sourcesOf(rt.gameObject()));
}

float getPreferredSize(const RectTransform& rt, int axis) {
    return getPreferredSize(rt, axis, sourcesOf(rt.gameObject()));
}

float getFlexibleSize(const RectTransform& rt, int axis) {
    return getFlexibleSize(rt, axis, sourcesOf(rt.gameObject()));
}

bool takesPart(const GameObject& obj) {
    if (!obj.activeSelf() || obj.isDestroyed() || !obj.getComponent<RectTransform>()) return false;
    // sourcesOf skips disabled components, so ignoreLayout on a disabled LayoutElement has no
    // effect.
    const LayoutElement* e = sourcesOf(obj).element;
    return !(e && e->ignoreLayout);
}

void addInputs(const GameObject& obj, LayoutSignature& sig) {
    sig.add(obj.activeSelf());
    sig.add(obj.isDestroyed());
    // Read every frame for every child of a group: one pass, by exact type.
    const LayoutElement* e = nullptr;
    const RichText* t = nullptr;
    const RectTransform* rt = nullptr;
    for (const auto& c : obj.components()) {
        if (c->isDestroyed() || !c->enabled()) continue;
        const std::type_info& type = typeid(*c);
        if (type == typeid(LayoutElement))
            e = static_cast<const LayoutElement*>(c.get());
        else if (type == typeid(RichText))
            t = static_cast<const RichText*>(c.get());
        else if (type == typeid(RectTransform))
            rt = static_cast<const RectTransform*>(c.get());
    }
    // A missing or disabled component adds nothing, so enabling or removing one changes what goes
    // into the signature.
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
