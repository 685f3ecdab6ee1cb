/*
 * Fires the animator's trigger if the object has one, then swaps the faces; without a front,
 * nothing is swapped.
 */
#include "menus/city/TurnableCard.h"

#include "engine/Animator.h"
#include "engine/GameObject.h"

TurnableCard::~TurnableCard() = default;

void TurnableCard::turnCard() {
    if (auto* animator = gameObject().getComponent<engine::Animator>()) animator->setTrigger(TURN_TRIGGER);
    if (!front) return;
    front->setActive(!front->activeSelf());
    if (back) back->setActive(!front->activeSelf());
}
