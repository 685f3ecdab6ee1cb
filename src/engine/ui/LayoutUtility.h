#pragma once

namespace engine {

class GameObject;
class RectTransform;
class LayoutSignature;

// The sizes an object asks of the layout group above it, on an axis (0 horizontal, 1 vertical): from
// its LayoutElement where that sets them, else from its content (a layout group's totals, a label's
// text), else 0. Preferred is at least min. Flexible is the share of the surplus it takes.
namespace LayoutUtility {

float getMinSize(const RectTransform& rt, int axis);
float getPreferredSize(const RectTransform& rt, int axis);
float getFlexibleSize(const RectTransform& rt, int axis);
// Whether a layout group places the object: active, and not ignoring layout.
bool takesPart(const GameObject& obj);
// Adds what those sizes read to a layout signature, and the object's size and pivot.
void addInputs(const GameObject& obj, LayoutSignature& sig);

}  // namespace LayoutUtility

}  // namespace engine
