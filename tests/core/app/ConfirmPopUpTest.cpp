/*
 * Tests the confirm pop-up alone on a bare engine, without the app object, platform doubles or
 * servers. It is built on an object that outlives scene loads, because its reaction to a scene
 * change is part of what is tested. Tests open it with callbacks made by note, answer through
 * onFinish and compare the log, which shows which callbacks ran and in what order.
 */
#include "core/app/ConfirmPopUp.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/ui/SmartText.h"
#include "engine/Animator.h"
#include "engine/Engine.h"
#include "engine/ui/RichText.h"

namespace {

class ConfirmPopUpTest : public ::testing::Test {
protected:
    void SetUp() override {
        eng = std::make_unique<engine::Engine>();
        eng->registerScene("A", [](engine::Engine&) {});
        eng->registerScene("B", [](engine::Engine&) {});
        engine::GameObject* keep = eng->createObject("KeepAlive_G");
        // popup is a plain pointer to a component under this object, so the object has to survive
        // the scene loads in the tests.
        eng->dontDestroyOnLoad(keep);
        popup = ConfirmPopUp::build(*keep);
        eng->frame();
    }
    void TearDown() override { eng.reset(); }

    std::function<void()> note(const std::string& what) {
        // The text is captured by value, since the caller's temporary string is gone when the
        // callback runs.
        return [this, what] { log.push_back(what); };
    }
    std::string title() const { return popup->titleText->label()->text; }

    std::unique_ptr<engine::Engine> eng;
    ConfirmPopUp* popup = nullptr;
    std::vector<std::string> log;
};

TEST_F(ConfirmPopUpTest, AnswersRunTheirCallbackAndHide) {
    struct Case {
        bool positive;
        bool withDecline;
        std::vector<std::string> log;
    };
    // In the last case the player declines and there is no decline callback: the pop-up must just
    // hide, as calling an empty std::function would throw.
    const Case cases[] = {
        {true, true, {"accept"}},
        {false, true, {"decline"}},
        {false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.positive) + std::to_string(c.withDecline));
        log.clear();
        popup->openPopUp_Text("Title", "Text", note("accept"), c.withDecline ? note("decline") : nullptr);
        EXPECT_TRUE(popup->isOpen());
        popup->onFinish(c.positive);
        EXPECT_EQ(log, c.log);
        EXPECT_FALSE(popup->isOpen());
    }
}

TEST_F(ConfirmPopUpTest, ASecondOpenReplacesTextsAndCallbacks) {
    popup->openPopUp_Text("First", "one", note("first"));
    popup->openPopUp_Text("Second", "two", note("second"));
    EXPECT_EQ(title(), "Second");
    // One answer runs only the newer callback; the first question's callback is dropped, not
    // queued.
    popup->onFinish(true);
    EXPECT_EQ(log, (std::vector<std::string>{"second"}));
}

TEST_F(ConfirmPopUpTest, KeysBecomeLanguageTagsAndTheAnimationStarts) {
    popup->openPopUp("delete-title", "delete-desc", note("accept"));
    // openPopUp takes language keys and wraps them in § marks, while openPopUp_Text takes finished
    // text and must clear the tag an earlier question left behind.
    EXPECT_EQ(popup->titleText->taggedText, std::optional<std::string>("§delete-title§"));
    EXPECT_EQ(popup->descriptionText->taggedText, std::optional<std::string>("§delete-desc§"));
    EXPECT_TRUE(popup->animator->getTrigger(ConfirmPopUp::OPEN_TRIGGER));

    // Ready texts afterwards are not taken for tags.
    popup->openPopUp_Text("Plain", "text", note("accept"));
    EXPECT_FALSE(popup->titleText->taggedText.has_value());
    EXPECT_EQ(title(), "Plain");
}

TEST_F(ConfirmPopUpTest, SceneChangeHidesWithoutRunningEitherCallback) {
    popup->openPopUp_Text("Title", "Text", note("accept"), note("decline"));
    eng->loadScene("B");
    // The frame after loadScene lets the change reach the pop-up before it is checked.
    eng->frame();
    EXPECT_FALSE(popup->isOpen());
    popup->onFinish(true);  // a late click answers nothing
    popup->onFinish(false);
    EXPECT_TRUE(log.empty());

    // Hidden, it does not react to later changes; opened again, it does.
    eng->loadScene("A");
    eng->frame();
    popup->openPopUp_Text("Again", "Text", note("accept"));
    eng->loadScene("B");
    eng->frame();
    EXPECT_FALSE(popup->isOpen());
}

TEST_F(ConfirmPopUpTest, ACallbackThatAsksTheNextQuestionKeepsThePopUpOpen) {
    // The inner open replaces the stored callbacks while the first one is still running. onFinish
    // therefore must not hide the pop-up after the callback returns, or the second question would
    // vanish at once.
    popup->openPopUp_Text("Sure?", "Text", [this] {
        log.push_back("first");
        popup->openPopUp_Text("Really sure?", "Text", note("second"));
    });
    popup->onFinish(true);
    EXPECT_TRUE(popup->isOpen());
    EXPECT_EQ(title(), "Really sure?");
    popup->onFinish(true);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));
    EXPECT_FALSE(popup->isOpen());
}

}  // namespace
