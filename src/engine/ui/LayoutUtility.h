#pragma once

namespace engine {

class GameObject;
class LayoutElement;
class LayoutGroup;
class LayoutSignature;
class RectTransform;
class RichText;

// The sizes an object asks of the layout group above it, on an axis (0 horizontal, 1 vertical): from
// its LayoutElement where that sets them, else from its content (a layout group's totals, a label's
// text), else 0. Preferred is at least min. Flexible is the share of the surplus it takes.
namespace LayoutUtility {

// What on an object gives its sizes (enabled components only), found in one pass.
struct Sources {
    const LayoutElement* element = nullptr;
    const LayoutGroup* group = nullptr;
    const RichText* text = nullptr;
};
Sources sourcesOf(const GameObject& obj);

float getMinSize(const RectTransform& rt, int axis);
float getPreferredSize(const RectTransform& rt, int axis);
float getFlexibleSize(const RectTransform& rt, int axis);
// The same, with the sources already found (a layout asks each child many times).
float getMinSize(const RectTransform& rt, int axis, const Sources& s);
float getPreferredSize(const RectTransform& rt, int axis, const Sources& s);
float getFlexibleSize(const RectTransform& rt, int axis, const Sources& s);
// Whether a layout group places the object: active, and not ignoring layout.
bool takesPart(const GameObject& obj);
// Adds what those sizes read to a layout signature, and the object's size and pivot.
void addInputs(const GameObject& obj, LayoutSignature& sig);

}  // namespace LayoutUtility

}  // namespace engine
