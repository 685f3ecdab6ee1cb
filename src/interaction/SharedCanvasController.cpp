/*
 * Builds and runs the in-game HUD: round countdown, rank, morale, resource bar, menu buttons,
 * quest queue and defeat notice. build lays out the objects and binds the buttons; onEnable and
 * start fill what changes rarely, and update drives the countdown, the research bar and the
 * resource amounts. Gains are shown by holding back part of the stored amount in
 * rattlingResources, which update lets run down to zero while redisplayResourceBar subtracts it.
 * Icons flown in from elsewhere aim at the same labels, or at marker objects created in build.
 */
#include "interaction/SharedCanvasController.h"

#include <algorithm>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "account/G.h"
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
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/VerticalLayoutGroup.h"
#include "engine/ui/RichText.h"
#include "interaction/CivSelectMenu.h"
#include "map/objects/FlyingUI.h"
#include "map/views/CEO.h"
#include "interaction/InGameInteraction.h"
#include "world/actions/ResearchController.h"
#include "world/model/LoadedWorld.h"
#include "world/model/LocalMe.h"
#include "world/model/PlayerManager.h"
#include "world/model/ResourceManager.h"
#include "world/rules/ConfigManager.h"

namespace {

// Subtracted from the displayed time, so with 61,000 ms left the label shows 60 seconds and it
// reaches zero one second before the round is due.
constexpr int64_t COUNTDOWN_ENDS_BEFORE_ROUND_MS = 1'000;
constexpr int32_t CASUAL_WORLD_TYPE = 1;
constexpr const char* FLYING_RESOURCE_TEMPLATE = "FlyingResource";

void report(const std::string& message) {
    MyTaskManager::reportException(std::runtime_error(message));
}

void setActive(engine::GameObject* o, bool on) {
    if (o) o->setActive(on);
}

// Takes a pointer to a member instead of the sound itself, so SoundStorage is dereferenced only
// after the checks for null.
void playSound(const SoundStorage::Sound SoundStorage::*sound) {
    if (G::S && G::S->mainSoundSystem && G::S->soundStorage)
        G::S->mainSoundSystem->playGlobalSound(G::S->soundStorage->*sound);
}

// Goes through the CEO so that the scene is left slowly; without a CEO the call does nothing.
void leaveScene(const std::string& sceneName) {
    if (InGameInteraction::S && InGameInteraction::S->ceo)
        InGameInteraction::S->ceo->slowSceneLeave(sceneName, false);
}

}  // namespace

// ---- called from other parts

void SharedCanvasController::rattleResource(GlobalResource res, float amount) {
    const auto r = static_cast<size_t>(res);
    // Values beyond the array are ignored; labelOf and the resource bar work with the same
    // numbering.
    if (r >= rattlingResources.size()) return;
    // A second gain during a running count adds to what is still held back, and the next line
    // restarts the time for the whole sum.
    rattlingResources[r] += amount;
    rattlingResourcesTimeLeft[r] = rattleTime;
}

// Lets a handful of icons scatter around the source and fly to the resource's place in the HUD. A
// global resource takes precedence over a local one and aims at its own label; local resources
// share one target. If the target object is missing, the icons fly to the zero position.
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
    // The icon count stands for the amount only up to FLY_MAX_ICONS, and a zero or negative amount
    // still shows one icon.
    const int32_t n = std::max(1, std::min(amount, FLY_MAX_ICONS));
    const int32_t spread = std::max(FLY_MIN_SPREAD, FLY_SPREAD_PER_ICON * n);
    // Both ends are inclusive. A spread of 50 yields offsets from -50 to 49, drawn separately for
    // x and y.
    std::uniform_int_distribution<int32_t> offset(-spread, spread - 1);
    const float hudZ = gameObject().transform().position().z;
    for (int32_t k = 0; k < n; ++k) {
        engine::GameObject* icon = engine().instantiate(flyingResourcePrefab, &elementParent);
        if (!icon) {
            report("HUD: no flying resource template \"" + flyingResourcePrefab + "\"");
            // The same prefab would fail for the remaining icons too, so one report is enough.
            return;
        }
        // The icon is created under the source element to take its place, then moved under the
        // HUD. Its position is read after the move and used as the centre of the scatter.
        icon->setParent(&gameObject(), true);
        if (auto* image = icon->getComponent<engine::Image>(); image && sprite) image->spriteName = *sprite;
        const engine::Vector3 from = icon->transform().position();
        const float dx = static_cast<float>(offset(Utils::prng()));
        const float dy = static_cast<float>(offset(Utils::prng()));
        auto* flying = icon->getComponent<FlyingUI>();
        if (!flying) flying = icon->addComponent<FlyingUI>();
        // The start takes the HUD's depth rather than the source's, so the scattered icons begin
        // in the HUD's plane.
        flying->takeoff({from.x + dx, from.y + dy, hudZ}, target);
    }
}

// Moves the given element itself rather than a copy, so it leaves its former parent.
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

// Opens the player's own clan menu, or the list menu without a clan. A failing clan lookup is
// reported and treated as having none, so the button still responds.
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

// Closes the row whatever its state, unlike onMenuButtonPressed, which toggles it. The animator
// has two parameters that must stay opposite, so both are written.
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
    // Refreshed on opening and closing alike, from the invitations known at that moment.
    setActive(profileButtonInvitationsIndicator, me && !me->invitations.empty());
}

void SharedCanvasController::onPowerButtonClicked() {
    if (showRank) showRank->setActive(!showRank->activeSelf());
}

void SharedCanvasController::changeShowRates() {
    showRates = !showRates;
    // Redraws at once; otherwise the switch would show up only at the next periodic refresh, up to
    // a second later.
    redisplayResourceBar();
}

void SharedCanvasController::openOrCloseQuestsQueue() {
    if (questParent)
        if (auto* animator = questParent->getComponent<engine::Animator>())
            animator->setBool("Opened", !questsQueueOpened);
    questsQueueOpened = !questsQueueOpened;
    // Switches the grid's parent, the masked view, so the rows keep their own active states.
    if (questElementsGrid && questElementsGrid->parent())
        questElementsGrid->parent()->setActive(questsQueueOpened);
}

// Only the notification goes away. The shared parent stays active, which lets the overlay appear
// in its place.
void SharedCanvasController::closeDeathNotification() {
    setActive(youHaveBeenDefeatedNotification, false);
    setActive(youHaveBeenDefeatedOverlay, true);
}

void SharedCanvasController::onDeathLeaveClicked() {
    leaveAfterDeath();
}

void SharedCanvasController::onDeathLeaveToCasualClicked() {
    // Written before the request is sent, so the preference stands whatever the answer is.
    SettingsManager::writeGlobalDiskSetting("preferred_world_type", CASUAL_WORLD_TYPE);
    leaveAfterDeath();
}

// Common end of both leave buttons. They are disabled while the request runs, so it cannot be sent
// twice from here, and enabled again after an unexpected answer to allow another try.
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
        // The remembered server instance is dropped only once the server has confirmed, and before
        // the scene changes to server selection.
        SettingsManager::writeGlobalDiskSetting("last_played_server_instance_id", nullptr);
        leaveScene("ServerSelectScene");
    });
}

void SharedCanvasController::onSpawnSelectClicked() {
    // Closed without a choice: the choice comes first.
    if (CivSelectMenu::selectedCiv == -1) {
        if (InGameInteraction::S && InGameInteraction::S->civSelectMenu)
            InGameInteraction::S->civSelectMenu->open(false);
        return;
    }
    const LocalMe* me = PlayerManager::findMyself();
    if (!me) return;
    // Not enabled again here, because either answer leaves the scene: an expected one for game
    // loading, another for server selection.
    if (chooseSpawnLocationConfirmButton) chooseSpawnLocationConfirmButton->setInteractable(false);
    // The request carries a pair: Item1 is the capital's position as text, Item2 the chosen
    // civilisation.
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
    // Reached for a value outside the listed resources; setLabel and the flight target both accept
    // the null.
    return nullptr;
}

void SharedCanvasController::setLabel(SmartText* label, const std::string& text) {
    if (label && label->label()) label->label()->text = text;
}

void SharedCanvasController::redisplayResourceBar() {
    // An exception ends the loop, so the labels after the failing resource keep their previous
    // text until a later call succeeds.
    try {
        for (int32_t r = 0; r < static_cast<int32_t>(rattlingResources.size()); ++r) {
            const auto res = static_cast<GlobalResource>(r);
            // Crowns and diamonds have no hourly rate on the bar, so they show their amount in
            // both modes.
            const bool amountOnly = res == GlobalResource::CROWN || res == GlobalResource::DIAMOND;
            if (showRates && !amountOnly) {
                setLabel(labelOf(res),
                         "<color=green>" +
                             Utils::roundValue(ResourceManager::getGlobalResRateTotal(res), false) +
                             "</color>/ h");
            } else {
                // With 500 in store after a gain of 100, the label starts at 400 and climbs to 500
                // as the held-back part shrinks. A negative held-back amount counts down in the
                // same way.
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
    // The bar returns to amounts whenever the HUD is enabled, even if rates were shown before.
    showRates = false;
    redisplayResourceBar();
    if (!LoadedWorld::state()) return;
    const LocalMe* me = PlayerManager::findMyself();
    // The chest list holds counts, so a list consisting of zeros is not new.
    const bool newItems =
        me && me->chests &&
        std::any_of(me->chests->begin(), me->chests->end(), [](int32_t c) { return c >= 1; });
    setActive(newItemsIndicator, newItems);
    // One dot on the button that opens the row stands for both items and invitations, while
    // newItemsIndicator marks items alone.
    setActive(newInvitationsOrItemsIndicator, newItems || (me && !me->invitations.empty()));
}

void SharedCanvasController::start() {
    auto* state = LoadedWorld::state();
    if (!state) return;
    setLabel(roundCURR, std::to_string(state->current_GLOBAL_Round));
    // Error mode writes into the countdown label itself, which update leaves alone in that mode.
    // The finished and night texts go into the prefix instead, because update keeps overwriting
    // the countdown there.
    if (state->serverState == GameServerStatus::ERROR_MODE) {
        if (nextRoundIn) nextRoundIn->setTaggedText("§round-calculation-paused-error-mode§");
    } else if (state->serverState == GameServerStatus::FINISHED) {
        if (nextRoundInPrefix)
            nextRoundInPrefix->setTaggedText("§round-calculation-paused-server-finished-mode§");
    } else if (InGameInteraction::S && CEO::isNighttime()) {
        if (nextRoundInPrefix) nextRoundInPrefix->setTaggedText("§round-calculation-nighttime-mode§");
    }
    if (LocalMe* me = PlayerManager::findMyself()) {
        // The place counts from 0, so the leader is shown as 1. It is computed here once rather
        // than in update.
        setLabel(rankValueText, std::to_string(me->getRankPlace_EXPENSIVE() + 1));
        updateRankPointDisplay();
    }
    // Brings the notice to its first stage, the notification without the overlay;
    // closeDeathNotification swaps the two.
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
    // Golden starts strictly above GOLDEN_MORALE_ABOVE, angry strictly below 0; 0 and the
    // threshold itself are neutral.
    if (me->happiness > GOLDEN_MORALE_ABOVE) {
        mood = 0;
    } else if (me->happiness < 0) {
        mood = 2;
    }
    // Comes before the check for the smiley and UiStorage, since the effect needs neither of them.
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
        // The flag makes the signal happen once per HUD, although the time window spans many
        // frames.
        if (left >= GONG_FROM_MS && left <= GONG_UNTIL_MS && !gongstarted) {
            gongstarted = true;
            // A menu that prevents leaving the scene suppresses the sound, but the countdown still
            // turns red. The flag is already set, so closing that menu does not bring the sound
            // back.
            if (!OverlayMenu::anyOpenThatPreventSceneLeave()) playSound(&SoundStorage::countdown);
            if (nextRoundIn && nextRoundIn->label()) nextRoundIn->label()->color = {1.f, 0.f, 0.f, 1.f};
        }
    }

    // Counts the seconds to the next periodic refresh of the resource bar.
    lastUpdate -= dt;
    bool counting = false;
    for (size_t r = 0; r < rattlingResources.size(); ++r) {
        if (rattlingResources[r] == 0.f) continue;
        counting = true;
        const float timeLeft = rattlingResourcesTimeLeft[r];
        const float after = std::max(0.f, timeLeft - dt);
        // Scaling by the share of time left gives a linear run-down: 100 with 2 s left becomes 75
        // after 0.5 s and 50 after another 0.5 s. The last step multiplies by 0, which gives the
        // exact zero tested above, and a time of 0 clears the amount without dividing by it.
        rattlingResources[r] = timeLeft > 0.f ? rattlingResources[r] * (after / timeLeft) : 0.f;
        rattlingResourcesTimeLeft[r] = after;
    }
    // Redraws in each frame while a resource is counting, otherwise once a second. The frame that
    // reaches zero still counts, so the final amount is drawn.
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
    // Only the head of the queue is shown; entries behind it are waiting.
    const auto& [researchId, finishMs, level] = me->runningResearch.front();
    const int64_t left = finishMs - Utils::Now();
    if (left < 1) return;  // the controller finishes the head entry
    setActive(ifResearchActive, true);
    if (!activeResearchFill || !InGameInteraction::S || !InGameInteraction::S->researchController) return;
    try {
        const auto& levels = ConfigManager::getResearchConfig(researchId).levels;
        // The entry being researched is the one after the level already reached, so at level 2 the
        // duration comes from levels[3].
        const auto next =
            static_cast<size_t>(InGameInteraction::S->researchController->getScienceLevel(researchId) + 1);
        // Guards both the index past the last level and the division by the duration.
        if (next >= levels.size() || levels[next].duration <= 0) return;
        // The bar shows the time remaining, not the time done: 30,000 of 120,000 left gives 0.25,
        // and it empties towards the end.
        activeResearchFill->fillAmount = static_cast<float>(left) / static_cast<float>(levels[next].duration);
    } catch (const std::exception& e) {
        report(std::string("HUD research progress: ") + e.what());
    }
}

// ---- the scene's objects

namespace {

// The template already carries FlyingUI, so spawnAndFlyInResource adds that component only for a
// prefab without it.
void registerFlyingResource(engine::Engine& e) {
    if (e.templates().has(FLYING_RESOURCE_TEMPLATE)) return;
    e.templates().registerTemplate(FLYING_RESOURCE_TEMPLATE, [](engine::GameObject& root) {
        root.addComponent<engine::RectTransform>();
        root.addComponent<engine::Image>();
        root.addComponent<FlyingUI>();
    });
}

}  // namespace

namespace {

namespace at = UiBuild::anchor;
namespace look = UiBuild::look;
using Align = engine::RichText::Alignment;

// The distance of one menu button from the next in the HUD's column.
constexpr float MENU_STEP = look::BUTTON + 6.f;
constexpr float RESOURCE_STEP = 108.f;  // one resource's icon and amount (or rate)
// The quest queue beside the quest button: rows of one short text, a few shown at once.
constexpr float QUEUE_WIDTH = 320.f;
constexpr float QUEUE_ROW_HEIGHT = 40.f;
// Sizes the visible window, 5 * 40 = 200 high; further rows are reached by scrolling.
constexpr float QUEUE_ROWS = 5.f;
constexpr float QUEUE_MARKER = 16.f;

// A row of the quest queue: child 0 the quest's text, child 1 the challenge marker at its right end.
void registerQuestQueueRow(engine::Engine& e) {
    if (e.templates().has(SharedCanvasController::QUEST_QUEUE_ROW_TEMPLATE)) return;
    e.templates().registerTemplate(SharedCanvasController::QUEST_QUEUE_ROW_TEMPLATE, [](engine::GameObject& row) {
        row.addComponent<engine::RectTransform>();
        UiBuild::backing(row);
        row.addComponent<engine::LayoutElement>()->preferredHeight = QUEUE_ROW_HEIGHT;
        SmartText* text = SmartText::build(row, "Text", "");
        // The right inset keeps the marker's width plus 4 free, so long quest texts wrap before
        // they run under it.
        UiBuild::fill(text->gameObject(), look::GAP, 0.f, look::GAP + QUEUE_MARKER + 4.f, 0.f);
        UiBuild::styleText(text, look::SMALL_FONT, Align::LEFT);
        if (auto* l = text->label()) {
            l->wordWrapping = true;
            // Text and marker do not take pointer hits, which leaves them to the row's background.
            l->raycastTarget = false;
        }
        engine::Image* marker = UiBuild::image(row, "ChallengeMarker");
        UiBuild::place(marker->gameObject(), at::RIGHT, {-look::GAP, 0.f}, {QUEUE_MARKER, QUEUE_MARKER});
        marker->spriteName = "ui/quest_challenge_marker";
        marker->raycastTarget = false;
        marker->gameObject().setActive(false);
    });
}

}  // namespace

// Finds a button's slot by counting the SmartButtons ahead of it under the same parent, so the
// button must already be attached there. Other children take no slot. A button without a parent
// lands in slot 0.
void SharedCanvasController::placeInMenuRow(SmartButton& button) {
    engine::GameObject& o = button.gameObject();
    const engine::GameObject* row = o.parent();
    float index = 0.f;
    if (row)
        for (const engine::GameObject* child : row->children()) {
            if (child == &o) break;
            if (child->getComponent<SmartButton>()) index += 1.f;
        }
    UiBuild::place(o, at::TOP, {0.f, -index * MENU_STEP}, {look::BUTTON, look::BUTTON});
    // The sprite is derived from the object's name, so renaming a menu button also changes the
    // picture it asks for.
    UiBuild::styleButton(&button, "ui/hud_button_" + o.name());
    // The row grows to hold its lowest button and does not shrink: slot 2 needs at least three
    // steps. build can therefore start the row with height 0.
    if (auto* r = row ? row->getComponent<engine::RectTransform>() : nullptr)
        r->sizeDelta.y = std::max(r->sizeDelta.y, (index + 1.f) * MENU_STEP);
}

// The HUD at the screen's edges, as on a phone held landscape: round, rank and morale down the left
// edge with the quests and the event bar under them; the resources across the top right; the menu
// buttons down the right edge. Nothing stands in the middle, where the map is played.
SharedCanvasController* SharedCanvasController::build(engine::GameObject& canvas) {
    registerFlyingResource(canvas.engine());
    auto* hud = canvas.addComponent<SharedCanvasController>();
    engine::GameObject* root = UiBuild::object(canvas, "HUD");
    UiBuild::fill(*root);
    hud->flyingResourcePrefab = FLYING_RESOURCE_TEMPLATE;
    const float column = 236.f;  // width of the left column's bars

    engine::GameObject* round = UiBuild::object(*root, "Round");
    UiBuild::place(*round, at::TOP_LEFT, {look::MARGIN, -look::MARGIN}, {column, look::BAR});
    UiBuild::backing(*round);
    hud->roundCURR = SmartText::build(*round, "RoundNumber", "");
    UiBuild::place(hud->roundCURR->gameObject(), at::LEFT, {8.f, 0.f}, {64.f, 40.f});
    UiBuild::styleText(hud->roundCURR, look::BIG_FONT, Align::LEFT);
    hud->nextRoungInButton = SmartButton::build(*round, "NextRoundButton");
    UiBuild::place(hud->nextRoungInButton->gameObject(), at::RIGHT, {-2.f, 0.f}, {156.f, 44.f});
    UiBuild::styleButton(hud->nextRoungInButton, "ui/hud_button_round");
    hud->nextRoundInPrefix = SmartText::build(hud->nextRoungInButton->gameObject(), "NextRoundPrefix", "");
    UiBuild::place(hud->nextRoundInPrefix->gameObject(), at::TOP, {0.f, -1.f}, {150.f, 18.f});
    UiBuild::styleText(hud->nextRoundInPrefix, look::SMALL_FONT - 2.f, Align::CENTER);
    hud->nextRoundIn = SmartText::build(hud->nextRoungInButton->gameObject(), "NextRoundIn", "");
    UiBuild::place(hud->nextRoundIn->gameObject(), at::BOTTOM, {0.f, 1.f}, {150.f, 24.f});
    UiBuild::styleText(hud->nextRoundIn, look::FONT, Align::CENTER);

    engine::GameObject* rank = UiBuild::object(*root, "Rank");
    UiBuild::place(*rank, at::TOP_LEFT, {look::MARGIN, -look::MARGIN - look::BAR - look::GAP},
                   {column, look::BAR});
    UiBuild::backing(*rank);
    SmartButton* power = SmartButton::build(*rank, "PowerButton");
    UiBuild::place(power->gameObject(), at::LEFT, {2.f, 0.f}, {look::SMALL_BUTTON, look::SMALL_BUTTON});
    UiBuild::styleButton(power, "ui/hud_button_power");
    power->bindEditorListener([hud] { hud->onPowerButtonClicked(); });
    hud->points = SmartText::build(*rank, "Points", "");
    UiBuild::place(hud->points->gameObject(), at::LEFT, {54.f, 0.f}, {96.f, 40.f});
    UiBuild::styleText(hud->points, look::FONT, Align::LEFT);
    hud->showRank = UiBuild::object(*rank, "ShowRank");
    UiBuild::place(*hud->showRank, at::RIGHT, {-8.f, 0.f}, {72.f, 40.f});
    hud->rankValueText = SmartText::build(*hud->showRank, "RankPlace", "");
    UiBuild::fill(hud->rankValueText->gameObject());
    UiBuild::styleText(hud->rankValueText, look::FONT, Align::RIGHT);

    engine::GameObject* morale = UiBuild::object(*root, "Morale");
    // Two bars and two gaps below the top margin, under round and rank. The quest button further
    // down is placed relative to this value.
    const float moraleY = -look::MARGIN - 2.f * (look::BAR + look::GAP);
    UiBuild::place(*morale, at::TOP_LEFT, {look::MARGIN, moraleY}, {look::BAR, look::BAR});
    hud->moralSmiley = morale->addComponent<engine::Image>();
    hud->goldenMoralSmileyEffect = UiBuild::object(*morale, "GoldenEffect", false);
    // Negative insets let the effect reach 4 beyond the smiley on each side.
    UiBuild::fill(*hud->goldenMoralSmileyEffect, -4.f, -4.f, -4.f, -4.f);
    hud->moralValue = SmartText::build(*morale, "MoraleValue", "");
    UiBuild::place(hud->moralValue->gameObject(), at::LEFT, {look::BAR + look::GAP, 0.f}, {64.f, 40.f});
    UiBuild::styleText(hud->moralValue, look::FONT, Align::LEFT);

    engine::GameObject* bar = UiBuild::object(*root, "Resources");
    UiBuild::place(*bar, at::TOP_RIGHT, {-look::MARGIN, -look::MARGIN},
                   {6.f * RESOURCE_STEP + look::SMALL_BUTTON + look::GAP, look::BAR});
    UiBuild::backing(*bar);
    SmartButton* rates = SmartButton::build(*bar, "RatesButton");
    UiBuild::place(rates->gameObject(), at::RIGHT, {-2.f, 0.f}, {look::SMALL_BUTTON, look::SMALL_BUTTON});
    UiBuild::styleButton(rates, "ui/hud_button_rates");
    rates->bindEditorListener([hud] { hud->changeShowRates(); });
    const UiStorage* ui = G::S ? G::S->uiStorage : nullptr;
    // Places one icon and its label in a numbered slot. Slot 2 has its icon at 6 + 216 = 222 and
    // its label from 252 to 326, just short of slot 3 at 330. The object name also serves for the
    // sprite when UiStorage supplies none.
    const auto resource = [&](const char* name, GlobalResource res, int slot) {
        const float x = 6.f + static_cast<float>(slot) * RESOURCE_STEP;
        engine::Image* icon = UiBuild::image(*bar, std::string(name) + "Icon");
        UiBuild::place(icon->gameObject(), at::LEFT, {x, 0.f}, {26.f, 26.f});
        icon->raycastTarget = false;
        const std::string* sprite = ui ? ui->getGlobalResourceSprite(res) : nullptr;
        icon->spriteName = sprite ? *sprite : "ui/resource_" + std::string(name);
        SmartText* label = SmartText::build(*bar, name, "");
        UiBuild::place(label->gameObject(), at::LEFT, {x + 30.f, 0.f}, {RESOURCE_STEP - 34.f, 40.f});
        UiBuild::styleText(label, look::FONT - 3.f, Align::LEFT);
        return label;
    };
    hud->globalGoldValue = resource("Gold", GlobalResource::GOLD, 0);
    hud->globalIronValue = resource("Iron", GlobalResource::IRON, 1);
    hud->globalScienceValue = resource("Science", GlobalResource::SCIENCE, 2);
    hud->globalHorsesValue = resource("Horses", GlobalResource::HORSE, 3);
    hud->globalDiamondsValue = resource("Gems", GlobalResource::DIAMOND, 4);
    hud->globalCrownsValue = resource("Crowns", GlobalResource::CROWN, 5);
    // Where flying icons land: on the resource bar, and on the crafting button of the menu column.
    hud->flyingLocalResourceTarget = UiBuild::object(*root, "LocalResourceTarget");
    UiBuild::place(*hud->flyingLocalResourceTarget, at::TOP_RIGHT, {-300.f, -36.f}, {1.f, 1.f});
    hud->flyingChestTarget = UiBuild::object(*root, "ChestTarget");
    // The crafting button is the fifth in the column, slot 4, hence four steps down. Adding or
    // moving a button above it means changing this factor.
    UiBuild::place(*hud->flyingChestTarget, at::TOP_RIGHT, {-40.f, -100.f - 4.f * MENU_STEP}, {1.f, 1.f});

    hud->ifResearchActive = UiBuild::object(*root, "Research", false);
    UiBuild::place(*hud->ifResearchActive, at::TOP_RIGHT,
                   {-look::MARGIN - look::BUTTON - look::GAP, -look::MARGIN - look::BAR - 4.f}, {200.f, 8.f});
    UiBuild::backing(*hud->ifResearchActive);
    hud->activeResearchFill = UiBuild::image(*hud->ifResearchActive, "Fill");
    UiBuild::fill(hud->activeResearchFill->gameObject());
    hud->activeResearchFill->spriteName = "ui/research_fill";

    engine::GameObject* row = UiBuild::object(*root, "MenuButtons");
    UiBuild::place(*row, at::TOP_RIGHT, {-look::MARGIN, -look::MARGIN - look::BAR - 2.f * look::GAP},
                   {look::BUTTON, 0.f});
    hud->allMenuButtons = row;
    hud->menuButtons = row->addComponent<engine::Animator>();
    hud->menuButtons->addParameter("Open", engine::Animator::ParameterType::BOOL);
    // Close starts on and Open off, so the animator begins with the row closed.
    hud->menuButtons->addParameter("Close", engine::Animator::ParameterType::BOOL, 1.f);
    hud->menuButtonRowStackedActivate = StackedActivate::build(*row);
    // The order of these calls is the order on the screen, because placeInMenuRow counts the
    // buttons that came before.
    const auto menuButton = [row](const char* name) {
        SmartButton* b = SmartButton::build(*row, name);
        placeInMenuRow(*b);
        return b;
    };
    // A dot in a button's top right corner.
    const auto indicator = [](SmartButton& button, const char* name) {
        engine::GameObject* dot = UiBuild::object(button.gameObject(), name, false);
        UiBuild::place(*dot, at::TOP_RIGHT, {0.f, 0.f}, {14.f, 14.f});
        UiBuild::backing(*dot, {0.95f, 0.2f, 0.15f, 1.f});
        return dot;
    };
    hud->buttonRowOpenButton = menuButton("OpenRow");
    hud->buttonRowOpenButton->bindEditorListener([hud] { hud->onMenuButtonPressed(); });
    hud->newInvitationsOrItemsIndicator = indicator(*hud->buttonRowOpenButton, "NewIndicator");
    hud->researchMenuButton = menuButton("ResearchButton");
    hud->researchButtonStackedActivate = StackedActivate::build(hud->researchMenuButton->gameObject());
    hud->premiumMenuButton = menuButton("PremiumButton");
    hud->vellmarkMenuButton = menuButton("VellmarkButton");
    hud->vellmarkMenuButton->bindEditorListener([hud] { hud->onVellmarkButtonClicked(); });
    // This dot sits on the vellmark button; onMenuButtonPressed switches it by the pending
    // invitations.
    hud->profileButtonInvitationsIndicator = indicator(*hud->vellmarkMenuButton, "InvitationsIndicator");
    hud->craftingMenuButton = menuButton("CraftingButton");
    hud->newItemsIndicator = indicator(*hud->craftingMenuButton, "NewItemsIndicator");
    hud->campaignMenuButton = menuButton("CampaignButton");
    hud->profileButton = menuButton("ProfileButton");
    hud->rankingButton = menuButton("RankingButton");

    hud->questParent = UiBuild::object(*root, "Quests");
    UiBuild::place(*hud->questParent, at::TOP_LEFT, {look::MARGIN, moraleY - look::BAR - 2.f * look::GAP},
                   {look::BUTTON, look::BUTTON});
    // The parameter starts on, so the animator begins with the queue open.
    hud->questParent->addComponent<engine::Animator>()->addParameter(
        "Opened", engine::Animator::ParameterType::BOOL, 1.f);
    hud->questButtonStackedActivate = StackedActivate::build(*hud->questParent);
    hud->questButton = SmartButton::build(*hud->questParent, "QuestButton");
    UiBuild::fill(hud->questButton->gameObject());
    UiBuild::styleButton(hud->questButton, "ui/hud_button_quests");
    hud->questButton->bindEditorListener([hud] {
        // questMenu is read at the moment of the click, so it may be assigned after build has
        // finished.
        if (hud->questMenu) hud->questMenu->open(false);
    });
    hud->claimableQuestNumber = SmartText::build(hud->questButton->gameObject(), "Claimable", "");
    UiBuild::place(hud->claimableQuestNumber->gameObject(), at::TOP_RIGHT, {-2.f, -2.f}, {24.f, 20.f});
    UiBuild::styleText(hud->claimableQuestNumber, look::SMALL_FONT, Align::CENTER, {1.f, 0.85f, 0.2f, 1.f});
    hud->claimableQuestNumber->gameObject().setActive(false);
    SmartButton* queueToggle = SmartButton::build(*hud->questParent, "QueueToggle");
    UiBuild::place(queueToggle->gameObject(), at::BOTTOM, {0.f, -look::SMALL_BUTTON - look::GAP},
                   {look::SMALL_BUTTON, look::SMALL_BUTTON});
    UiBuild::styleButton(queueToggle, "ui/hud_button_quest_queue");
    queueToggle->bindEditorListener([hud] { hud->openOrCloseQuestsQueue(); });
    // The queue: a masked column of rows beside the button, as many as the quest controller puts in.
    engine::GameObject* queueView = UiBuild::object(*hud->questParent, "QuestQueue");
    UiBuild::place(*queueView, at::TOP_LEFT, {look::BUTTON + look::GAP, 0.f},
                   {QUEUE_WIDTH, QUEUE_ROWS * QUEUE_ROW_HEIGHT});
    queueView->addComponent<engine::RectMask2D>();
    auto* queueScroll = queueView->addComponent<engine::ScrollRect>();
    queueScroll->horizontal = false;
    hud->questElementsGrid = UiBuild::object(*queueView, "QuestElements");
    // Height 0 is only the start: the layout group stacks the rows and the size fitter stretches
    // the grid to their preferred heights, which gives the scroll view its range.
    UiBuild::place(*hud->questElementsGrid, at::TOP_LEFT, {0.f, 0.f}, {QUEUE_WIDTH, 0.f});
    queueScroll->content = hud->questElementsGrid->getComponent<engine::RectTransform>();
    auto* queueColumn = hud->questElementsGrid->addComponent<engine::VerticalLayoutGroup>();
    queueColumn->spacing = 2.f;
    queueColumn->childForceExpandHeight = false;
    hud->questElementsGrid->addComponent<engine::ContentSizeFitter>()->verticalFit =
        engine::ContentSizeFitter::FitMode::PREFERRED_SIZE;
    registerQuestQueueRow(canvas.engine());
    hud->questElement = QUEST_QUEUE_ROW_TEMPLATE;

    // The defeat notice: first the notification with its two ways out, then the overlay it leaves.
    hud->youHaveBeenDefeatedParent = UiBuild::object(*root, "Defeated", false);
    UiBuild::fill(*hud->youHaveBeenDefeatedParent);
    hud->youHaveBeenDefeatedNotification = UiBuild::object(*hud->youHaveBeenDefeatedParent, "Notification");
    UiBuild::place(*hud->youHaveBeenDefeatedNotification, at::CENTER, {0.f, 0.f}, {540.f, 240.f});
    UiBuild::backing(*hud->youHaveBeenDefeatedNotification);
    SmartText* notice =
        SmartText::build(*hud->youHaveBeenDefeatedNotification, "Text", "§you-have-been-defeated§");
    UiBuild::place(notice->gameObject(), at::TOP, {0.f, -16.f}, {500.f, 120.f});
    UiBuild::styleText(notice, look::BIG_FONT, Align::CENTER);
    // The name serves as object name and as the ending of the sprite name. The anchor and x offset
    // spread the three buttons along the bottom edge.
    const auto noticeButton = [hud](const char* name, engine::Vector2 where, float x) {
        SmartButton* b = SmartButton::build(*hud->youHaveBeenDefeatedNotification, name);
        UiBuild::place(b->gameObject(), where, {x, 16.f}, {160.f, look::BUTTON});
        UiBuild::styleButton(b, std::string("ui/dialog_button_") + name);
        return b;
    };
    hud->clearDeathConfirmButton = noticeButton("Leave", at::BOTTOM_LEFT, 16.f);
    hud->clearDeathConfirmButton->bindEditorListener([hud] { hud->onDeathLeaveClicked(); });
    hud->clearDeathSwitchToCasualConfirmButton = noticeButton("LeaveToCasual", at::BOTTOM, 0.f);
    hud->clearDeathSwitchToCasualConfirmButton->bindEditorListener(
        [hud] { hud->onDeathLeaveToCasualClicked(); });
    SmartButton* later = noticeButton("Close", at::BOTTOM_RIGHT, -16.f);
    // This button sends no request; it only trades the notification for the overlay.
    later->bindEditorListener([hud] { hud->closeDeathNotification(); });
    hud->youHaveBeenDefeatedOverlay = UiBuild::object(*hud->youHaveBeenDefeatedParent, "Overlay", false);
    UiBuild::fill(*hud->youHaveBeenDefeatedOverlay);
    return hud;
}
