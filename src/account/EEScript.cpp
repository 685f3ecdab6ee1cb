/*
 * The chart is told before the chip goes; with no victory scene, a click just removes the chip.
 */
#include "account/EEScript.h"

#include "account/VictoryScene.h"
#include "account/WH.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"

void EEScript::onClick() {
    if (WH::S && WH::S->victoryScene) WH::S->victoryScene->onDeletePlayerElementClicked(userID);
    engine().destroy(&gameObject());
}
