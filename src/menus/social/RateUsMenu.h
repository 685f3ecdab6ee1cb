#pragma once

#include "core/ui/OverlayMenu.h"

// The request to rate the app (IG::S->rateUsMenu). So far only a menu that opens.
class RateUsMenu final : public OverlayMenu {};
