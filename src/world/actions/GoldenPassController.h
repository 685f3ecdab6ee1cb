#pragma once

#include <cstdint>

#include "engine/Event.h"
#include "world/actions/DataController.h"

class InGameControllers;

// Claims season-pass levels (the season-pass screen). Newest-only; published as
// IG::goldenPassController. The answer is my whole player record. Main thread only.
class GoldenPassController final : public DataController {
public:
    static inline engine::Event<> goldenPassChange;

    GoldenPassController() : DataController(true) {}

    // Claims up to `until`; -1 claims every reached level: my pass points / points per level - 1 (with
    // no points per level configured the claimed levels stay as they are). The claimed free level, and
    // with the paid pass active the paid level too, become that level at once; {"Item1": until} goes
    // to the server exactly as given.
    void requestGoldenPassClaim(int32_t until);

    // My player record replaces the loaded one.
    void handleRelevantResponse(const nlohmann::json& res) override;

    static GoldenPassController* build(engine::GameObject& owner, InGameControllers& registry);

protected:
    void afterMyRecordRefetched() override;
};
