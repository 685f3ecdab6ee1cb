#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/Component.h"
#include "engine/Event.h"

namespace engine {
class GameObject;
}

// Blocks the app with a request to update it when the app's version is below the server's minimum.
// An app-wide component on its own object under the persistent object; the object starts inactive
// and, once shown, is never hidden again.
class AppUpdateOverlay final : public engine::Component {
public:
    // Whether the app's version (the engine's version text) is below minimumVersion, compared part by
    // part at the dots; a missing app part counts as 0, app parts beyond the minimum's are not looked
    // at. A part that is not a plain number counts by its leading digits (none: 0) and is reported.
    static bool isVersionTooLow(std::string_view minimumVersion);
    // False, and the overlay shown, when the app is too old for minimumVersion.
    bool isMyGameVersionOkay(std::string_view minimumVersion);
    // The same with the minimum version in the member "Item3" of a world join answer. An answer
    // without that text is reported and lets the app go on.
    bool isMyGameVersionOkayJoin(const nlohmann::json& joinAnswer);
    // The overlay's button: the app's page in the phone's store.
    void updateAppButtonClicked();

    // Builds the overlay's object (inactive) under the persistent object: a canvas above every other
    // screen with a title, an explanation and the update button.
    static AppUpdateOverlay* build(engine::GameObject& parent);

private:
    engine::Event<>::Subscription updateClicked;  // the button's click, held for the overlay's life
};
