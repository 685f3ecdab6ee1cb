#include "interaction/RuinenMenu.h"

#include "engine/GameObject.h"

void RuinenMenu::open(const Ruine& ruine) {
    shownRuine = ruine;
    gameObject().setActive(true);
}

void RuinenMenu::close() {
    gameObject().setActive(false);
}

bool RuinenMenu::isOpen() const {
    return gameObject().activeSelf();
}
