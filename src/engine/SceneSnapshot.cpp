/*
 * Turns the live scenes into text by appending to a single string. The capture writes a heading
 * for each of the two scenes and hands their roots to the walk, which writes one line per object
 * and then recurses into the children. For each component on the line, a type test picks the
 * wording, and free text goes through the escaping helper so that it can't break the line layout.
 * The scenes are only read.
 */
#include "engine/SceneSnapshot.h"

#include <cstdio>

#include "engine/Engine.h"
#include "engine/MeshFilter.h"
#include "engine/ui/Button.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Toggle.h"

namespace engine {

namespace {

// The backslash is escaped too, so a real line break (written \n) stays distinct from a typed
// backslash followed by n (written \\n).
void quoted(std::string& out, const std::string& text) {
    out += '"';
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += c;
        }
    }
    out += '"';
}

// %g keeps six significant digits and drops trailing zeros: 3.0 gives 3, 0.25 gives 0.25.
std::string number(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
    return buf;
}

// The first matching type decides the wording; a component's own describe() is asked only when
// none of the listed types match. Each part brings its own leading separator, so a component with
// nothing to say leaves no trace on the line.
void describe(std::string& out, const Component& c) {
    if (auto* label = dynamic_cast<const RichText*>(&c)) {
        if (!label->enabled()) return;
        out += " | label ";
        quoted(out, label->text);
    } else if (auto* button = dynamic_cast<const Button*>(&c)) {
        out += button->isInteractable() ? " | button clickable" : " | button not clickable";
    } else if (auto* toggle = dynamic_cast<const Toggle*>(&c)) {
        out += toggle->isOn() ? " | toggle on" : " | toggle off";
        if (!toggle->isInteractable()) out += " not interactable";
    } else if (auto* slider = dynamic_cast<const Slider*>(&c)) {
        out += " | slider " + number(slider->value()) + " of " + number(slider->minValue()) + ".." +
               number(slider->maxValue());
        if (!slider->isInteractable()) out += " not interactable";
    } else if (auto* filter = dynamic_cast<const MeshFilter*>(&c)) {
        if (!filter->mesh) return;
        out += " | mesh " + std::to_string(filter->mesh->vertices.size()) + " vertices " +
               std::to_string(filter->mesh->triangleCount()) + " triangles";
    } else if (auto* input = dynamic_cast<const InputField*>(&c)) {
        out += " | input ";
        quoted(out, input->displayText());
        // Emptiness is judged on the real text rather than the displayed one, and the placeholder
        // is added after the empty quotes.
        if (input->text().empty() && !input->placeholder.empty()) {
            out += " placeholder ";
            quoted(out, input->placeholder);
        }
        if (!input->isInteractable()) out += " not interactable";
    } else if (const std::string text = c.describe(); !text.empty()) {
        out += " | " + text;
    }
}

void walk(std::string& out, const GameObject& obj, int depth) {
    if (!obj.activeInHierarchy()) return;
    out.append(static_cast<size_t>(depth) * 2, ' ');
    out += obj.name();
    for (const auto& c : obj.components())
        if (!c->isDestroyed()) describe(out, *c);
    out += '\n';
    // Children follow their parent's line in child order, one level deeper, so the indentation
    // alone shows the hierarchy.
    for (int i = 0; i < obj.childCount(); ++i) walk(out, *obj.child(i), depth + 1);
}

}  // namespace

std::string SceneSnapshot::captureObject(const GameObject& obj, int depth) {
    std::string out;
    walk(out, obj, depth);
    return out;
}

std::string SceneSnapshot::capture(Engine& eng) {
    std::string out = "scene " + eng.activeSceneName() + "\n";
    // Roots start at depth 1, which sets them two spaces in, under the unindented scene heading.
    for (GameObject* r : eng.scene().rootObjects()) walk(out, *r, 1);
    out += "kept\n";
    for (GameObject* r : eng.persistentScene().rootObjects()) walk(out, *r, 1);
    return out;
}

}  // namespace engine
