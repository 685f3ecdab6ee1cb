/*
 * Decides how the campaign scene opens, from one server answer and the player's progress. The
 * answer passes three checks in turn (status, document shape, rules), and a failure at one of them
 * leads through leaveForServerSelect to the world selection. Once the rules are in, the code
 * either starts the fade over the menu or enters level 0 directly.
 */
#include "campaign/CampaignAufblende.h"

#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "account/G.h"
#include "account/GlobalMeManager.h"
#include "campaign/CS.h"
#include "campaign/CampaignMenu.h"
#include "campaign/CampaignView.h"
#include "campaign/CoverFade.h"
#include "core/audio/MainSoundSystem.h"
#include "core/net/MyTaskManager.h"
#include "core/net/WebanswerSmall.h"
#include "core/ui/UiBuild.h"
#include "engine/Animator.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Image.h"
#include "world/rules/ConfigManager.h"

namespace {

// An empty reason means the failure was reported before, so only the scene change remains.
void leaveForServerSelect(const std::string& why) {
    if (!why.empty()) MyTaskManager::reportException(std::runtime_error("getConfigFile: " + why));
    if (G::S) G::S->engine().loadScene("ServerSelectScene");
}

}  // namespace

void CampaignAufblende::start() {
    requestWithCallbackOnMe(false, "getConfigFile", [this](const WebanswerSmall& a) { onConfigAnswer(a); });
}

void CampaignAufblende::update(float) {
    // The cover stays active during the fade so that its animation can run; this ends it when the
    // alpha has dropped far enough.
    if (image && image->color.a <= CoverFade::FADED_ALPHA) gameObject().setActive(false);
}

void CampaignAufblende::onConfigAnswer(const WebanswerSmall& answer) {
    // The request layer has reported an unexpected status already.
    if (!answer.asExpected()) return leaveForServerSelect("");
    // With exceptions off, a missing or malformed text gives a discarded value, which fails the
    // is_object check below instead of throwing.
    const nlohmann::json doc = nlohmann::json::parse(answer.text.value_or(""), nullptr, false);
    // A document without levels would leave the menu with nothing to play: as unusable as a failed answer.
    if (!doc.is_object() || !doc.contains("campaignLevels") || !doc["campaignLevels"].is_array())
        return leaveForServerSelect("the answer is no campaign document with \"campaignLevels\"");
    std::string error;
    if (!ConfigManager::initWorldConfig(doc, -1, &error))
        return leaveForServerSelect("the campaign's rules do not read: " + error);

    const GlobalMeManager* me = G::S ? G::S->globalMeManager : nullptr;
    // Progress {2, 0} opens the menu, while {0, 0}, an empty list or an account that is not loaded
    // counts as a new player.
    const bool firstLevelDone = me && me->globalMe && !me->globalMe->campaignProgress.empty() &&
                                me->globalMe->campaignProgress.front() != 0;
    CS* cs = CS::S;
    if (firstLevelDone) {
        if (animator) animator->setTrigger("Close");
        if (cs && cs->campaignMenu) cs->campaignMenu->gameObject().setActive(true);
        return;
    }
    // A new player goes straight into level 0, the level with the campaign tutorial.
    if (cs && cs->fullScreenMenuParent) cs->fullScreenMenuParent->setActive(false);
    // No fade here: the cover is switched off directly, before the view is entered.
    gameObject().setActive(false);
    if (cs && cs->campaignView) {
        // The level is chosen before enterView, which takes no level of its own.
        cs->campaignView->setLevelId(0);
        cs->campaignView->enterView();
    }
    if (G::S && G::S->mainSoundSystem) G::S->mainSoundSystem->startCampaignMusic();
}

CampaignAufblende* CampaignAufblende::build(engine::GameObject& parent) {
    engine::GameObject* cover = UiBuild::object(parent, "CampaignAufblende");
    auto* a = cover->addComponent<CampaignAufblende>();
    a->image = cover->addComponent<engine::Image>();
    a->image->color = engine::Color::black;
    a->animator = cover->addComponent<engine::Animator>();
    a->animator->addParameter("Close", engine::Animator::ParameterType::TRIGGER);
    auto* fade = cover->addComponent<CoverFade>();
    fade->animator = a->animator;
    fade->image = a->image;
    UiBuild::fill(*cover);
    return a;
}
