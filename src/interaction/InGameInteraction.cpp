/*
 * Publishes the live registry through S from awake until onDestroy, which leaves a newer
 * instance's S alone.
 */
#include "interaction/InGameInteraction.h"

void InGameInteraction::awake() {
    InGameMap::awake();
    S = this;
}

void InGameInteraction::onDestroy() {
    if (S == this) S = nullptr;
    InGameMap::onDestroy();
}
