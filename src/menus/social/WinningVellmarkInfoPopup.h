#pragma once

#include "core/ui/OverlayMenu.h"

// The pop-up about the alliance close to winning the world (IG::S->winningVellmarkInfoPopup). So far
// it shows nothing and never refuses to open.
class WinningVellmarkInfoPopup final : public OverlayMenu {};
