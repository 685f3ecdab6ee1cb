#pragma once

#include <string>

#include "core/ui/OverlayMenu.h"
#include "engine/Event.h"

namespace engine {
class GameObject;
}

// The quest screen: the open quests of the player as cards, on a quests tab and a challenges tab, the
// main quests first and the other quests (achievements) after their own header. Opened from the HUD's
// quest button. One per in-game scene (IG::questMenu). Main thread.
class QuestMenu final : public OverlayMenu {
public:
    static constexpr const char* HEADER_TEMPLATE = "QuestListHeader";

    // Shows the chosen tab (true: challenges).
    void switchView(bool showChallenges);
    // Rebuilds the list from the quest controller's list.
    void redisplay();

    void onEnable() override;
    void onDisable() override;

    // The menu (closed) under parent, with its card templates registered.
    static QuestMenu* build(engine::GameObject& parent);

    // ---- set when the scene is built
    engine::GameObject* questListParent = nullptr;
    std::string mainQuestPrefab, achievementPrefab;
    // The headers' texts (language tags); each header is made at the top of its part of the list.
    std::string mainQuestsText = "§quests_header_main§", challengesElement = "§quests_header_challenges§",
                achievementsText = "§quests_header_achievements§";
    engine::GameObject *questsActiveIndicator = nullptr, *challengesActiveIndicator = nullptr;
    engine::GameObject *questsAvailableIndicator = nullptr, *challengesAvailableIndicator = nullptr;

    bool showChallenges = false;

private:
    void addHeader(const std::string& text);

    engine::Event<>::Subscription questUpdated;  // while enabled
};
