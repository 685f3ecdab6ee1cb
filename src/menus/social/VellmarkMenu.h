#pragma once

#include "core/ui/OverlayMenu.h"

// My own alliance's menu. So far an empty menu.
class VellmarkMenu final : public OverlayMenu {};
