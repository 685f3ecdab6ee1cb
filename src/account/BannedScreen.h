#pragma once

#include <cstdint>
#include <string>

#include "engine/Component.h"
#include "engine/Event.h"

class SmartText;
namespace engine {
class GameObject;
}

// The notice that ends the login chain for a banned account: until when, and why. Its only button
// opens the community chat; there is no way back into the game. A screen of the start scene (AS).
class BannedScreen final : public engine::Component {
public:
    SmartText* banTime = nullptr;
    SmartText* banReason = nullptr;

    // Shows the notice for the signed-in account's ban.
    void open();
    void joinDCButtonPressed();

    // "Banned until: " + the local time one hour after bannedUntil as "yyyy-MM-dd HH".
    static std::string banTimeText(int64_t bannedUntilMs, int timeZoneOffsetMinutes);

    // The notice's object "BannedScreen" under parent, hidden.
    static BannedScreen* build(engine::GameObject& parent);
};
