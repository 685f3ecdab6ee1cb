#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "account/GameServerInstanceElement.h"
#include "account/VictoryScene.h"
#include "engine/Component.h"
#include "engine/Event.h"

namespace engine {
class GameObject;
class RichText;
}  // namespace engine

// One finished world in the world selection's match history: the world, when it ended, the player's
// place and the alliance's; a tap opens the world's result ("WorldHistoryScene").
class HistoryElement final : public engine::Component {
public:
    // One entry of "getMatchHistory".
    struct HistoryInfoElement {
        struct UserStats {
            int32_t rankPlace = 0;  // 0 = first
            std::string userName;
            std::optional<VictoryScene::Clan> clanResult;
        };
        int32_t serverID = 0;
        int64_t finishedAt = 0;  // Unix ms
        std::string name;
        UserStats userStats;
        GameServerInstanceElement::GameServerInstance::GameServerType type{};  // not read
    };
    static std::optional<std::vector<HistoryInfoElement>> readHistory(const nlohmann::json& j,
                                                                      std::string* error = nullptr);
    // Newest first.
    static void sortEntries(std::vector<HistoryInfoElement>& entries);

    // ---- set when the row is built
    engine::RichText *yourVellmarkLA = nullptr, *yourRankLA = nullptr, *serverName = nullptr,
                     *finishTime = nullptr, *username = nullptr, *userPlace = nullptr, *clanname = nullptr,
                     *clanPlace = nullptr;
    std::vector<engine::GameObject*> userPlaceTrophies, clanPlaceTrophies;
    engine::GameObject* clanParent = nullptr;
    int32_t serverID = 0;

    void setInfo(const HistoryInfoElement& entry);
    void btn_onClick();

    // A row under parent.
    static HistoryElement* build(engine::GameObject& parent);

private:
    engine::Event<>::Subscription clicked;
};
