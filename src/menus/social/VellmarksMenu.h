#pragma once

#include "core/ui/OverlayMenu.h"

// The list of alliances, for a player without one. So far an empty menu.
class VellmarksMenu final : public OverlayMenu {};
