#pragma once

#include "core/ui/SelectableElement.h"

// A selectable element that is a tab: its page is shown while it is selected.
class TabSelector : public SelectableElement {
public:
    engine::Handle<engine::GameObject> tabContent;  // the page; set when the scene is built

    void onSelect() override;
    void onUnselect() override;
};
