#pragma once

#include "core/net/ResponsibleBehaviour.h"

// The level menu of the campaign, in its least form: an object shown over the scene while no level
// is played. Its level buttons and rules window come with the level menu.
class CampaignMenu final : public ResponsibleBehaviour {};
