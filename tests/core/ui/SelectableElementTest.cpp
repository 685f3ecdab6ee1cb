/*
 * Checks single selection within a list. An element's click goes to the frame above it, which
 * drops the old selection, shows the new element's indicator and raises onSelectionChange once.
 * Frames can also clear each other through exclusiveFrames, and the selection is given up when its
 * element is destroyed or, on request, when the list is disabled. ListWorld logs the events under
 * the list's name, so both their number and their order can be compared.
 */
#include "core/ui/SelectableElement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ui/IndexedSelectableElement.h"
#include "core/ui/SelectableElementFrame.h"
#include "core/ui/TabSelector.h"
#include "engine/Engine.h"
#include "engine/ui/Button.h"

namespace {

// Members are destroyed in reverse order: the subscriptions go before the log their handlers write
// to, and the engine goes last.
struct ListWorld {
    engine::Engine eng;
    std::vector<std::string> events;
    std::vector<engine::Event<>::Subscription> subs;

    SelectableElementFrame* list(const std::string& name) {
        auto* frame = SelectableElementFrame::build(*eng.createObject(name));
        // The name is captured by value, because the handler runs long after this call has
        // returned.
        subs.push_back(frame->onSelectionChange.subscribe([this, name] { events.push_back(name); }));
        return frame;
    }
    template <class T = SelectableElement>
    T* element(SelectableElementFrame* frame, const std::string& name) {
        return SelectableElement::build<T>(frame->gameObject(), name);
    }
};

bool indicatorShown(const SelectableElement* e) {
    return e->selectIndicator->activeSelf();
}

}  // namespace

TEST(SelectableElementFrame, SelectingMovesTheIndicatorAndRaisesOnce) {
    ListWorld w;
    auto* list = w.list("list");
    auto* a = w.element(list, "a");
    auto* b = w.element(list, "b");
    w.eng.frame();

    a->onClick();
    b->gameObject().getComponent<engine::Button>()->click();  // the element's button selects it
    EXPECT_EQ(list->getSelectedElement(), b);
    EXPECT_FALSE(indicatorShown(a));
    EXPECT_TRUE(indicatorShown(b));
    // Two clicks give two events. Moving from A to B raises one, not one for the loss of A and
    // another for B.
    EXPECT_EQ(w.events, (std::vector<std::string>{"list", "list"}));

    b->onClick();  // again: unselect, select, event
    EXPECT_TRUE(indicatorShown(b));
    EXPECT_EQ(w.events.size(), 3u);

    list->unselectThis(a);  // not the selection
    EXPECT_EQ(w.events.size(), 3u);
    list->unselectAll();
    EXPECT_EQ(list->getSelectedElement(), nullptr);
    EXPECT_FALSE(indicatorShown(b));
    EXPECT_EQ(w.events.size(), 4u);
    list->unselectAll();  // nothing selected: no event
    EXPECT_EQ(w.events.size(), 4u);
}

TEST(SelectableElementFrame, ExclusiveListsClearEachOtherClearedOneFirst) {
    ListWorld w;
    auto* left = w.list("left");
    auto* right = w.list("right");
    // Each list names the other, so clearing must not bounce back and wipe the selection that
    // caused it.
    left->exclusiveFrames = {right};
    right->exclusiveFrames = {left};
    auto* l = w.element(left, "l");
    auto* r = w.element(right, "r");
    w.eng.frame();

    l->onClick();
    w.events.clear();
    r->onClick();
    EXPECT_EQ(left->getSelectedElement(), nullptr);
    EXPECT_FALSE(indicatorShown(l));
    EXPECT_EQ(right->getSelectedElement(), r);
    // The left list reports its loss before the right one reports its gain, so a listener never
    // sees both selected at the second event.
    EXPECT_EQ(w.events, (std::vector<std::string>{"left", "right"}));
}

TEST(SelectableElementFrame, DestroyingTheSelectedElementClearsTheSelection) {
    ListWorld w;
    auto* list = w.list("list");
    auto* a = w.element(list, "a");
    auto* b = w.element(list, "b");
    w.eng.frame();
    a->onClick();
    w.events.clear();

    // B is not the selection, so its end must neither clear A nor raise an event.
    w.eng.destroy(&b->gameObject());
    w.eng.frame();
    EXPECT_EQ(list->getSelectedElement(), a);
    EXPECT_TRUE(w.events.empty());

    w.eng.destroy(&a->gameObject());
    w.eng.frame();
    EXPECT_EQ(list->getSelectedElement(), nullptr);
    EXPECT_EQ(w.events, (std::vector<std::string>{"list"}));
}

TEST(SelectableElementFrame, UnselectOnDisable) {
    for (bool unselect : {false, true}) {
        SCOPED_TRACE(unselect);
        ListWorld w;
        auto* list = w.list("list");
        list->unselectOnDisable = unselect;
        auto* a = w.element(list, "a");
        w.eng.frame();
        a->onClick();
        list->gameObject().setActive(false);
        list->gameObject().setActive(true);
        // With unselect set, the selection is null after the list was off and on again, and both
        // sides are false. Without it A is kept, and both are true.
        EXPECT_EQ(list->getSelectedElement() == a, !unselect);
    }
}

TEST(SelectableElementFrame, GetSelectedByKind) {
    ListWorld w;
    auto* list = w.list("tabs");
    auto* plain = w.element(list, "plain");
    auto* tab = w.element<TabSelector>(list, "tab");
    auto* numbered = w.element<IndexedSelectableElement>(list, "numbered");
    numbered->setIndex(7);
    tab->tabContent = w.eng.createObject("page");
    tab->tabContent->setActive(false);
    w.eng.frame();

    plain->onClick();
    EXPECT_EQ(list->getSelected<TabSelector>(), nullptr);
    // The base type matches an element of whatever kind, while a derived type gives null unless
    // the selected element is of that kind.
    EXPECT_EQ(list->getSelected<SelectableElement>(), plain);

    tab->onClick();
    EXPECT_EQ(list->getSelected<TabSelector>(), tab);
    EXPECT_TRUE(tab->tabContent->activeSelf());

    numbered->onClick();
    // Selecting another element also hides the page that the tab showed.
    EXPECT_FALSE(tab->tabContent->activeSelf());
    ASSERT_NE(list->getSelected<IndexedSelectableElement>(), nullptr);
    EXPECT_EQ(list->getSelected<IndexedSelectableElement>()->getIndex(), 7);
}

TEST(SelectableElement, WithoutAFrameItFailsWhenItWakes) {
    engine::Engine eng;
    std::vector<std::string> reports;
    // Set before the component exists, so the exception thrown on waking is caught by this
    // reporter and its text can be compared.
    eng.setExceptionReporter([&](const std::exception& e, std::string_view) { reports.push_back(e.what()); });
    auto* lonely = eng.createObject("lonely")->addComponent<SelectableElement>();
    eng.frame();
    EXPECT_EQ(reports, (std::vector<std::string>{"MISSING SelectableElementFrame"}));
    lonely->onClick();  // unusable, but harmless
    EXPECT_EQ(lonely->getFrame(), nullptr);
}
