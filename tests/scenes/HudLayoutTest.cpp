#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "InGameFixture.h"
#include "engine/GameObject.h"
#include "engine/Rect.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "interaction/MapViewCanvasController.h"

namespace {

struct Control {
    std::string path;
    const engine::GameObject* object;
    engine::Rect rect;
};

std::string pathOf(const engine::GameObject& o) {
    return o.parent() ? pathOf(*o.parent()) + "/" + o.name() : o.name();
}

bool holds(const engine::GameObject& outer, const engine::GameObject& inner) {
    for (const engine::GameObject* p = inner.parent(); p; p = p->parent())
        if (p == &outer) return true;
    return false;
}

// The interactive controls shown on the screen canvases under root.
void collect(const engine::GameObject& o, std::vector<Control>& out) {
    if (!o.activeSelf()) return;
    if (const auto* s = o.getComponent<engine::Selectable>(); s && s->interactable)
        if (const auto* r = o.getComponent<engine::RectTransform>())
            out.push_back({pathOf(o), &o, r->screenRect()});
    for (const engine::GameObject* child : o.children()) collect(*child, out);
}

// The HUD and the map's canvas at a desktop's, a laptop's and a phone's landscape size, with the
// selected-unit panel open: every control on the screen, at least a finger wide, and none on
// another unless one holds the other.
TEST(HudLayout, ControlsAreOnScreenBigEnoughAndApart) {
    InGame g(RemotePlayerState::SPAWNEDANDALIVE, 3'600'000);
    IG::S->mapViewCanvasController->selectedUnitUI->setActive(true);
    for (const auto& [w, h] : {std::pair{1280, 720}, std::pair{1600, 900}, std::pair{2400, 1080}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        g.eng.app().screenWidth = w;
        g.eng.app().screenHeight = h;
        std::vector<Control> controls;
        for (const char* canvas : {"HUDCanvas", "MapCanvas"})
            for (const auto& root : g.eng.scene().roots)
                if (root->name() == canvas) collect(*root, controls);
        ASSERT_GT(controls.size(), 20u);
        for (const Control& c : controls) {
            EXPECT_GE(c.rect.width, 44.f) << c.path;
            EXPECT_GE(c.rect.height, 44.f) << c.path;
            EXPECT_TRUE(c.rect.xMin() >= 0.f && c.rect.yMin() >= 0.f &&
                        c.rect.xMax() <= static_cast<float>(w) && c.rect.yMax() <= static_cast<float>(h))
                << c.path << " leaves the screen";
        }
        for (size_t i = 0; i < controls.size(); ++i)
            for (size_t j = i + 1; j < controls.size(); ++j) {
                const Control &a = controls[i], &b = controls[j];
                if (holds(*a.object, *b.object) || holds(*b.object, *a.object)) continue;
                const bool apart = a.rect.xMax() <= b.rect.xMin() || b.rect.xMax() <= a.rect.xMin() ||
                                   a.rect.yMax() <= b.rect.yMin() || b.rect.yMax() <= a.rect.yMin();
                EXPECT_TRUE(apart) << a.path << " covers " << b.path;
            }
    }
}

}  // namespace
