#include "core/app/GameInitializer.h"

#include <iostream>

#include "core/app/CoreServices.h"
#include "core/app/ToastManager.h"
#include "core/storage/DiskUtils.h"
#include "core/ui/RichTextEscape.h"
#include "engine/Engine.h"

#ifndef GAME_DATA_DIR
#define GAME_DATA_DIR "data"
#endif

std::filesystem::path GameInitializer::defaultDataFolder() {
    return GAME_DATA_DIR;
}

void GameInitializer::init(engine::Engine& engine, const Options& options) {
    // Request bodies and cached records leave out null members: the JSON helpers (Utils::encodeTuple
    // and the record writers) do that themselves, so there is no serializer default to install.

    // G does not exist yet, so a failure reported here reaches only the error log.
    DiskUtils::init();
    // A home folder that takes no files is said once: here on stderr, and on screen once the
    // app-wide object with its toasts is there (below).
    storageProblem.reset();
    if (const auto problem = DiskUtils::storageProblem()) {
        storageProblem = "cannot store the game's data in " + *problem;
        std::cerr << *storageProblem << "\n";
    }

    const std::filesystem::path dataFolder = options.dataFolder;
    engine.templates().registerTemplate("KeepAlive_G", [dataFolder](engine::GameObject& root) {
        if (buildKeepAlive) buildKeepAlive(root, dataFolder);
    });
    engine::GameObject* keepAlive = engine.instantiate("KeepAlive_G");
    if (!keepAlive) {
        std::cerr << "GameInitializer: the app-wide object could not be built\n";
        return;
    }
    engine.dontDestroyOnLoad(keepAlive);
    if (storageProblem && CoreServices::S && CoreServices::S->toastManager)
        CoreServices::S->toastManager->postWarningMessage(RichTextEscape::escape(*storageProblem));
    // The rules read the joined world and my record through this one context, from now on.
    if (installRulesContext) installRulesContext();
}

void GameInitializer::init(engine::Engine& engine) {
    init(engine, Options{});
}
