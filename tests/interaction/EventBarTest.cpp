/*
 * Checks the event bar on a bare engine, without the in-game scene. One test puts a player record
 * into the static GameStateLoader::currState and has the bar rebuild itself from it; the other
 * hands finished researches to the bar directly and reads the labels of the resulting button. The
 * first test gives the global manager and the record the same player id, 7, before the bar is
 * created.
 */
#include "interaction/EventBar.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "account/GlobalMeManager.h"
#include "account/G.h"
#include "core/ui/SmartButton.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/RichText.h"
#include "guidance/TutorialManager.h"
#include "support/TutorialStages.h"
#include "world/loading/GameStateLoader.h"
#include "world/model/LocalMe.h"

namespace {

using Button = EventBar::EventButton;

TEST(EventBar, ARebuildListsReturnedExplorersByIdAndLootedBases) {
    engine::Engine eng;
    auto* keep = eng.createObject("KeepAlive_G");
    G* g = keep->addComponent<G>();
    g->globalMeManager = keep->addComponent<GlobalMeManager>();
    g->globalMeManager->setPlayerId(7);
    GameStateLoader::currState = std::make_shared<GameStateLoader::State>();
    auto me = std::make_shared<LocalMe>();
    me->playerId = 7;
    const int64_t now = eng.nowMs();
    auto explorer = [](int32_t id, int64_t finishAt, bool loot) {
        InventoryManager::Tuppes t;
        t.id = id;
        t.finishAt = finishAt;
        if (loot) t.chestLoot = std::vector<int32_t>{1};
        return t;
    };
    // Listed out of id order: the buttons carry the ids, not the positions.
    me->tuppi = {explorer(5, now - 10, true), explorer(2, now + 10, true), explorer(3, now - 10, false),
                 explorer(1, now - 99, true)};
    me->lootedPirateBases = {{40, PlayerEntityType::PIRATEBASELAND}};
    GameStateLoader::currState->players.insert_or_assign(7, me);

    auto* bar = eng.createObject("EventBar")->addComponent<EventBar>();
    // Neither of these two buttons survives the rebuild: the expected list has no research 12, and
    // explorer 2 is still 10 ms away from returning.
    bar->showResearchFinishedEvent(12);
    bar->displayTuppesEvent(2);
    bar->resetEventQueue();
    EXPECT_EQ(bar->buttons(), (std::vector<Button>{{EventBar::EventKind::TUPPES_RETURNED, 5},
                                                   {EventBar::EventKind::TUPPES_RETURNED, 1},
                                                   {EventBar::EventKind::PIRATEBASE_LOOTED, 40}}));
    EXPECT_TRUE(bar->isTuppesDisplayed(5));
    EXPECT_FALSE(bar->isTuppesDisplayed(2));
    // The state is static and would outlive this test, so it is dropped here.
    GameStateLoader::currState.reset();
}

TEST(EventBar, AFinishedResearchShowsItsNameUnlessATutorialRuns) {
    engine::Engine eng;
    auto* bar = eng.createObject("EventBar")->addComponent<EventBar>();
    const auto labels = [&](int32_t id) {
        std::vector<std::string> out;
        // A missing button yields an empty list, so a failed lookup shows up as a mismatch instead
        // of a null access.
        SmartButton* button = bar->findButton({EventBar::EventKind::RESEARCH_FINISHED, id});
        if (!button) return out;
        for (int child : {1, 2})
            out.push_back(button->gameObject().child(child)->getComponent<engine::RichText>()->text);
        return out;
    };
    bar->showResearchFinishedEvent(3);
    EXPECT_EQ(labels(3), (std::vector<std::string>{"RESEARCH3", "finished"}));
    TutorialManager* tutorial = TutorialAllowances{}.install(eng);
    bar->showResearchFinishedEvent(4);
    // Ending the tutorial does not bring the refused research 4 back: the bar still holds just
    // research 3.
    tutorial->activeTutorial = -1;
    EXPECT_EQ(bar->buttons(), (std::vector<Button>{{EventBar::EventKind::RESEARCH_FINISHED, 3}}));
}

}  // namespace
