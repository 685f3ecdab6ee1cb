/*
 * Builds the world selection scene and publishes its registry through S, which awake sets and
 * onDestroy clears.
 */
#include "account/SS.h"

#include "account/ServerSelectScene.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

void SS::awake() {
    S = this;
}

void SS::onDestroy() {
    // Cleared only by its owner, so an older instance destroyed late does not wipe out a newer
    // one.
    if (S == this) S = nullptr;
}

SS* SS::buildScene(engine::Engine& engine) {
    engine::GameObject* root = engine.createObject("SS");
    auto* ss = root->addComponent<SS>();
    engine::GameObject* canvas = engine.createObject("ServerSelectCanvas", root);
    canvas->addComponent<engine::RectTransform>();
    canvas->addComponent<engine::Canvas>();
    ss->serverSelectScene = ServerSelectScene::build(*canvas);
    return ss;
}
