/*
 * Builds a menu scene with many kinds of widget and compares the text that SceneSnapshot makes of
 * it, character by character. A second capture without changes must be identical. Later edits to
 * the live objects must appear in the next capture, with no frame run in between.
 */
#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/SceneSnapshot.h"
#include "engine/ui/Button.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Toggle.h"

using engine::Button;
using engine::Engine;
using engine::GameObject;
using engine::InputField;
using engine::RichText;
using engine::SceneSnapshot;
using engine::Slider;
using engine::Toggle;

namespace {

// Creation order matters, because siblings are listed in that order in the expected text.
void buildMenu(Engine& e) {
    auto* canvas = e.createObject("MenuCanvas");
    auto* title = e.createObject("Title", canvas);
    // Markup tags are printed as they are, while the quotes and the line break come out escaped,
    // which keeps each object on one line.
    title->addComponent<RichText>()->text = "<b>Welcome</b> \"back\"\nline two";
    auto* play = e.createObject("Play", canvas);
    play->addComponent<Button>();
    e.createObject("Label", play)->addComponent<RichText>()->text = "Play";
    auto* shop = e.createObject("Shop", canvas);
    shop->addComponent<Button>()->interactable = false;
    auto* hidden = e.createObject("Hidden", canvas);
    // An inactive object is left out together with its whole subtree, so Secret must not appear
    // either.
    hidden->setActive(false);
    e.createObject("Secret", hidden)->addComponent<RichText>()->text = "never shown";
    auto* muted = e.createObject("Muted", canvas);
    muted->addComponent<RichText>()->text = "disabled label";
    // Only the component is off here: the object keeps its line but loses the label part.
    muted->getComponent<RichText>()->setEnabled(false);
    auto* sound = e.createObject("Sound", canvas);
    sound->addComponent<Toggle>()->setIsOn(true);
    auto* volume = e.createObject("Volume", canvas)->addComponent<Slider>();
    volume->setMaxValue(10);
    volume->setValue(2.5f);
    volume->interactable = false;
    auto* name = e.createObject("Name", canvas)->addComponent<InputField>();
    name->placeholder = "Your name";
    auto* password = e.createObject("Password", canvas)->addComponent<InputField>();
    password->masked = true;
    // Seven characters appear as seven asterisks, so the snapshot gives away the length but not
    // the text.
    password->setText("hunter2");
    auto* email = e.createObject("Email", canvas)->addComponent<InputField>();
    email->setText("a@b.c");
    email->interactable = false;
}

}  // namespace

TEST(SnapshotOfScene, ListsActiveObjectsAndTheirWidgets) {
    Engine eng;
    eng.registerScene("MainMenu", buildMenu);
    auto* g = eng.createObject("G");
    // Marked as kept before the load, so G outlives the scene change and is listed under "kept"
    // instead of under the scene.
    eng.dontDestroyOnLoad(g);
    eng.createObject("Toasts", g)->addComponent<RichText>()->text = "Saved";
    eng.loadScene("MainMenu");
    // The load is carried out at the end of a frame; without this call MainMenu would not be built
    // yet.
    eng.frame();

    const std::string want =
        "scene MainMenu\n"
        "  MenuCanvas\n"
        "    Title | label \"<b>Welcome</b> \\\"back\\\"\\nline two\"\n"
        "    Play | button clickable\n"
        "      Label | label \"Play\"\n"
        "    Shop | button not clickable\n"
        "    Muted\n"
        "    Sound | toggle on\n"
        "    Volume | slider 2.5 of 0..10 not interactable\n"
        "    Name | input \"\" placeholder \"Your name\"\n"
        "    Password | input \"*******\"\n"
        "    Email | input \"a@b.c\" not interactable\n"
        "kept\n"
        "  G\n"
        "    Toasts | label \"Saved\"\n";
    const std::string got = SceneSnapshot::capture(eng);
    EXPECT_EQ(got, want);
    EXPECT_EQ(got.find("hunter2"), std::string::npos);
    EXPECT_EQ(SceneSnapshot::capture(eng), got);  // stable

    // Changes show on the next capture: a button losing its object, a label its text.
    eng.findObject("Play")->setActive(false);
    eng.findObject("Title")->getComponent<RichText>()->text = "Hi";
    // The destroyed object is missing from the capture right below, although no frame has run
    // since.
    eng.destroy(eng.findObject("Shop"));
    // Capturing a single object leaves out the scene header and starts that object at zero
    // indentation, with its children two spaces in.
    EXPECT_EQ(SceneSnapshot::captureObject(*eng.findObject("MenuCanvas")),
              "MenuCanvas\n"
              "  Title | label \"Hi\"\n"
              "  Muted\n"
              "  Sound | toggle on\n"
              "  Volume | slider 2.5 of 0..10 not interactable\n"
              "  Name | input \"\" placeholder \"Your name\"\n"
              "  Password | input \"*******\"\n"
              "  Email | input \"a@b.c\" not interactable\n");
}
