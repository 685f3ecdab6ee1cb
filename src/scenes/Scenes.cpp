#include "scenes/Scenes.h"

#include "core/app/AS.h"
#include "engine/Engine.h"
#include "scenes/PlaceholderScenes.h"

void registerAllScenes(engine::Engine& engine) {
    engine.registerScene("AppStartScene", [](engine::Engine& e) { AS::buildScene(e); });
    PlaceholderScenes::registerMissing(engine);  // last: real builders registered above win
}
