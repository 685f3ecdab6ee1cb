#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/net/ResponsibleBehaviour.h"

namespace engine {
class GameObject;
}
class RealtimeCity;
class SmartButton;

// The in-game HUD's row of event buttons (InGameInteraction::S->eventBar), one for each thing that waits for
// the player: an explorer back with chests, the loot of a destroyed pirate base, a finished research, the
// invitation to invite friends, the request to rate the app and a timed shop offer. A tap opens what
// the button stands for and removes the button. The buttons are the bar's children; the bar is rebuilt
// at scene start and after every explorer answer, and the controllers add single buttons meanwhile.
// Main thread.
class EventBar final : public ResponsibleBehaviour {
public:
    enum class EventKind {
        RESEARCH_FINISHED,
        TUPPES_RETURNED,
        PIRATEBASE_LOOTED,
        INVITE_FRIEND,
        RATE_US,
        TIMED_OFFER
    };
    // What one button stands for; id: the research, the explorer, the looted base's configuration
    // index, 0 for the others.
    struct EventButton {
        EventKind kind{};
        int32_t id = 0;
        bool operator==(const EventButton&) const = default;
    };
    // The record on each button object.
    class Entry final : public engine::Component {
    public:
        EventButton event;
    };

    // The invitation button: an account older than this, at most this many invitations made, the last
    // invitation button tapped longer ago than this.
    static constexpr int64_t INVITE_MIN_ACCOUNT_AGE_MS = 3'600'000;
    static constexpr int32_t INVITE_MAX_INVITATIONS = 4;
    static constexpr int64_t INVITE_INTERVAL_MS = 432'000'000;
    // The rating button: the last one tapped longer ago than this.
    static constexpr int64_t RATE_US_INTERVAL_MS = 86'400'000;
    static constexpr const char* LAST_FRIEND_INVITE_KEY = "last_friend_invite_event-timestamp";
    static constexpr const char* LAST_RATE_US_KEY = "last_rate_us_event-timestamp";
    static constexpr const char* TIMED_OFFER_PREFIX = "timed_offer_";
    static constexpr const char* COLLECT_PIRATE_LOOT_ROUTE = "collectPirateLoot";

    // ---- set when the scene is built: the button templates, each with a SmartButton on its root;
    // the research button has two labels, child 1 its name and child 2 its status.
    std::string pirateLootEventPrefab = "EventBar/PirateLoot";
    std::string tuppesEventPrefab = "EventBar/Tuppes";
    std::string researchFinishedEventPrefab = "EventBar/ResearchFinished";
    std::string inviteFriendPrefab = "EventBar/InviteFriend";
    std::string rateUsPrefab = "EventBar/RateUs";
    std::string timedOfferPrefab = "EventBar/TimedOffer";
    // Sets the research on the menus' research-finished pop-up and opens it without stacking; the scene
    // builder sets it with the pop-up. Empty: the button opens nothing.
    std::function<void(int32_t researchId)> showResearchFinishedPopUp;

    std::vector<int32_t> displayedTuppiEvents;  // explorers with a button now
    bool timedOfferClicked = false;             // no timed-offer button again in this scene

    // What the bar opens in the layers above; installLayerHooks() fills them, an empty hook does
    // nothing (a tutorial test answers false).
    struct Hooks {
        std::function<bool()> inAnyTutorial;
        std::function<void()> openFriendInviteMenu;  // without stacking
        std::function<void()> openRateUsMenu;        // without stacking
        std::function<void()> openToBuyTimedOffer;
    };
    static inline Hooks hooks;

    // Removes every button, then adds those of the returned explorers (in array order), of the looted
    // pirate bases, the invitation, the rating request and the timed offer, as far as each is due.
    void resetEventQueue();
    // The button of a returned explorer; its id is recorded as shown.
    void displayTuppesEvent(int32_t tuppesId);
    bool isTuppesDisplayed(int32_t tuppesId) const;
    // A button for the finished research, unless a tutorial runs.
    void showResearchFinishedEvent(int32_t researchId);
    // A city's build queue finished an upgrade: nothing is shown.
    void showBuildingQueueFinishedEvent(const RealtimeCity& city);

    // The buttons shown, in their order in the bar.
    std::vector<EventButton> buttons() const;
    // The SmartButton of the first shown button of that kind and id; null when none.
    SmartButton* findButton(EventButton event) const;

    // Buttons stand in one column from the bar's top, this far apart (layout units).
    static constexpr float BUTTON_SPACING = 64.0f;

    // ---- engine calls
    void start() override;
    // The shown buttons close up after one went.
    void update(float dt) override;

    // A bar under parent with its templates registered (when the engine does not know them yet).
    static EventBar* build(engine::GameObject& parent);
    static void registerTemplates(engine::Engine& e);

private:
    // A button from the template under the bar, recorded as event; its tap runs onTap and then
    // destroys the button, unless onTap answers false. Null when the template is unknown (reported).
    engine::GameObject* addButton(const std::string& prefab, EventButton event, std::function<bool()> onTap);
    void onTuppesTapped(int32_t tuppesId, engine::GameObject* button);
    bool timedOfferDue() const;
};
