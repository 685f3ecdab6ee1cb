/*
 * Checks what a click on a SmartButton sets off, in which order, and how highlighting treats the
 * image's material. The fixture builds a registry object with the sound storage, sound system and
 * highlight material that the buttons use. Clicks are then observed in two places: the engine's
 * audio log for sounds, and log for the static click event and the listeners added by a test.
 */
#include "core/ui/SmartButton.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "account/G.h"
#include "core/app/UiStorage.h"
#include "core/audio/MainSoundSystem.h"
#include "core/audio/SoundStorage.h"
#include "engine/AudioLog.h"
#include "engine/Engine.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"

namespace {

// The registry with the sound system, the two click sounds and the highlight material.
class SmartButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The audio log is static, so entries from an earlier test would otherwise still be in it.
        engine::AudioLog::clear();
        eng = std::make_unique<engine::Engine>();
        keep = eng->createObject("KeepAlive_G");
        // The registry stays inactive while its parts are added and filled. Activating it
        // afterwards lets the components wake with all fields set.
        keep->setActive(false);
        auto* g = keep->addComponent<G>();
        g->soundStorage = keep->addComponent<SoundStorage>();
        g->soundStorage->standardButton = {engine::AudioClip{"click1", 0.1f}};
        g->soundStorage->standardButton2 = {engine::AudioClip{"click2", 0.1f}};
        g->mainSoundSystem = MainSoundSystem::build(*keep);
        g->uiStorage = keep->addComponent<UiStorage>();
        g->uiStorage->uiHighlightMaterial = "highlight";
        keep->setActive(true);
        screen = eng->createObject("Screen");
        // This event is shared by all buttons, so the button's name is logged to tell which one
        // raised it.
        clicked = SmartButton::anySmartButtonClicked.subscribe(
            [this](SmartButton* b) { log.push_back("any:" + b->gameObject().name()); });
    }
    // Ends the engine while log and the subscription, both members of the fixture, still exist.
    void TearDown() override { eng.reset(); }

    SmartButton* button(const std::string& name, SmartButton::SoundType sound) {
        SmartButton* b = SmartButton::build(*screen, name, sound);
        return b;
    }
    static std::vector<std::string> sounds() {
        std::vector<std::string> out;
        for (const auto& e : engine::AudioLog::entries()) out.push_back(e.clip);
        return out;
    }

    std::unique_ptr<engine::Engine> eng;
    engine::GameObject* keep = nullptr;
    engine::GameObject* screen = nullptr;
    std::vector<std::string> log;
    engine::Event<SmartButton*>::Subscription clicked;
};

TEST_F(SmartButtonTest, ClickPlaysItsSoundAndRaisesTheStaticEvent) {
    struct Case {
        SmartButton::SoundType type;
        std::vector<std::string> sounds;
    };
    const Case cases[] = {{SmartButton::SoundType::STANDARDBUTTON_1, {"click1"}},
                          {SmartButton::SoundType::STANDARDBUTTON_2, {"click2"}},
                          {SmartButton::SoundType::NONE, {}}};
    // Numbers the buttons b0, b1, b2, as they all sit on the same screen object and the event is
    // checked by name.
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        engine::AudioLog::clear();
        log.clear();
        SmartButton* b = button("b" + std::to_string(i++), c.type);
        // The button's own handler, which plays the sound and raises the static event, joins at
        // the start, so a frame must pass before the click.
        eng->frame();
        EXPECT_TRUE(b->button()->click());
        EXPECT_EQ(sounds(), c.sounds);
        EXPECT_EQ(log, (std::vector<std::string>{"any:" + b->gameObject().name()}));
    }
}

TEST_F(SmartButtonTest, ListenerOrderAndReset) {
    SmartButton* b = button("b", SmartButton::SoundType::NONE);
    b->bindEditorListener([this] { log.push_back("editor"); });
    eng->frame();  // starts: the own handler joins
    b->addOnClickListener([this] { log.push_back("code1"); });
    b->addOnClickListener([this] { log.push_back("code2"); });
    b->button()->click();
    // Listeners run in the order they were added. The editor's was bound before the start, so it
    // comes ahead of the button's own handler.
    EXPECT_EQ(log, (std::vector<std::string>{"editor", "any:b", "code1", "code2"}));

    log.clear();
    // Removes code1 and code2 only. The editor's listener stays and the own handler is back before
    // code3 is added, so the order is kept.
    b->resetOnClickListeners();
    b->addOnClickListener([this] { log.push_back("code3"); });
    b->button()->click();
    EXPECT_EQ(log, (std::vector<std::string>{"editor", "any:b", "code3"}));
}

TEST_F(SmartButtonTest, ResetBeforeStartAddsTheOwnHandlerOnce) {
    SmartButton* b = button("b", SmartButton::SoundType::NONE);
    b->addOnClickListener([this] { log.push_back("code"); });
    // The reset and the later start could each add the own handler. Exactly one "any:b" shows that
    // it was added once, and the missing "code" that the reset took effect.
    b->resetOnClickListeners();
    eng->frame();
    b->button()->click();
    EXPECT_EQ(log, (std::vector<std::string>{"any:b"}));
}

TEST_F(SmartButtonTest, HighlightRemembersTheImagesOwnMaterial) {
    SmartButton* b = button("b", SmartButton::SoundType::NONE);
    b->image()->materialName = "own";
    // Switching off a highlight that was never on must not overwrite the material with an empty
    // remembered one.
    b->setHighlighted(false);
    EXPECT_EQ(b->image()->materialName, "own");
    EXPECT_FALSE(b->isHighlighted());
    b->setHighlighted(true);
    EXPECT_EQ(b->image()->materialName, "highlight");
    EXPECT_TRUE(b->isHighlighted());
    b->setHighlighted(false);
    EXPECT_EQ(b->image()->materialName, "own");

    b->setInteractable(false);
    // click() reports whether the click was accepted, so a button that is not interactable gives
    // false.
    EXPECT_FALSE(b->button()->click());
}

}  // namespace
