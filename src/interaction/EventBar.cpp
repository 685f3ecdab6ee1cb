/*
 * Keeps a column of event buttons, such as returned tuppi, looted pirate bases, finished research,
 * invitations, rating and timed offers. resetEventQueue clears the column and derives the buttons
 * from the player's world state, the account and time stamps on disk, and start runs it once.
 * Nearly all buttons go through addButton, which tags each with an Entry that the queries read and
 * lets the tap callback decide whether the button disappears. update restacks the remaining
 * buttons each frame, so adding or removing one needs no layout work.
 */
#include "interaction/EventBar.h"

#include <algorithm>
#include <stdexcept>

#include "account/GlobalMeManager.h"
#include "account/IAPManager.h"
#include "account/G.h"
#include "core/geometry/Utils.h"
#include "core/net/MyTaskManager.h"
#include "core/storage/SettingsManager.h"
#include "core/ui/OverlayMenuServices.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "interaction/LootMenu.h"
#include "interaction/MapText.h"
#include "interaction/InGameInteraction.h"
#include "world/model/LocalMe.h"
#include "world/model/PlayerManager.h"
#include "world/rules/ConfigManager.h"

namespace {

// Borrows the manager's account record; null when there is no manager or no account loaded, and
// callers then skip what depends on it.
const GlobalMeManager::GlobalMe* account() {
    const GlobalMeManager* manager = G::S ? G::S->globalMeManager : nullptr;
    return manager && manager->getGlobalMe() ? &*manager->getGlobalMe() : nullptr;
}

// A stored time stamp; 0 when never written or not a number.
int64_t storedTime(const char* key) {
    return SettingsManager::readGlobalDiskSettingAs<int64_t>(key);
}

// A missing button, child or label is passed over, so callers need not check what addButton
// returned.
void setLabel(engine::GameObject* button, int child, const std::string& text) {
    if (!button || button->childCount() <= child) return;
    if (auto* label = button->child(child)->getComponent<engine::RichText>()) label->text = text;
}

}  // namespace

// ---- rebuilding

void EventBar::resetEventQueue() {
    // Everything goes, including research buttons, which are not derived again below; they come
    // only from showResearchFinishedEvent.
    for (engine::GameObject* child : gameObject().children()) engine().destroy(child);
    displayedTuppiEvents.clear();
    LocalMe* me = PlayerManager::findMyself();
    // Without a player in the world the bar stays empty, and the account and shop buttons are left
    // out too.
    if (!me) return;
    const int64_t now = Utils::Now();

    // Only an explorer that carries chest loot and whose finish time has already passed gets a
    // button.
    for (const auto& explorer : me->tuppi)
        if (explorer.chestLoot && explorer.finishAt < now) displayTuppesEvent(explorer.id);

    // One button per looted base; the base index tells the entries apart for findButton.
    for (const auto& [baseIndex, type] : me->lootedPirateBases) {
        (void)type;
        addButton(pirateLootEventPrefab, {EventKind::PIRATEBASE_LOOTED, baseIndex}, [this] {
            // The loot stays on the server until it hears of it; the answer is not read, so the
            // counts change with the next record loaded from the world.
            requestWithCallbackOnMe(false, COLLECT_PIRATE_LOOT_ROUTE, nullptr, std::nullopt, true);
            if (InGameInteraction::S && InGameInteraction::S->lootMenu)
                InGameInteraction::S->lootMenu->showPirateLoot();
            return true;
        });
    }

    if (const auto* acc = account()) {
        // All three conditions must hold: few enough invitations, an old enough account and a long
        // enough pause. A time stamp never written reads as 0, so the pause then counts as over.
        if (acc->inviteAmount <= INVITE_MAX_INVITATIONS &&
            now - acc->registeredAt > INVITE_MIN_ACCOUNT_AGE_MS &&
            now - storedTime(LAST_FRIEND_INVITE_KEY) > INVITE_INTERVAL_MS)
            addButton(inviteFriendPrefab, {EventKind::INVITE_FRIEND, 0}, [] {
                // Written on the tap, not when the button is shown, so an ignored button comes
                // back at the next rebuild while a used one waits out the interval.
                SettingsManager::writeGlobalDiskSetting(LAST_FRIEND_INVITE_KEY, Utils::Now());
                if (hooks.openFriendInviteMenu) hooks.openFriendInviteMenu();
                return true;
            });
        // Shown only to players who have killed at least one unit and have not rated yet; the
        // pause works as for invitations, with its own key.
        if (!acc->storeRatingDone && me->statistic.totalUnitsKilled > 0 &&
            now - storedTime(LAST_RATE_US_KEY) > RATE_US_INTERVAL_MS)
            addButton(rateUsPrefab, {EventKind::RATE_US, 0}, [] {
                SettingsManager::writeGlobalDiskSetting(LAST_RATE_US_KEY, Utils::Now());
                if (hooks.openRateUsMenu) hooks.openRateUsMenu();
                return true;
            });
    }

    if (timedOfferDue())
        addButton(timedOfferPrefab, {EventKind::TIMED_OFFER, 0}, [this] {
            if (hooks.openToBuyTimedOffer) hooks.openToBuyTimedOffer();
            // Read by timedOfferDue, so the offer does not return at the next rebuild once it was
            // tapped.
            timedOfferClicked = true;
            return true;
        });
}

// Due when at least one timed product is not yet bought and its rule agrees, provided the shop is
// available and the offer was not tapped before.
bool EventBar::timedOfferDue() const {
    if (timedOfferClicked) return false;
    const IAPManager* iap = G::S ? G::S->iapManager : nullptr;
    if (!iap || !iap->isAvailable()) return false;
    const auto* acc = account();
    for (const auto& [productId, rule] : IAPManager::productAvailableRules()) {
        if (!productId.starts_with(TIMED_OFFER_PREFIX)) continue;
        // Skips a one-time product the account already has. Without an account this test drops out
        // and the rule alone decides.
        if (acc && std::find(acc->onlyBuyableOnce.begin(), acc->onlyBuyableOnce.end(), productId) !=
                       acc->onlyBuyableOnce.end())
            continue;
        if (rule && rule()) return true;
    }
    return false;
}

// ---- single buttons

void EventBar::displayTuppesEvent(int32_t tuppesId) {
    // No tap callback is passed, so addButton attaches no listener that would remove the button;
    // onTuppesTapped is attached below instead.
    engine::GameObject* button =
        addButton(tuppesEventPrefab, {EventKind::TUPPES_RETURNED, tuppesId}, nullptr);
    displayedTuppiEvents.push_back(tuppesId);
    if (!button) return;
    // The tap decides itself whether the button goes: a tutorial may keep it.
    if (auto* smart = button->getComponent<SmartButton>())
        smart->addOnClickListener([this, tuppesId, button] { onTuppesTapped(tuppesId, button); });
}

// A blocked loot menu only brings a warning: the button and the list entry stay, so the player can
// tap again once the tutorial allows it.
void EventBar::onTuppesTapped(int32_t tuppesId, engine::GameObject* button) {
    LootMenu* loot = InGameInteraction::S ? InGameInteraction::S->lootMenu : nullptr;
    if (loot && !OverlayMenuServices::isOverlayMenuAllowed(*loot)) {
        OverlayMenuServices::showTutorialBlockedFeatureWarning();
        return;
    }
    // Takes the id out of the list together with the button, so isTuppesDisplayed no longer
    // reports it.
    displayedTuppiEvents.erase(
        std::remove(displayedTuppiEvents.begin(), displayedTuppiEvents.end(), tuppesId),
        displayedTuppiEvents.end());
    if (loot) loot->showTuppesLoot(tuppesId);
    engine().destroy(button);
}

bool EventBar::isTuppesDisplayed(int32_t tuppesId) const {
    return std::find(displayedTuppiEvents.begin(), displayedTuppiEvents.end(), tuppesId) !=
           displayedTuppiEvents.end();
}

void EventBar::showResearchFinishedEvent(int32_t researchId) {
    // During a tutorial the event is dropped, not postponed; nothing here shows it afterwards.
    if (hooks.inAnyTutorial && hooks.inAnyTutorial()) return;
    engine::GameObject* button = addButton(researchFinishedEventPrefab,
                                           {EventKind::RESEARCH_FINISHED, researchId}, [this, researchId] {
                                               // The pop-up callback is optional; the button goes
                                               // after the tap in either case.
                                               if (showResearchFinishedPopUp)
                                                   showResearchFinishedPopUp(researchId);
                                               return true;
                                           });
    // Stands in when the rules cannot supply a name: research 7 would read "RESEARCH7". The error
    // is reported and the button is still shown.
    std::string name = "RESEARCH" + std::to_string(researchId);
    try {
        name = ConfigManager::getResearchConfig(researchId).getTranslatedName();
    } catch (const std::exception& e) {
        MyTaskManager::reportException(std::runtime_error(std::string("event bar: research: ") + e.what()));
    }
    // The numbers are child positions in the research template: icon 0, name 1, status 2.
    // Reordering the children there would put the texts in the wrong place.
    setLabel(button, 1, name);
    setLabel(button, 2, MapText::get("finished"));
}

void EventBar::showBuildingQueueFinishedEvent(const RealtimeCity&) {}

// ---- queries

std::vector<EventBar::EventButton> EventBar::buttons() const {
    std::vector<EventButton> out;
    // A destroyed button can still be among the children, so it is filtered out here, in
    // findButton and in update.
    for (engine::GameObject* child : gameObject().children())
        if (!child->isDestroyed())
            if (const auto* entry = child->getComponent<Entry>()) out.push_back(entry->event);
    return out;
}

// Returns the first live button with an equal event, or null if there is none.
SmartButton* EventBar::findButton(EventButton event) const {
    for (engine::GameObject* child : gameObject().children()) {
        if (child->isDestroyed()) continue;
        const auto* entry = child->getComponent<Entry>();
        if (entry && entry->event == event) return child->getComponent<SmartButton>();
    }
    return nullptr;
}

// Creates the button from its template, tags it with the event and attaches the tap. onTap returns
// true to have the button destroyed and false to keep it; an empty onTap leaves the listener to
// the caller. Returns null, after a report, if the template is unknown.
engine::GameObject* EventBar::addButton(const std::string& prefab, EventButton event,
                                        std::function<bool()> onTap) {
    // Repeated calls cost little, because templates already present are skipped.
    registerTemplates(engine());
    engine::GameObject* button = engine().instantiate(prefab, &gameObject());
    if (!button) {
        MyTaskManager::reportException(
            std::runtime_error("event bar: no button template \"" + prefab + "\""));
        return nullptr;
    }
    // The queries recognise buttons by this component; a child without it is laid out but not
    // found.
    button->addComponent<Entry>()->event = event;
    auto* smart = button->getComponent<SmartButton>();
    if (smart && onTap)
        smart->addOnClickListener([this, button, tap = std::move(onTap)] {
            if (tap()) engine().destroy(button);
        });
    return button;
}

// ---- engine calls and scene

void EventBar::start() {
    resetEventQueue();
}

// Live children are stacked downwards by BUTTON_SPACING each. If the second of three is destroyed,
// the third moves from two spacings down to one. The position is written only when its y differs.
void EventBar::update(float) {
    float y = 0.0f;
    for (engine::GameObject* child : gameObject().children()) {
        if (child->isDestroyed()) continue;
        if (auto* rect = child->getComponent<engine::RectTransform>(); rect && rect->anchoredPosition.y != y)
            rect->anchoredPosition = {0.0f, y};
        y -= BUTTON_SPACING;
    }
}

void EventBar::registerTemplates(engine::Engine& e) {
    const auto plain = [](engine::GameObject& root) {
        auto* rect = root.addComponent<engine::RectTransform>();
        // Anchors and pivot share the top left corner, so the y set in update is the distance from
        // the top of the bar.
        rect->anchorMin = rect->anchorMax = rect->pivot = UiBuild::anchor::TOP_LEFT;
        rect->sizeDelta = {UiBuild::look::BUTTON, UiBuild::look::BUTTON};
        root.addComponent<engine::Image>()->spriteName = "ui/event_button_" + root.name();
        root.addComponent<engine::Button>();
        root.addComponent<SmartButton>();
    };
    for (const char* name : {"EventBar/PirateLoot", "EventBar/Tuppes", "EventBar/InviteFriend",
                             "EventBar/RateUs", "EventBar/TimedOffer"})
        if (!e.templates().has(name)) e.templates().registerTemplate(name, plain);
    if (!e.templates().has("EventBar/ResearchFinished"))
        e.templates().registerTemplate("EventBar/ResearchFinished", [plain](engine::GameObject& root) {
            plain(root);
            // Must be created before the two texts, as showResearchFinishedEvent addresses them by
            // child position.
            engine::GameObject* icon = root.engine().createObject("Icon", &root);
            icon->addComponent<engine::RectTransform>();
            icon->addComponent<engine::Image>();
            SmartText::build(root, "Name", "");
            SmartText::build(root, "Status", "");
        });
}

EventBar* EventBar::build(engine::GameObject& parent) {
    engine::GameObject* root = parent.engine().createObject("EventBar", &parent);
    // A column at the right edge, beside the menu buttons and below the resource bar.
    root->addComponent<engine::RectTransform>();
    namespace look = UiBuild::look;
    UiBuild::place(*root, UiBuild::anchor::TOP_RIGHT,
                   {-look::MARGIN - look::BUTTON - look::GAP, -look::MARGIN - look::BAR - 2.0f * look::GAP},
                   {look::BUTTON, look::BUTTON});
    // Registers the templates up front; the buttons themselves appear when start runs the first
    // rebuild.
    registerTemplates(parent.engine());
    return root->addComponent<EventBar>();
}
