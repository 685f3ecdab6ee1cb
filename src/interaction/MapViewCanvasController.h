#pragma once

#include <cstdint>

#include "engine/Component.h"

namespace engine {
class GameObject;
class RichText;
}  // namespace engine
class City;

// The map's screen canvas. So far the spawn-choice panel and the timeline label, which says which
// round and tick the map shows and whether that is the live state or a replay. Main thread.
class MapViewCanvasController final : public engine::Component {
public:
    // Called last whenever the shown position changes.
    void onTickChange();

    void start() override;

    // Opens the keep-or-destroy choice for the enemy city my warlord's order conquers. So far it only
    // remembers the city's id (-1 before any).
    void showConquerOrDestroyDialog(const City& attacked);
    int64_t conquerOrDestroyCityId = -1;

    engine::GameObject* chooseSpawnLocationParent = nullptr;  // set when the scene is built
    engine::RichText* timelineLabel = nullptr;                // set when the scene is built
};
