#include "map/views/MapView.h"

#include <algorithm>
#include <iterator>

#include <nlohmann/json.hpp>

#include "account/EditorLogin.h"
#include "core/storage/SettingsManager.h"
#include "world/loading/GameStateLoader.h"

namespace {

constexpr const char* MAX_EVER_LOADED = "maxEverLoadedRoundIndex";

}  // namespace

int32_t MapView::getKnownRoundCount() {
    const auto& state = GameStateLoader::currState;
    return state ? static_cast<int32_t>(state->ticksperRound.size()) : 0;
}

int32_t MapView::getTickCountOfRoundIndex(int32_t index) {
    const auto& state = GameStateLoader::currState;
    if (!state || index < 0 || index >= static_cast<int32_t>(state->ticksperRound.size())) return 0;
    return std::next(state->ticksperRound.begin(), index)->second;
}

void MapView::init(bool forceSkipToLastTick) {
    const int32_t count = getKnownRoundCount();
    if (count == 0) {
        currentRoundIndex = 0;
        currentTick = 0;
        return;
    }
    const int32_t newest = count - 1;
    int32_t index = newest;
    if (!forceSkipToLastTick) {
        const nlohmann::json stored = SettingsManager::readWorldRemoteSetting(MAX_EVER_LOADED);
        if (stored.is_number_integer())
            index = static_cast<int32_t>(std::clamp<int64_t>(stored.get<int64_t>(), 0, newest));
    }
    currentRoundIndex = index;
    currentTick = std::max(0, getTickCountOfRoundIndex(index) - 1);
    if (!EditorLogin::dontKickUser) SettingsManager::writeWorldRemoteSetting(MAX_EVER_LOADED, newest);
}
