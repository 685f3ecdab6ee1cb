#pragma once

#include <cstdint>

#include "core/geometry/Int2D.h"
#include "world/actions/DataController.h"

class InGameControllers;

// Sends my explorers to ruins, collects their loot and announces returned explorers in the event bar
// every frame (ruin and loot pop-ups). In order; published as IG::tuppesController. Nothing changes
// locally before an answer. Main thread only.
class TuppesController final : public DataController {
public:
    // A returned explorer whose return lies at most this long before the frame plays the finish sound.
    static constexpr int64_t FINISH_SOUND_WINDOW_MS = 199;

    TuppesController() : DataController(false) {}

    void requestTuppesSend(Int2D ruinePosition, int32_t tuppesId);
    void requestTuppesCollect(int32_t tuppesId);

    // An ApiAnswerTuppes replaces my chests, my explorers and my sent count, then the event bar is
    // rebuilt.
    void handleRelevantResponse(const nlohmann::json& res) override;

    // Every explorer of mine whose loot waits and whose expedition ended before now gets its event
    // button once (the bar keys them by explorer id).
    void update(float dt) override;

    static TuppesController* build(engine::GameObject& owner, InGameControllers& registry);

protected:
    void afterMyRecordRefetched() override;
};
