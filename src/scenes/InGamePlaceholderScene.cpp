/*
 * Creates the IG registry and a label describing GameStateLoader::currState, which is read once
 * during the build, so the text does not follow later changes to the world.
 */
#include "scenes/InGamePlaceholderScene.h"

#include <string>

#include "engine/Engine.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "map/views/IG.h"
#include "world/loading/GameStateLoader.h"

namespace InGamePlaceholderScene {

void build(engine::Engine& engine) {
    engine.createObject("IG")->addComponent<IG>();
    engine::GameObject* canvas = engine.createObject("InGameCanvas");
    canvas->addComponent<engine::Canvas>();
    canvas->addComponent<engine::RectTransform>();
    engine::GameObject* label = engine.createObject("LoadedWorld", canvas);
    label->addComponent<engine::RectTransform>();
    std::string text = "no world loaded";
    // With no state loaded the default text stays. Otherwise the counts are container sizes; the
    // number of rounds, for example, is the length of ticksperRound.
    if (const auto& s = GameStateLoader::currState) {
        text = "world " + std::to_string(s->id) + ": " + std::to_string(s->players.size()) + " players, " +
               std::to_string(s->clans.size()) + " alliances, " + std::to_string(s->ticksperRound.size()) +
               " rounds, " + std::to_string(s->tileStore.tiles.size()) + " tiles";
    }
    label->addComponent<engine::RichText>()->text = std::move(text);
}

}  // namespace InGamePlaceholderScene
