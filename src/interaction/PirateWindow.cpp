/*
 * Shows the player's relation to the pirates as a word, a colour and a marker position on a scale.
 * build creates the hidden window with three status labels whose colours serve as the palette;
 * start later reads the relation once, picks one of the three moods and copies that label's colour
 * to the status text. The marker is placed from the same number.
 */
#include "interaction/PirateWindow.h"

#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "interaction/MapText.h"
#include "world/model/LoadedWorld.h"
#include "world/model/LocalMe.h"
#include "world/model/PlayerManager.h"

void PirateWindow::start() {
    OverlayMenu::start();
    if (!LoadedWorld::state()) return;
    const int32_t r = PlayerManager::getMyself().pirateRelation;
    // 66 and above is happy, 33 to 65 neutral, 32 and below angry. The next line repeats these
    // limits to pick the colour, so both must be changed together.
    const char* key = r > 65 ? "happy" : r > 32 ? "neutral" : "angry";
    const SmartText* colour = r > 65 ? statusHappyLA : r > 32 ? statusNeutralLA : statusAngryLA;
    if (pirateStatus && pirateStatus->label()) {
        pirateStatus->label()->text = MapText::get(key);
        if (colour && colour->label()) pirateStatus->label()->color = colour->label()->color;
    }
    if (relationMarker)
        relationMarker->transform().localPosition = {
            // Maps 0..100 linearly onto -SCALE_HALF..+SCALE_HALF. A relation of 75 gives (0.75 -
            // 0.5) * 2 * 140 = 70, and 50 gives 0, the middle.
            0.0f, (static_cast<float>(r) / 100.0f - 0.5f) * 2.0f * SCALE_HALF, 0.0f};
}

PirateWindow* PirateWindow::build(engine::GameObject& menus) {
    engine::Engine& e = menus.engine();
    engine::GameObject* root = e.createObject("PirateWindow", &menus);
    root->setActive(false);
    root->addComponent<engine::RectTransform>();
    auto* window = root->addComponent<PirateWindow>();
    window->pirateStatus = SmartText::build(*root, "PirateStatus", "");
    // The key is the same one start looks up through MapText, here wrapped in § marks as a text
    // tag.
    auto status = [&](const char* name, const char* key, engine::Color colour) {
        SmartText* label = SmartText::build(*root, name, std::string("§") + key + "§");
        label->label()->color = colour;
        return label;
    };
    window->statusHappyLA = status("StatusHappy", "happy", engine::Color::green);
    window->statusNeutralLA = status("StatusNeutral", "neutral", engine::Color::yellow);
    window->statusAngryLA = status("StatusAngry", "angry", engine::Color::red);
    engine::GameObject* scale = e.createObject("RelationScale", root);
    scale->addComponent<engine::RectTransform>();
    window->relationMarker = e.createObject("RelationMarker", scale);
    window->relationMarker->addComponent<engine::RectTransform>();
    SmartButton::build(*root, "CloseButton")->bindEditorListener([window] { window->close(); });
    return window;
}
