/*
 * Checks what a popup shows for each kind of action and how it lives: it rises, scales along its
 * curve and is destroyed when its time is up. Stage sets up the registry with its UI storage and
 * registers the popup template, from which spawn() makes a new popup each time.
 */
#include "map/objects/PopupText.h"

#include <gtest/gtest.h>

#include <string>

#include "account/G.h"
#include "core/app/UiStorage.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Handle.h"
#include "engine/SpriteRenderer.h"
#include "engine/ui/RichText.h"

using ActionType = EntityAction::ActionType;
using engine::GameObject;

namespace {

struct Stage {
    engine::Engine eng;
    G* g = nullptr;
    Stage() {
        GameObject* keep = eng.createObject("KeepAlive_G");
        // Kept inactive until uiStorage is set, so that G does not wake half wired.
        keep->setActive(false);
        g = keep->addComponent<G>();
        g->uiStorage = UiStorage::build(*keep);
        keep->setActive(true);
        // Registered under the same key that spawn() instantiates, so this has to come before the
        // first spawn().
        PopupText::registerTemplate(eng, g->uiStorage->popupText);
    }
    PopupText* spawn() { return eng.instantiate(g->uiStorage->popupText)->getComponent<PopupText>(); }
};

}  // namespace

TEST(PopupText, TakesColourAndIconByActionType) {
    Stage s;
    struct Case {
        const char* name;
        ActionType type;
        std::optional<GlobalResource> global;
        std::optional<LocalResource> local;
        engine::Color PopupText::*color;  // null: the template's colour stays
        std::string icon;                 // empty: the template's icon stays
    };
    // The two loot cases set one resource each, which picks the icon folder: global for iron,
    // local for stone. The move fits no colour or icon and proves that the template's look is left
    // alone.
    const Case cases[] = {
        {"ranged", ActionType::RANGEATTACK, {}, {}, &PopupText::dmgColor, "ui/stat_ranged"},
        {"melee", ActionType::MELEEATTACK, {}, {}, &PopupText::dmgColor, "ui/stat_melee"},
        {"loot of iron",
         ActionType::COLLECT,
         GlobalResource::IRON,
         {},
         &PopupText::collectColor,
         "resources/global/1"},
        {"loot of stone",
         ActionType::COLLECT,
         {},
         LocalResource::STONE,
         &PopupText::collectColor,
         "resources/local/1"},
        {"healing", ActionType::HEALING, {}, {}, &PopupText::healthColor, "ui/stat_healing"},
        {"a move", ActionType::MOVE, {}, {}, nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PopupText* p = s.spawn();
        // Taken before show(), as the move case expects this colour afterwards. Each case spawns
        // its own popup, so no colour is left over from the one before.
        const engine::Color before = p->text->color;
        p->show(c.type, 345.f, c.global, c.local);
        EXPECT_EQ(p->text->text, "345");
        EXPECT_EQ(p->text->color, c.color ? p->*c.color : before);
        EXPECT_EQ(p->iconSprite->sprite, c.icon);
    }
}

TEST(PopupText, RisesAndIsGoneAfterItsLifeTime) {
    Stage s;
    PopupText* p = s.spawn();
    engine::Handle<GameObject> object(&p->gameObject());
    p->show(ActionType::RANGEATTACK, 3.f, std::nullopt, std::nullopt);
    const float startY = p->transform().position().y;
    EXPECT_FLOAT_EQ(p->transform().localScale.x, p->scaleCurve.evaluate(0.f));
    for (int i = 0; i < 14; ++i) s.eng.step(0.1f);  // 1.4 s of its 1.5 s
    ASSERT_TRUE(object);
    EXPECT_GT(p->transform().position().y, startY);
    // The curve is read at the fraction of life spent, here about 1.4 / 1.5 = 0.93.
    EXPECT_FLOAT_EQ(p->transform().localScale.y, p->scaleCurve.evaluate(p->timeLived / p->lifeTime));
    // Brings the age to about 1.6 s, past the 1.5 s, and the handle turns empty.
    s.eng.step(0.2f);
    EXPECT_FALSE(object);
}
