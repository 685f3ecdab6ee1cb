#pragma once

#include "core/ui/OverlayMenu.h"

// The invitation to invite friends (IG::S->friendInviteMenu). So far only a menu that opens.
class InviteFriendsMenu final : public OverlayMenu {};
