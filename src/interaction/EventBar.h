#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/Component.h"

class RealtimeCity;
class ResearchFinishedPopUp;

// The in-game HUD's bar of event buttons: finished research, returned explorers and looted pirate
// bases, each opening its pop-up when tapped. Published as IG::eventBar. So far the buttons are kept
// as records in the order they were added; there are no widgets and no pop-ups yet.
class EventBar final : public engine::Component {
public:
    enum class EventKind { RESEARCH_FINISHED, TUPPES_RETURNED, PIRATEBASE_LOOTED };
    struct EventButton {
        EventKind kind{};
        int32_t id = 0;  // research id, explorer id, or looted base's id
        bool operator==(const EventButton&) const = default;
    };

    // A city's build queue became empty: nothing is shown.
    void showBuildingQueueFinishedEvent(const RealtimeCity& city);
    // A button for the finished research.
    void showResearchFinishedEvent(int32_t researchId);
    // Whether a button for that explorer (by its id) is shown.
    bool isTuppesDisplayed(int32_t tuppesId) const;
    // A button for a returned explorer; its id is recorded as shown.
    void displayTuppesEvent(int32_t tuppesId);
    // Removes every button and the shown explorers, then adds one per explorer of mine whose loot
    // waits and whose expedition has ended, then one per looted pirate base not yet shown.
    void resetEventQueue();

    const std::vector<EventButton>& buttons() const { return events; }

    // Opens the finished-research pop-up for that research (a tap on its button), through the hook the
    // scene builder installs.
    void openResearchFinished(int32_t researchId);
    static inline std::function<void(ResearchFinishedPopUp&, int32_t)> showResearchFinishedPopUp;

    ResearchFinishedPopUp* rFP = nullptr;  // set when the scene is built

private:
    std::vector<EventButton> events;
    std::vector<int32_t> shownTuppes;
};
