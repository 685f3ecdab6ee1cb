#include "core/ui/UiBuild.h"

#include <stdexcept>

#include "core/net/MyTaskManager.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "core/ui/WorldBanner.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"

namespace UiBuild {

bool hasTemplate(engine::Engine& e, const std::string& name, const std::string& user) {
    if (e.templates().has(name)) return true;
    MyTaskManager::reportException(std::runtime_error(user + ": no template named " + name));
    return false;
}

engine::GameObject* object(engine::GameObject& parent, const std::string& name, bool active) {
    engine::GameObject* o = parent.engine().createObject(name, &parent);
    o->addComponent<engine::RectTransform>();
    o->setActive(active);
    return o;
}

engine::Image* image(engine::GameObject& parent, const std::string& name) {
    return object(parent, name)->addComponent<engine::Image>();
}

void place(engine::GameObject& o, engine::Vector2 at, engine::Vector2 offset, engine::Vector2 size) {
    auto* r = o.getComponent<engine::RectTransform>();
    if (!r) return;
    r->anchorMin = r->anchorMax = r->pivot = at;
    r->anchoredPosition = offset;
    r->sizeDelta = size;
}

void fill(engine::GameObject& o, float left, float bottom, float right, float top) {
    auto* r = o.getComponent<engine::RectTransform>();
    if (!r) return;
    r->anchorMin = {0.f, 0.f};
    r->anchorMax = {1.f, 1.f};
    r->pivot = {0.5f, 0.5f};
    r->sizeDelta = {-(left + right), -(bottom + top)};
    r->anchoredPosition = {(left - right) * 0.5f, (bottom - top) * 0.5f};
}

void styleText(SmartText* label, float fontSize, engine::RichText::Alignment alignment, engine::Color color) {
    engine::RichText* l = label ? label->label() : nullptr;
    if (!l) return;
    l->fontSize = fontSize;
    l->alignment = alignment;
    l->color = color;
    l->raycastTarget = false;
}

void styleButton(SmartButton* button, const std::string& sprite) {
    if (engine::Image* i = button ? button->image() : nullptr) i->spriteName = sprite;
}

void backing(engine::GameObject& o, engine::Color color) {
    auto* i = o.getComponent<engine::Image>();
    if (!i) i = o.addComponent<engine::Image>();
    i->color = color;
}

void placeAll(engine::GameObject& root, std::initializer_list<Placement> table) {
    for (const Placement& p : table) {
        engine::GameObject* o = root.find(p.path);
        if (!o) {
            MyTaskManager::reportException(
                std::runtime_error("layout of " + root.name() + ": no object at " + p.path));
            continue;
        }
        if (p.at.x == FILL.x && p.at.y == FILL.y) {
            fill(*o, p.offset.x, p.offset.y, p.offset.x, p.offset.y);
        } else {
            place(*o, p.at, p.offset, p.size);
        }
    }
}

void finishLook(engine::GameObject& root) {
    constexpr float ENGINE_DEFAULT_FONT_SIZE = 36.f;  // what a label has that no screen sized
    if (auto* t = root.getComponent<engine::RichText>(); t && t->fontSize == ENGINE_DEFAULT_FONT_SIZE) {
        t->fontSize = look::FONT;
        t->color = look::TEXT;
        t->raycastTarget = false;
    }
    if (auto* b = root.getComponent<SmartButton>(); b && b->image() && b->image()->spriteName.empty())
        b->image()->spriteName = "ui/button_" + root.name();
    for (engine::GameObject* child : root.children()) finishLook(*child);
}

void worldCanvas(engine::GameObject& root, engine::Vector2 size, float unitsPerWorldUnit) {
    auto* r = root.getComponent<engine::RectTransform>();
    if (!r) r = root.addComponent<engine::RectTransform>();
    r->sizeDelta = size;
    auto* c = root.getComponent<engine::Canvas>();
    if (!c) c = root.addComponent<engine::Canvas>();
    c->renderMode = engine::Canvas::RenderMode::WORLD_SPACE;
    const float s = unitsPerWorldUnit > 0.f ? 1.f / unitsPerWorldUnit : 1.f;
    root.transform().localScale = {s, s, s};
    auto* banner = root.getComponent<WorldBanner>();
    if (!banner) banner = root.addComponent<WorldBanner>();
    banner->worldScale = s;
}

void setPlainText(SmartText* label, const std::string& text) {
    if (!label) return;
    label->taggedText.reset();
    if (engine::RichText* l = label->label()) l->text = text;
}

void writeText(SmartText* label, const std::string& text) {
    if (label && label->label()) label->label()->text = text;
}

}  // namespace UiBuild
