#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/ui/OverlayMenu.h"

namespace engine {
class GameObject;
}

// The attribution rows of the icons the game uses from an outside vendor, each opening the icon's
// page. Opened from the home menu. One per in-game scene (IG::creditsMenu). Main thread.
class CreditsMenu final : public OverlayMenu {
public:
    static constexpr const char* LINK_ROW_TEMPLATE = "CreditsLinkRow";

    // (text, link) per row, in the order shown: the community-chat, video-channel, photo-channel and
    // mountain icons.
    std::vector<std::pair<std::string, std::string>> urls;

    // ---- set when the scene is built
    std::string link_ = LINK_ROW_TEMPLATE;  // a row: a button whose first child is its label
    engine::GameObject* creditsGrid = nullptr;

    CreditsMenu();

    void openURL(const std::string& link);

    // One row per entry of urls.
    void start() override;

    // The menu (closed) under parent, with its row template registered.
    static CreditsMenu* build(engine::GameObject& parent);
};
