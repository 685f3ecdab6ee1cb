#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace engine {
class Engine;
class GameObject;
}  // namespace engine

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

    // Said once by init when the game's home folder takes no files: "cannot store the game's data in
    // <folder>: <reason>", on stderr and as a warning on screen. Settings, the login and caches then
    // last for this run only; the program ends its run with a failure. None when the folder is fine.
    static const std::optional<std::string>& dataFolderProblem() { return storageProblem; }

    // Installed at start-up by the layers that make them (the scene builder, the rules): fills the
    // template "KeepAlive_G" with G and every app-wide component; and, once that object exists, lets
    // the rules read the joined world and my record. Without the first there is no app-wide object.
    static inline std::function<void(engine::GameObject& root, const std::filesystem::path& dataFolder)>
        buildKeepAlive;
    static inline std::function<void()> installRulesContext;

private:
    static inline std::optional<std::string> storageProblem;
};
