#pragma once

#include <string>

#include "core/ui/OverlayMenu.h"

// The list of alliances, for a player without one. So far an empty menu that opens for a tag.
class VellmarksMenu final : public OverlayMenu {
public:
    // Opens the directory on the alliance of that tag (over the open menus, or in their place).
    void openClan(const std::string& tag, bool openOnTop) {
        openedClanTag = tag;
        open(openOnTop);
    }

    std::string openedClanTag;  // the tag of the last openClan
};
