/*
 * Asks one yes/no question at a time, holds its two callbacks while it waits and runs at most one
 * of them. Both open methods go through show, which activates the object and stores the callbacks;
 * a button then leads to onFinish, which takes the callbacks out, runs the chosen one and hides
 * the object. While enabled, the object listens for a change of scene, which drops the question
 * unanswered. openCount lets onFinish see that a callback has asked again.
 */
#include "core/app/ConfirmPopUp.h"

#include <stdexcept>

#include "core/net/MyTaskManager.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/Animator.h"
#include "engine/Engine.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"

void ConfirmPopUp::openPopUp(const std::string& titleKey, const std::string& descriptionKey,
                             std::function<void()> accept, std::function<void()> decline) {
    show(std::move(accept), std::move(decline));
    if (SmartText* t = titleText.get()) t->setTaggedText("§" + titleKey + "§");
    if (SmartText* d = descriptionText.get()) d->setTaggedText("§" + descriptionKey + "§");
}

void ConfirmPopUp::openPopUp_Text(const std::string& title, const std::string& description,
                                  std::function<void()> accept, std::function<void()> decline) {
    show(std::move(accept), std::move(decline));
    for (auto [label, text] :
         {std::pair{titleText.get(), &title}, std::pair{descriptionText.get(), &description}}) {
        if (!label) continue;
        // Drops the key an earlier openPopUp may have left, so the label holds no tag beside the
        // plain text written next.
        label->taggedText.reset();
        if (engine::RichText* rich = label->label()) rich->text = *text;
    }
}

void ConfirmPopUp::show(std::function<void()> accept, std::function<void()> decline) {
    // A missing accept action is reported, yet the pop-up still opens; its accept button then only
    // closes it.
    if (!accept)
        MyTaskManager::reportException(
            std::invalid_argument("CONFIRM POP-UP OPENED WITHOUT AN ACCEPT ACTION"));
    ++openCount;
    gameObject().setActive(true);
    if (engine::Animator* a = animator.get()) a->setTrigger(OPEN_TRIGGER);
    onAccept = std::move(accept);
    onDecline = std::move(decline);
}

void ConfirmPopUp::onFinish(bool positive) {
    // If the count is 3 here and the callback opens the pop-up again, it is 4 afterwards and the
    // pop-up stays; if it is still 3, the object is hidden.
    const uint64_t before = openCount;
    // The callback moves to a local and both members are cleared before the call, because it may
    // open the next question; clearing them afterwards would wipe that question's callbacks.
    std::function<void()> answer = positive ? std::move(onAccept) : std::move(onDecline);
    onAccept = nullptr;
    onDecline = nullptr;
    if (answer) {
        try {
            answer();
        } catch (const std::exception& e) {
            MyTaskManager::reportException(e);
        }
    }
    // A callback that asks the next question opens the pop-up again; that one stays.
    if (openCount == before) gameObject().setActive(false);
}

bool ConfirmPopUp::isOpen() const {
    return gameObject().activeInHierarchy();
}

void ConfirmPopUp::hideWithoutAnswer() {
    onAccept = nullptr;
    onDecline = nullptr;
    gameObject().setActive(false);
}

void ConfirmPopUp::onEnable() {
    sceneChanged = engine().activeSceneChanged.subscribe(
        [this](const std::string&, const std::string&) { hideWithoutAnswer(); });
}

void ConfirmPopUp::onDisable() {
    sceneChanged.reset();
}

namespace {

engine::RectTransform* uiObject(engine::GameObject& parent, std::string name, engine::Vector2 anchorMin,
                                engine::Vector2 anchorMax) {
    engine::GameObject* obj = parent.engine().createObject(std::move(name), &parent);
    auto* rt = obj->addComponent<engine::RectTransform>();
    rt->anchorMin = anchorMin;
    rt->anchorMax = anchorMax;
    // With no extra size the rectangle is the span between its anchors, so {0, 0} to {1, 1} fills
    // the parent.
    rt->sizeDelta = {0, 0};
    return rt;
}

}  // namespace

ConfirmPopUp* ConfirmPopUp::build(engine::GameObject& parent) {
    engine::GameObject& canvas = uiObject(parent, "ConfirmPopUpCanvas", {0, 0}, {1, 1})->gameObject();
    canvas.addComponent<engine::Canvas>()->sortingOrder = 900;

    engine::GameObject& popup = uiObject(canvas, "ConfirmPopUp", {0, 0}, {1, 1})->gameObject();
    auto* animator = popup.addComponent<engine::Animator>();
    animator->addParameter(OPEN_TRIGGER, engine::Animator::ParameterType::TRIGGER);
    auto* confirm = popup.addComponent<ConfirmPopUp>();
    confirm->animator = animator;

    confirm->titleText = SmartText::build(popup, "Title", "");
    confirm->descriptionText = SmartText::build(popup, "Description", "");
    SmartButton* decline = SmartButton::build(popup, "DeclineButton");
    // The buttons are children of the object that carries confirm, so the raw pointer they capture
    // belongs to their own parent.
    decline->bindEditorListener([confirm] { confirm->onFinish(false); });
    SmartText::build(decline->gameObject(), "Label", "§cancel§");
    SmartButton* accept = SmartButton::build(popup, "AcceptButton");
    accept->bindEditorListener([confirm] { confirm->onFinish(true); });
    SmartText::build(accept->gameObject(), "Label", "§ok§");
    UiBuild::popUpFrame(popup, "");

    popup.setActive(false);
    return confirm;
}
