#pragma once

class SelectableElement;

// What an element asks of the single-selection list it sits in (the SelectableElementFrame above
// it): the element owns this side, so that it need not know the list.
class SelectionList {
public:
    virtual void selectThis(SelectableElement* element) = 0;
    virtual void unselectThis(SelectableElement* element) = 0;

protected:
    ~SelectionList() = default;
};
