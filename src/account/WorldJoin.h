#pragma once

#include <optional>
#include <string>

// What the world selection hands to the world load it starts. The loader names the same value
// `GameStateLoader::useFriendSpawnCode`; it lives here because the selection comes first.
struct WorldJoin {
    // The friend spawn code with which the player joins, or none; written before "GameLoadingScene"
    // loads.
    static inline std::optional<std::string> friendSpawnCode;
};
