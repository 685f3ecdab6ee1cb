#pragma once

#include <optional>

#include "campaign/CampaignView.h"
#include "engine/Component.h"

// The outcome screen of a level, in its least form: it keeps the final round and shows itself.
// Banners, stars and loot come with the outcome screen.
class CampaignFinishedUI final : public engine::Component {
public:
    void showLevelOutcome(const CampaignView::CampaignRound& round);

    std::optional<CampaignView::CampaignRound> lastRound;
};
