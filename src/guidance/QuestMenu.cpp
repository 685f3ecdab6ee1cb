/*
 * Shows the player's quests as cards on two tabs and rebuilds the whole list whenever something
 * changes. Enabling the menu, switching the tab and a quest update all end in redisplay, which
 * destroys the old cards and makes new ones from the current triggers. The same pass lights the
 * dots that tell on which tab something can be claimed. build has to run first, since it registers
 * the templates that redisplay instantiates and sets the objects it fills.
 */
#include "guidance/QuestMenu.h"

#include <vector>

#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "engine/ui/ScrollRect.h"
#include "guidance/IG.h"
#include "guidance/QuestController.h"
#include "guidance/QuestElement.h"

namespace {

namespace look = UiBuild::look;
namespace at = UiBuild::anchor;
constexpr float HEADER_HEIGHT = 40.f;
constexpr float INDICATOR_HEIGHT = 4.f;

void setActive(engine::GameObject* o, bool active) {
    if (o) o->setActive(active);
}

}  // namespace

// Updates are only received while the menu is enabled, so the list is rebuilt here to catch up
// with what changed before.
void QuestMenu::onEnable() {
    OverlayMenu::onEnable();
    questUpdated = QuestController::questUpdate.subscribe([this] { redisplay(); });
    redisplay();
}

// The subscription's callback holds this menu, so it ends before the base class closes down.
void QuestMenu::onDisable() {
    questUpdated.reset();
    OverlayMenu::onDisable();
}

void QuestMenu::switchView(bool challenges) {
    showChallenges = challenges;
    redisplay();
}

// The label is expected as the header's first child, which is how the template in build makes it.
// Without template, child or label the text is dropped.
void QuestMenu::addHeader(const std::string& text) {
    engine::GameObject* header = engine().instantiate(HEADER_TEMPLATE, questListParent);
    SmartText* label =
        header && header->childCount() > 0 ? header->child(0)->getComponent<SmartText>() : nullptr;
    if (label) label->setTaggedText(text);
}

void QuestMenu::redisplay() {
    using QuestType = QuestController::QuestType;
    // Both dots start dark and the loop below only ever switches them on, so a single claimable
    // quest is enough to light its tab.
    setActive(questsAvailableIndicator, false);
    setActive(challengesAvailableIndicator, false);
    setActive(challengesActiveIndicator, showChallenges);
    setActive(questsActiveIndicator, !showChallenges);
    if (!questListParent) return;
    // Runs from the last child to the first, so the indexes still to come stay right even if
    // destroy removes a child at once.
    for (int i = questListParent->childCount() - 1; i >= 0; --i) engine().destroy(questListParent->child(i));
    addHeader(showChallenges ? challengesElement : mainQuestsText);

    QuestController* controller = IG::S ? IG::S->questController : nullptr;
    const QuestController::QuestList list =
        controller ? controller->getAvailableQuestTriggers() : QuestController::buildQuestList();
    std::vector<const QuestController::QuestTrigger*> achievements;
    for (const auto& [key, trigger] : list) {
        // A quest with all stages claimed gets neither a card nor a say in the dots.
        if (trigger->claimedAllStages()) continue;
        const bool challenge = trigger->type == QuestType::CHALLENGE;
        if (challenge == showChallenges) {
            if (trigger->isMainQuest()) {
                engine::GameObject* card = engine().instantiate(mainQuestPrefab, questListParent);
                if (auto* e = card ? card->getComponent<QuestElement>() : nullptr) e->setInfo(*trigger, true);
            } else {
                // Set aside instead of shown at once, because cards appear in the order they are
                // made and these belong below all main quests.
                achievements.push_back(trigger);
            }
        }
        // Stands outside the tab check on purpose: with the quests tab open, a claimable challenge
        // gets no card but still lights the challenges dot.
        if (trigger->isNextStageClaimable())
            setActive(challenge ? challengesAvailableIndicator : questsAvailableIndicator, true);
    }
    // The achievements header is made only if a card follows it, while the first header is there
    // even for an empty list.
    if (achievements.empty()) return;
    addHeader(achievementsText);
    for (const auto* trigger : achievements) {
        engine::GameObject* card = engine().instantiate(achievementPrefab, questListParent);
        if (auto* e = card ? card->getComponent<QuestElement>() : nullptr) e->setInfo(*trigger, false);
    }
}

QuestMenu* QuestMenu::build(engine::GameObject& parent) {
    engine::Engine& e = parent.engine();
    QuestElement::registerTemplates(e);
    // Registers the header template once per engine, so building the menu again finds it in place.
    if (!e.templates().has(HEADER_TEMPLATE))
        e.templates().registerTemplate(HEADER_TEMPLATE, [](engine::GameObject& header) {
            header.addComponent<engine::RectTransform>()->sizeDelta.y = HEADER_HEIGHT;
            SmartText* text = SmartText::build(header, "Text", "");
            UiBuild::fill(text->gameObject(), look::GAP, 0.f, look::GAP, 0.f);
            UiBuild::styleText(text, look::FONT, engine::RichText::Alignment::LEFT);
        });
    engine::GameObject* root = UiBuild::object(parent, "QuestMenu");
    auto* m = root->addComponent<QuestMenu>();
    m->mainQuestPrefab = QuestElement::MAIN_QUEST_TEMPLATE;
    m->achievementPrefab = QuestElement::ACHIEVEMENT_TEMPLATE;

    engine::GameObject* tabs = UiBuild::object(*root, "Tabs");
    const auto tab = [&](const char* name, const char* title, bool challenges, engine::GameObject*& active,
                         engine::GameObject*& available) {
        SmartButton* b = SmartButton::build(*tabs, name);
        // Captures the menu pointer and the flag by value, as the listener outlives this lambda's
        // parameters.
        b->bindEditorListener([m, challenges] { m->switchView(challenges); });
        SmartText::build(b->gameObject(), "Label", title);
        available = UiBuild::object(b->gameObject(), "AvailableIndicator", false);
        UiBuild::backing(*available, {0.95f, 0.2f, 0.15f, 1.f});
        active = UiBuild::object(b->gameObject(), "ActiveIndicator", false);
        UiBuild::backing(*active, {1.f, 0.84f, 0.34f, 1.f});
    };
    tab("QuestsTab", "§quests_tab_quests§", false, m->questsActiveIndicator, m->questsAvailableIndicator);
    tab("ChallengesTab", "§quests_tab_challenges§", true, m->challengesActiveIndicator,
        m->challengesAvailableIndicator);

    engine::GameObject* scroll = UiBuild::object(*root, "List");
    auto* view = scroll->addComponent<engine::ScrollRect>();
    view->horizontal = false;
    m->questListParent = UiBuild::object(*scroll, "QuestList");
    view->content = m->questListParent->getComponent<engine::RectTransform>();
    SmartButton::build(*root, "Close")->bindEditorListener([m] { m->close(); });
    root->setActive(false);
    UiBuild::menuFrame(*root, "§menu-title-quests§");
    // The tabs one finger's row high; the list takes the rest.
    if (auto* e = tabs->getComponent<engine::LayoutElement>()) {
        e->minHeight = e->preferredHeight = look::ROW;
        e->flexibleHeight = 0.f;
    }
    // The active tab is marked by a bar along its lower edge, apart from the available dot.
    for (engine::GameObject* bar : {m->questsActiveIndicator, m->challengesActiveIndicator})
        UiBuild::fill(*bar, 0.f, 0.f, 0.f, -1.f);
    // Pins the bar's top to the tab's lower edge and gives it a fixed height. With the pivot in
    // the middle, the offset 4 * 0.5 = 2 makes it cover 0 to 4 above the edge.
    for (engine::GameObject* bar : {m->questsActiveIndicator, m->challengesActiveIndicator})
        if (auto* r = bar->getComponent<engine::RectTransform>()) {
            r->anchorMax.y = 0.f;
            r->sizeDelta.y = INDICATOR_HEIGHT;
            r->anchoredPosition.y = INDICATOR_HEIGHT * 0.5f;
        }
    return m;
}
