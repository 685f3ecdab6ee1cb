#include "interaction/SharedCanvasController.h"

#include <algorithm>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "core/app/G.h"
#include "core/app/UiStorage.h"
#include "core/audio/MainSoundSystem.h"
#include "core/audio/SoundStorage.h"
#include "core/geometry/Utils.h"
#include "core/net/MyTaskManager.h"
#include "core/storage/SettingsManager.h"
#include "core/types/GlobalResource.h"
#include "core/types/LocalResource.h"
#include "core/ui/OverlayMenu.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "core/ui/StackedActivate.h"
#include "core/ui/UiBuild.h"
#include "engine/Animator.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "interaction/CivSelectMenu.h"
#include "map/objects/FlyingUI.h"
#include "map/views/CEO.h"
#include "map/views/IG.h"
#include "world/actions/ResearchController.h"
#include "world/model/LoadedWorld.h"
#include "world/model/LocalMe.h"
#include "world/model/PlayerManager.h"
#include "world/model/ResourceManager.h"
#include "world/rules/ConfigManager.h"

namespace {

constexpr int64_t COUNTDOWN_ENDS_BEFORE_ROUND_MS = 1'000;
constexpr int32_t CASUAL_WORLD_TYPE = 1;
constexpr const char* FLYING_RESOURCE_TEMPLATE = "FlyingResource";

void report(const std::string& message) {
    MyTaskManager::reportException(std::runtime_error(message));
}

void setActive(engine::GameObject* o, bool on) {
    if (o) o->setActive(on);
}

void playSound(const SoundStorage::Sound SoundStorage::*sound) {
    if (G::S && G::S->mainSoundSystem && G::S->soundStorage)
        G::S->mainSoundSystem->playGlobalSound(G::S->soundStorage->*sound);
}

void leaveScene(const std::string& sceneName) {
    if (IG::S && IG::S->ceo) IG::S->ceo->slowSceneLeave(sceneName, false);
}

}  // namespace

// ---- called from other parts

void SharedCanvasController::rattleResource(GlobalResource res, float amount) {
    const auto r = static_cast<size_t>(res);
    if (r >= rattlingResources.size()) return;
    rattlingResources[r] += amount;
    rattlingResourcesTimeLeft[r] = rattleTime;
}

void SharedCanvasController::spawnAndFlyInResource(std::optional<GlobalResource> global,
                                                   std::optional<LocalResource> local,
                                                   engine::GameObject& elementParent, int32_t amount) {
    const UiStorage* ui = G::S ? G::S->uiStorage : nullptr;
    const std::string* sprite = nullptr;
    engine::Vector3 target = engine::Vector3::zero;
    if (global) {
        if (ui) sprite = ui->getGlobalResourceSprite(*global);
        if (SmartText* label = labelOf(*global)) target = label->gameObject().transform().position();
    } else if (local) {
        if (ui) sprite = ui->getLocalResourceSprite(*local);
        if (flyingLocalResourceTarget) target = flyingLocalResourceTarget->transform().position();
    }
    const int32_t n = std::max(1, std::min(amount, FLY_MAX_ICONS));
    const int32_t spread = std::max(FLY_MIN_SPREAD, FLY_SPREAD_PER_ICON * n);
    std::uniform_int_distribution<int32_t> offset(-spread, spread - 1);
    const float hudZ = gameObject().transform().position().z;
    for (int32_t k = 0; k < n; ++k) {
        engine::GameObject* icon = engine().instantiate(flyingResourcePrefab, &elementParent);
        if (!icon) {
            report("HUD: no flying resource template \"" + flyingResourcePrefab + "\"");
            return;
        }
        icon->setParent(&gameObject(), true);
        if (auto* image = icon->getComponent<engine::Image>(); image && sprite) image->spriteName = *sprite;
        const engine::Vector3 from = icon->transform().position();
        const float dx = static_cast<float>(offset(Utils::prng()));
        const float dy = static_cast<float>(offset(Utils::prng()));
        auto* flying = icon->getComponent<FlyingUI>();
        if (!flying) flying = icon->addComponent<FlyingUI>();
        flying->takeoff({from.x + dx, from.y + dy, hudZ}, target);
    }
}

void SharedCanvasController::flyInChest(engine::GameObject& element) {
    element.setParent(&gameObject(), true);
    auto* flying = element.getComponent<FlyingUI>();
    if (!flying) flying = element.addComponent<FlyingUI>();
    flying->takeoff(flyingChestTarget ? flyingChestTarget->transform().position() : engine::Vector3::zero);
}

void SharedCanvasController::updateRankPointDisplay() {
    if (LocalMe* me = PlayerManager::findMyself())
        setLabel(points, Utils::roundValue(static_cast<float>(me->rank_points), false));
}

void SharedCanvasController::onVellmarkButtonClicked() {
    std::shared_ptr<Clan> clan;
    try {
        clan = PlayerManager::getMyClan();
    } catch (const std::runtime_error& e) {
        report(std::string("HUD alliance button: ") + e.what());
    }
    OverlayMenu* menu = clan ? vellmarkMenu : vellmarksMenu;
    if (menu) menu->open(false);
}

void SharedCanvasController::closeMenuButtonRow() {
    lastAnimatedMs = Utils::Now();
    buttonsBarOpen = false;
    if (menuButtons) {
        menuButtons->setBool("Open", false);
        menuButtons->setBool("Close", true);
    }
}

// ---- bound to buttons

void SharedCanvasController::onMenuButtonPressed() {
    lastAnimatedMs = Utils::Now();
    buttonsBarOpen = !buttonsBarOpen;
    if (menuButtons) {
        menuButtons->setBool("Open", buttonsBarOpen);
        menuButtons->setBool("Close", !buttonsBarOpen);
    }
    const LocalMe* me = PlayerManager::findMyself();
    setActive(profileButtonInvitationsIndicator, me && !me->invitations.empty());
}

void SharedCanvasController::onPowerButtonClicked() {
    if (showRank) showRank->setActive(!showRank->activeSelf());
}

void SharedCanvasController::changeShowRates() {
    showRates = !showRates;
    redisplayResourceBar();
}

void SharedCanvasController::openOrCloseQuestsQueue() {
    if (questParent)
        if (auto* animator = questParent->getComponent<engine::Animator>())
            animator->setBool("Opened", !questsQueueOpened);
    questsQueueOpened = !questsQueueOpened;
}

void SharedCanvasController::closeDeathNotification() {
    setActive(youHaveBeenDefeatedNotification, false);
    setActive(youHaveBeenDefeatedOverlay, true);
}

void SharedCanvasController::onDeathLeaveClicked() {
    leaveAfterDeath();
}

void SharedCanvasController::onDeathLeaveToCasualClicked() {
    SettingsManager::writeGlobalDiskSetting("preferred_world_type", CASUAL_WORLD_TYPE);
    leaveAfterDeath();
}

void SharedCanvasController::leaveAfterDeath() {
    auto enable = [this](bool on) {
        if (clearDeathConfirmButton) clearDeathConfirmButton->setInteractable(on);
        if (clearDeathSwitchToCasualConfirmButton) clearDeathSwitchToCasualConfirmButton->setInteractable(on);
    };
    enable(false);
    requestWithCallbackOnMe(false, "clearDeath", [enable](const WebanswerSmall& answer) {
        if (!answer.asExpected()) {
            enable(true);
            return;
        }
        SettingsManager::writeGlobalDiskSetting("last_played_server_instance_id", nullptr);
        leaveScene("ServerSelectScene");
    });
}

void SharedCanvasController::onSpawnSelectClicked() {
    // Closed without a choice: the choice comes first.
    if (CivSelectMenu::selectedCiv == -1) {
        if (IG::S && IG::S->civSelectMenu) IG::S->civSelectMenu->open(false);
        return;
    }
    const LocalMe* me = PlayerManager::findMyself();
    if (!me) return;
    if (chooseSpawnLocationConfirmButton) chooseSpawnLocationConfirmButton->setInteractable(false);
    const nlohmann::json body = {{"Item1", me->capitalPosition.toText()},
                                 {"Item2", CivSelectMenu::selectedCiv}};
    requestWithCallbackOnMe(
        false, "chooseSpawnTile",
        [](const WebanswerSmall& answer) {
            leaveScene(answer.asExpected() ? "GameLoadingScene" : "ServerSelectScene");
        },
        body.dump());
}

// ---- the resource bar

SmartText* SharedCanvasController::labelOf(GlobalResource res) const {
    switch (res) {
        case GlobalResource::GOLD:
            return globalGoldValue;
        case GlobalResource::IRON:
            return globalIronValue;
        case GlobalResource::SCIENCE:
            return globalScienceValue;
        case GlobalResource::HORSE:
            return globalHorsesValue;
        case GlobalResource::DIAMOND:
            return globalDiamondsValue;
        case GlobalResource::CROWN:
            return globalCrownsValue;
    }
    return nullptr;
}

void SharedCanvasController::setLabel(SmartText* label, const std::string& text) {
    if (label && label->label()) label->label()->text = text;
}

void SharedCanvasController::redisplayResourceBar() {
    try {
        for (int32_t r = 0; r < static_cast<int32_t>(rattlingResources.size()); ++r) {
            const auto res = static_cast<GlobalResource>(r);
            const bool amountOnly = res == GlobalResource::CROWN || res == GlobalResource::DIAMOND;
            if (showRates && !amountOnly) {
                setLabel(labelOf(res),
                         "<color=green>" +
                             Utils::roundValue(ResourceManager::getGlobalResRateTotal(res), false) +
                             "</color>/ h");
            } else {
                const float shown =
                    ResourceManager::getGlobalResStorage(res) - rattlingResources[static_cast<size_t>(r)];
                setLabel(labelOf(res), Utils::roundValue(shown, false));
            }
        }
    } catch (const std::exception& e) {
        // Once: the bar is redisplayed every second and would repeat it.
        if (!resourceBarFailed) report(std::string("HUD resource bar: ") + e.what());
        resourceBarFailed = true;
    }
}

// ---- engine calls

void SharedCanvasController::awake() {
    OverlayMenuServices::setHud(this, lifeToken());
}

void SharedCanvasController::onEnable() {
    showRates = false;
    redisplayResourceBar();
    if (!LoadedWorld::state()) return;
    const LocalMe* me = PlayerManager::findMyself();
    const bool newItems =
        me && me->chests &&
        std::any_of(me->chests->begin(), me->chests->end(), [](int32_t c) { return c >= 1; });
    setActive(newItemsIndicator, newItems);
    setActive(newInvitationsOrItemsIndicator, newItems || (me && !me->invitations.empty()));
}

void SharedCanvasController::start() {
    auto* state = LoadedWorld::state();
    if (!state) return;
    setLabel(roundCURR, std::to_string(state->current_GLOBAL_Round));
    if (state->serverState == GameServerStatus::ERROR_MODE) {
        if (nextRoundIn) nextRoundIn->setTaggedText("§round-calculation-paused-error-mode§");
    } else if (state->serverState == GameServerStatus::FINISHED) {
        if (nextRoundInPrefix)
            nextRoundInPrefix->setTaggedText("§round-calculation-paused-server-finished-mode§");
    } else if (IG::S && CEO::isNighttime()) {
        if (nextRoundInPrefix) nextRoundInPrefix->setTaggedText("§round-calculation-nighttime-mode§");
    }
    if (LocalMe* me = PlayerManager::findMyself()) {
        setLabel(rankValueText, std::to_string(me->getRankPlace_EXPENSIVE() + 1));
        updateRankPointDisplay();
    }
    if (state->playerState == RemotePlayerState::DEFEAT) {
        setActive(youHaveBeenDefeatedParent, true);
        setActive(youHaveBeenDefeatedNotification, true);
        setActive(youHaveBeenDefeatedOverlay, false);
    }
    showMorale();
}

void SharedCanvasController::showMorale() {
    const LocalMe* me = PlayerManager::findMyself();
    if (!me) return;
    setLabel(moralValue, std::to_string(me->happiness));
    const UiStorage* ui = G::S ? G::S->uiStorage : nullptr;
    // Colour index 0 golden, 1 neutral, 2 angry.
    size_t mood = 1;
    if (me->happiness > GOLDEN_MORALE_ABOVE) {
        mood = 0;
    } else if (me->happiness < 0) {
        mood = 2;
    }
    setActive(goldenMoralSmileyEffect, mood == 0);
    if (!moralSmiley || !ui) return;
    moralSmiley->spriteName = mood == 0 ? ui->goldenSmiley : mood == 1 ? ui->neutralSmiley : ui->angrySmiley;
    if (mood < ui->moralColors.size()) moralSmiley->color = ui->moralColors[mood];
}

void SharedCanvasController::update(float dt) {
    auto* state = LoadedWorld::state();
    if (state && state->serverState != GameServerStatus::ERROR_MODE) {
        const int64_t left = state->nextRoundAt - Utils::Now();
        setLabel(nextRoundIn, Utils::formatTime(left - COUNTDOWN_ENDS_BEFORE_ROUND_MS));
        if (left >= GONG_FROM_MS && left <= GONG_UNTIL_MS && !gongstarted) {
            gongstarted = true;
            if (!OverlayMenu::anyOpenThatPreventSceneLeave()) playSound(&SoundStorage::countdown);
            if (nextRoundIn && nextRoundIn->label()) nextRoundIn->label()->color = {1.f, 0.f, 0.f, 1.f};
        }
    }

    lastUpdate -= dt;
    bool counting = false;
    for (size_t r = 0; r < rattlingResources.size(); ++r) {
        if (rattlingResources[r] == 0.f) continue;
        counting = true;
        const float timeLeft = rattlingResourcesTimeLeft[r];
        const float after = std::max(0.f, timeLeft - dt);
        rattlingResources[r] = timeLeft > 0.f ? rattlingResources[r] * (after / timeLeft) : 0.f;
        rattlingResourcesTimeLeft[r] = after;
    }
    if (counting || lastUpdate <= 0.f) {
        lastUpdate = 1.f;
        redisplayResourceBar();
    }
    updateResearchProgress();
}

void SharedCanvasController::updateResearchProgress() {
    if (!LoadedWorld::state()) return;
    const LocalMe* me = PlayerManager::findMyself();
    if (!me) return;
    if (me->runningResearch.empty()) {
        setActive(ifResearchActive, false);
        return;
    }
    const auto& [researchId, finishMs, level] = me->runningResearch.front();
    const int64_t left = finishMs - Utils::Now();
    if (left < 1) return;  // the controller finishes the head entry
    setActive(ifResearchActive, true);
    if (!activeResearchFill || !IG::S || !IG::S->researchController) return;
    try {
        const auto& levels = ConfigManager::getResearchConfig(researchId).levels;
        const auto next = static_cast<size_t>(IG::S->researchController->getScienceLevel(researchId) + 1);
        if (next >= levels.size() || levels[next].duration <= 0) return;
        activeResearchFill->fillAmount = static_cast<float>(left) / static_cast<float>(levels[next].duration);
    } catch (const std::exception& e) {
        report(std::string("HUD research progress: ") + e.what());
    }
}

// ---- the scene's objects

namespace {

void registerFlyingResource(engine::Engine& e) {
    if (e.templates().has(FLYING_RESOURCE_TEMPLATE)) return;
    e.templates().registerTemplate(FLYING_RESOURCE_TEMPLATE, [](engine::GameObject& root) {
        root.addComponent<engine::RectTransform>();
        root.addComponent<engine::Image>();
        root.addComponent<FlyingUI>();
    });
}

}  // namespace

SharedCanvasController* SharedCanvasController::build(engine::GameObject& canvas) {
    registerFlyingResource(canvas.engine());
    auto* hud = canvas.addComponent<SharedCanvasController>();
    engine::GameObject* root = UiBuild::object(canvas, "HUD");
    hud->flyingResourcePrefab = FLYING_RESOURCE_TEMPLATE;

    engine::GameObject* round = UiBuild::object(*root, "Round");
    hud->roundCURR = SmartText::build(*round, "RoundNumber", "");
    hud->nextRoungInButton = SmartButton::build(*round, "NextRoundButton");
    hud->nextRoundInPrefix = SmartText::build(hud->nextRoungInButton->gameObject(), "NextRoundPrefix", "");
    hud->nextRoundIn = SmartText::build(hud->nextRoungInButton->gameObject(), "NextRoundIn", "");

    engine::GameObject* rank = UiBuild::object(*root, "Rank");
    SmartButton* power = SmartButton::build(*rank, "PowerButton");
    power->bindEditorListener([hud] { hud->onPowerButtonClicked(); });
    hud->points = SmartText::build(*rank, "Points", "");
    hud->showRank = UiBuild::object(*rank, "ShowRank");
    hud->rankValueText = SmartText::build(*hud->showRank, "RankPlace", "");

    engine::GameObject* morale = UiBuild::object(*root, "Morale");
    hud->moralSmiley = morale->addComponent<engine::Image>();
    hud->goldenMoralSmileyEffect = UiBuild::object(*morale, "GoldenEffect", false);
    hud->moralValue = SmartText::build(*morale, "MoraleValue", "");

    engine::GameObject* bar = UiBuild::object(*root, "Resources");
    SmartButton* rates = SmartButton::build(*bar, "RatesButton");
    rates->bindEditorListener([hud] { hud->changeShowRates(); });
    hud->globalGoldValue = SmartText::build(*bar, "Gold", "");
    hud->globalIronValue = SmartText::build(*bar, "Iron", "");
    hud->globalScienceValue = SmartText::build(*bar, "Science", "");
    hud->globalHorsesValue = SmartText::build(*bar, "Horses", "");
    hud->globalDiamondsValue = SmartText::build(*bar, "Gems", "");
    hud->globalCrownsValue = SmartText::build(*bar, "Crowns", "");
    hud->flyingLocalResourceTarget = UiBuild::object(*root, "LocalResourceTarget");
    hud->flyingChestTarget = UiBuild::object(*root, "ChestTarget");

    hud->ifResearchActive = UiBuild::object(*root, "Research", false);
    hud->activeResearchFill = UiBuild::object(*hud->ifResearchActive, "Fill")->addComponent<engine::Image>();

    engine::GameObject* row = UiBuild::object(*root, "MenuButtons");
    hud->allMenuButtons = row;
    hud->menuButtons = row->addComponent<engine::Animator>();
    hud->menuButtons->addParameter("Open", engine::Animator::ParameterType::BOOL);
    hud->menuButtons->addParameter("Close", engine::Animator::ParameterType::BOOL, 1.f);
    hud->menuButtonRowStackedActivate = StackedActivate::build(*row);
    hud->buttonRowOpenButton = SmartButton::build(*row, "OpenRow");
    hud->buttonRowOpenButton->bindEditorListener([hud] { hud->onMenuButtonPressed(); });
    hud->newInvitationsOrItemsIndicator =
        UiBuild::object(hud->buttonRowOpenButton->gameObject(), "NewIndicator", false);
    hud->researchMenuButton = SmartButton::build(*row, "ResearchButton");
    hud->researchButtonStackedActivate = StackedActivate::build(hud->researchMenuButton->gameObject());
    hud->premiumMenuButton = SmartButton::build(*row, "PremiumButton");
    hud->vellmarkMenuButton = SmartButton::build(*row, "VellmarkButton");
    hud->vellmarkMenuButton->bindEditorListener([hud] { hud->onVellmarkButtonClicked(); });
    hud->profileButtonInvitationsIndicator =
        UiBuild::object(hud->vellmarkMenuButton->gameObject(), "InvitationsIndicator", false);
    hud->craftingMenuButton = SmartButton::build(*row, "CraftingButton");
    hud->newItemsIndicator =
        UiBuild::object(hud->craftingMenuButton->gameObject(), "NewItemsIndicator", false);
    hud->campaignMenuButton = SmartButton::build(*row, "CampaignButton");
    hud->profileButton = SmartButton::build(*row, "ProfileButton");
    hud->rankingButton = SmartButton::build(*row, "RankingButton");

    hud->questParent = UiBuild::object(*root, "Quests");
    hud->questParent->addComponent<engine::Animator>()->addParameter(
        "Opened", engine::Animator::ParameterType::BOOL, 1.f);
    hud->questButtonStackedActivate = StackedActivate::build(*hud->questParent);
    hud->questButton = SmartButton::build(*hud->questParent, "QuestButton");
    hud->questButton->bindEditorListener([hud] { hud->openOrCloseQuestsQueue(); });
    hud->claimableQuestNumber = SmartText::build(hud->questButton->gameObject(), "Claimable", "");
    hud->questElementsGrid = UiBuild::object(*hud->questParent, "QuestElements");

    // The defeat notice: first the notification with its two ways out, then the overlay it leaves.
    hud->youHaveBeenDefeatedParent = UiBuild::object(*root, "Defeated", false);
    hud->youHaveBeenDefeatedNotification = UiBuild::object(*hud->youHaveBeenDefeatedParent, "Notification");
    SmartText::build(*hud->youHaveBeenDefeatedNotification, "Text", "§you-have-been-defeated§");
    hud->clearDeathConfirmButton = SmartButton::build(*hud->youHaveBeenDefeatedNotification, "Leave");
    hud->clearDeathConfirmButton->bindEditorListener([hud] { hud->onDeathLeaveClicked(); });
    hud->clearDeathSwitchToCasualConfirmButton =
        SmartButton::build(*hud->youHaveBeenDefeatedNotification, "LeaveToCasual");
    hud->clearDeathSwitchToCasualConfirmButton->bindEditorListener(
        [hud] { hud->onDeathLeaveToCasualClicked(); });
    SmartButton* later = SmartButton::build(*hud->youHaveBeenDefeatedNotification, "Close");
    later->bindEditorListener([hud] { hud->closeDeathNotification(); });
    hud->youHaveBeenDefeatedOverlay = UiBuild::object(*hud->youHaveBeenDefeatedParent, "Overlay", false);
    return hud;
}
