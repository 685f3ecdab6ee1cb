/*
 * Walks a small table of names and builders and asks the engine about each name first, so an
 * earlier registration stays and an empty builder fills only gaps.
 */
#include "scenes/PlaceholderScenes.h"

#include "engine/Engine.h"

namespace PlaceholderScenes {

void buildServerSelectScene(engine::Engine&) {}

void buildGameLoadingScene(engine::Engine&) {}

void registerMissing(engine::Engine& engine) {
    const std::pair<const char*, void (*)(engine::Engine&)> scenes[] = {
        {"ServerSelectScene", buildServerSelectScene},
        {"GameLoadingScene", buildGameLoadingScene},
    };
    for (const auto& [name, build] : scenes)
        if (!engine.hasScene(name)) engine.registerScene(name, build);
}

}  // namespace PlaceholderScenes
