#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/app/UiStorage.h"
#include "engine/Component.h"
#include "engine/Event.h"

class SmartText;
namespace engine {
class Engine;
class GameObject;
class Image;
}  // namespace engine

// One row of a player or alliance list: the rankings' player and alliance rows and the alliance
// menus' member and alliance rows. The list that makes the row fills it with setInfo and says what a
// tap does. Main thread.
class PlayerOrVellmarkElement final : public engine::Component {
public:
    enum class ElementType : int32_t {
        RANKING_PLAYER = 0,
        RANKING_VELLMARK = 1,
        VELLMARK_PLAYER = 2,
        VELLMARK_VELLMARK = 3
    };

    static constexpr int32_t NO_PLACE = -2;
    // A member row names the last time online only when it lies further back than this.
    static constexpr int64_t LAST_ONLINE_SHOWN_AFTER_MS = 129'600'000;  // 36 hours

    // ---- set when the row is built
    SmartText *name = nullptr, *rank_points_value = nullptr, *members = nullptr, *civName = nullptr,
              *diamondsAmount = nullptr, *memberText = nullptr, *lastTimeOnline = nullptr, *place = nullptr;
    engine::Image *icon = nullptr, *backgroundIcon = nullptr, *civIcon = nullptr,
                  *civBackgroundIcon = nullptr;
    engine::GameObject* trophy = nullptr;           // one hidden child per trophy: places 0, 1, 2
    engine::GameObject* diamondsRewards = nullptr;  // the gem badge, hidden without a reward
    engine::Image* background = nullptr;  // the row's own image (the player lists mark the own row on it)
    engine::Image* frame = nullptr;       // the image of child 0 (the alliance lists mark the own row on it)

    // Texts are shown as given (callers escape names). place is 0-based, NO_PLACE for none; card may be
    // null; lastOnlineMs below 1 is none; diamonds 0 is no reward.
    void setInfo(ElementType type, const std::string& nameText, const std::string& pointsText,
                 const std::string& iconSprite, const std::string& membersText,
                 const std::string& backgroundIconSprite, const std::string& memberTextText,
                 int32_t placeIndex, const UiStorage::CardInfo* card, int64_t lastOnlineMs, int32_t diamonds);
    // Shows the trophy of places 0 to 2.
    void showTrophies(int32_t placeIndex);

    // What a tap on the row does (replaces the previous one).
    void setOnTapped(std::function<void()> tapped);

    // A row under parent, every part hidden or empty until setInfo.
    static PlayerOrVellmarkElement* build(engine::GameObject& parent,
                                          std::string objectName = "PlayerOrVellmarkElement");
    // The engine template of that row under this name (once).
    static void registerTemplate(engine::Engine& e, const std::string& templateName);

private:
    static PlayerOrVellmarkElement* fill(engine::GameObject& root);

    std::function<void()> onTapped;
    engine::Event<>::Subscription tap;  // the row button's click
};
