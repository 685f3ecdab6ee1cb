/*
 * Drives a short-lived number with an icon: show fills in its look and value, then each update
 * ages it, moves it up and rescales it until its time is over. Both curves are read at timeLived /
 * lifeTime, so another lifeTime stretches or squeezes the same curves. The template supplies the
 * curves, the colours and the child objects that show writes to.
 */
#include "map/objects/PopupText.h"

#include "account/G.h"
#include "core/app/UiStorage.h"
#include "core/geometry/Utils.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/SpriteRenderer.h"
#include "engine/Transform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"

using ActionType = EntityAction::ActionType;

void PopupText::show(ActionType type, float amount, std::optional<GlobalResource> globalResource,
                     std::optional<LocalResource> localResource) {
    const UiStorage* ui = G::S ? G::S->uiStorage : nullptr;
    // Colour and icon stay unset for types without a style, which leaves the template's look in
    // place.
    std::optional<engine::Color> color;
    const std::string* icon = nullptr;
    switch (type) {
        case ActionType::RANGEATTACK:
            color = dmgColor;
            if (ui) icon = &ui->rangedDmgIcon;
            break;
        case ActionType::MELEEATTACK:
            color = dmgColor;
            if (ui) icon = &ui->meleeDmgIcon;
            break;
        case ActionType::COLLECT:
            color = collectColor;
            // A global resource wins if both are given; with neither, the icon stays null and the
            // sprite is left alone.
            if (ui)
                icon = globalResource
                           ? ui->getGlobalResourceSprite(*globalResource)
                           : (localResource ? ui->getLocalResourceSprite(*localResource) : nullptr);
            break;
        case ActionType::HEALING:
            color = healthColor;
            if (ui) icon = &ui->healingIcon;
            break;
        default:
            break;
    }
    if (text) {
        if (color) text->color = *color;
        text->text = Utils::roundValue(amount, false);
    }
    if (iconSprite && icon) iconSprite->sprite = *icon;
    // Sets the starting scale at once, so the number is not seen at the template's own scale
    // before its first update: with the template's curve it begins at 0.4.
    updateTransform();
}

void PopupText::updateTransform() {
    // A lifeTime of 0 counts as the end of life, which avoids dividing by zero.
    const float s = scaleCurve.evaluate(lifeTime > 0.f ? timeLived / lifeTime : 1.f);
    transform().localScale = {s, s, s};
}

void PopupText::update(float dt) {
    timeLived += dt;
    const float fraction = lifeTime > 0.f ? timeLived / lifeTime : 1.f;
    transform().translate(engine::Vector3::up * (speedCurve.evaluate(fraction) * dt));
    if (timeLived > lifeTime) {
        engine().destroy(&gameObject());
        return;
    }
    updateTransform();
}

void PopupText::registerTemplate(engine::Engine& eng, const std::string& name) {
    if (eng.templates().has(name)) return;
    eng.templates().registerTemplate(name, [](engine::GameObject& root) {
        auto* popup = root.addComponent<PopupText>();
        // With the speed falling evenly from 12 to 0 over 1.5 s, the number rises about 12 * 1.5 /
        // 2 = 9 units.
        popup->lifeTime = 1.5f;
        // Fast at first, coming to rest; it grows in quickly and shrinks a little at the end.
        popup->speedCurve = engine::AnimationCurve({{0.f, 12.f, -12.f, -12.f}, {1.f, 0.f, -12.f, -12.f}});
        // Over 1.5 s the peak of 1.2 comes at 0.15 * 1.5 = 0.225 s and normal size at 0.45 s.
        popup->scaleCurve = engine::AnimationCurve(
            {{0.f, 0.4f, 0.f, 0.f}, {0.15f, 1.2f, 0.f, 0.f}, {0.3f, 1.f, 0.f, 0.f}, {1.f, 0.8f, 0.f, 0.f}});
        popup->collectColor = {1.f, 0.85f, 0.2f, 1.f};
        popup->dmgColor = {0.95f, 0.2f, 0.15f, 1.f};
        popup->healthColor = {0.3f, 0.9f, 0.35f, 1.f};
        engine::GameObject* icon = root.engine().createObject("Icon", &root);
        icon->transform().localPosition = {-2.f, 0.f, 0.f};
        popup->iconSprite = icon->addComponent<engine::SpriteRenderer>();
        popup->iconSprite->size = {2.f, 2.f};
        // The number is a label on a canvas of its own in the world, in the popup's plane: 10 canvas
        // units to a world unit, so the text is 4 world units tall and grows with the popup.
        engine::GameObject* label = root.engine().createObject("Text", &root);
        auto* rect = label->addComponent<engine::RectTransform>();
        // The pivot on the left edge keeps the start of the text at the popup's origin, so longer
        // numbers grow to the right, away from the icon at x = -2.
        rect->pivot = {0.f, 0.5f};
        rect->sizeDelta = {160.f, 60.f};
        label->addComponent<engine::Canvas>()->renderMode = engine::Canvas::RenderMode::WORLD_SPACE;
        label->transform().localScale = {0.1f, 0.1f, 0.1f};
        popup->text = label->addComponent<engine::RichText>();
        popup->text->fontSize = 40.f;
        popup->text->alignment = engine::RichText::Alignment::LEFT;
        popup->text->raycastTarget = false;
    });
}
