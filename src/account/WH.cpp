/*
 * Builds the world history scene as a root with a canvas below it and the match result on that
 * canvas, and keeps WH::S pointing at the registry; an instance being destroyed clears S only if
 * it is still the registered one.
 */
#include "account/WH.h"

#include "account/VictoryScene.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

void WH::awake() {
    S = this;
}

void WH::onDestroy() {
    if (S == this) S = nullptr;
}

WH* WH::buildScene(engine::Engine& engine) {
    engine::GameObject* root = engine.createObject("WH");
    auto* wh = root->addComponent<WH>();
    engine::GameObject* canvas = engine.createObject("WorldHistoryCanvas", root);
    canvas->addComponent<engine::RectTransform>();
    canvas->addComponent<engine::Canvas>();
    wh->victoryScene = VictoryScene::build(*canvas);
    return wh;
}
