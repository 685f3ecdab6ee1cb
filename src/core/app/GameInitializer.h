#pragma once

#include <filesystem>

namespace engine {
class Engine;
}

// Starts the app once per launch, before the first scene loads: prepares the home folder and the
// global settings, then creates the persistent object "KeepAlive_G" that carries the registry G and
// every app-wide component.
class GameInitializer {
public:
    struct Options {
        // The game's data files (language files under "lang/"); the source tree's data by default.
        std::filesystem::path dataFolder = defaultDataFolder();
    };

    // Throws std::logic_error when the engine has no place for the game's files (outside the editor,
    // an empty persistent data path).
    static void init(engine::Engine& engine, const Options& options);
    static void init(engine::Engine& engine);

    static std::filesystem::path defaultDataFolder();
};
