#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/app/AppFixture.h"
#include "core/storage/SettingsManager.h"
#include "core/ui/OverlayMenuServices.h"
#include "core/ui/SmartText.h"
#include "engine/ui/RichText.h"
#include "map/views/Aufblende.h"
#include "map/views/BuildingModelController.h"
#include "map/views/CEO.h"
#include "map/views/CityView.h"
#include "guidance/IG.h"
#include "map/views/InnerCityMenu.h"
#include "menus/city/BuildingCardScript.h"
#include "menus/city/LocalResourceDisplay.h"
#include "menus/city/TownHallScript.h"
#include "menus/city/UnitTrainBuildingScript.h"
#include "scenes/Scenes.h"
#include "world/actions/ResearchController.h"
#include "world/model/LocalMe.h"
#include "world/model/PlayerManager.h"
#include "world/rules/ConfigManager.h"
#include "world/rules/RulesContext.h"

namespace {

class DefaultRunTownHall : public AppFixture {
protected:
    // The signed-in player joins the generated world, as the program's default run does, up to the
    // point where a menu may open.
    void joinGeneratedWorld() {
        signInToGeneratedWorld();
        runAtPace([] { return IG::S && IG::S->ceo && OverlayMenuServices::scene() && capital(); });
    }
    static const RealtimeCity* capital() {
        try {
            for (const auto& [id, city] : PlayerManager::getMyself().realtimeCities)
                if (city.iCa) return &city;
        } catch (const std::runtime_error&) {
        }
        return nullptr;
    }
    static std::string text(const SmartText* t) { return t && t->label() ? t->label()->text : ""; }
};

}  // namespace

// "--open-menu TownHall" and "--open-menu Storage": the capital's city view, then the menu.
TEST_F(DefaultRunTownHall, TheCapitalsCardsAndStorageBars) {
    joinGeneratedWorld();
    ASSERT_TRUE(IG::S && capital()) << eng->activeSceneName();
    IG::S->ceo->switchToCityView(*capital());
    IG::S->townHallScript->open(false);
    eng->step(0);
    ASSERT_TRUE(IG::S->townHallScript->isOpen());
    int shown = 0;
    for (BuildingCardScript* card : IG::S->townHallScript->buildingCards) {
        if (!card->gameObject().activeSelf()) continue;
        ++shown;
        EXPECT_EQ(text(card->currentLevel), "Lvl. 3");
        EXPECT_FALSE(card->ifBuildable->activeSelf());  // every building quest has a stage claimed
    }
    EXPECT_EQ(shown, 11);

    InnerCityMenu* storage = IG::S->cityView->buildingLevelController.at(3)->menu;
    storage->open(false);
    eng->step(0);
    auto* bars = storage->gameObject().getComponentInChildren<LocalResourceDisplay>();
    ASSERT_TRUE(bars);
    for (const SmartText* t : {bars->storedTextWood, bars->storedTextStone}) {
        const std::string s = text(t);
        EXPECT_EQ(s.substr(s.find('/')), "/2500") << s;
    }
}

// "--open-menu Barracks": the generated record's researched land units, preselected in type order.
TEST_F(DefaultRunTownHall, TheBarracksListsResearchedLandUnits) {
    joinGeneratedWorld();
    ASSERT_TRUE(IG::S && capital() && IG::S->barracksBuilding) << eng->activeSceneName();
    IG::S->ceo->switchToCityView(*capital());
    BarracksBuilding& barracks = *IG::S->barracksBuilding;
    barracks.open(false);
    eng->step(0);
    ASSERT_TRUE(barracks.isOpen());
    const auto& tiers = IG::S->researchController->researchedTiers;
    std::vector<std::string> researched;
    for (size_t t = 0; t < tiers.size(); ++t)
        if (tiers[t] >= 0 && !ConfigManager::getUnitSeriesConfig(static_cast<PlayerEntityType>(t)).isNaval())
            researched.push_back(enumName(static_cast<PlayerEntityType>(t)));
    ASSERT_FALSE(researched.empty());
    ASSERT_GE(barracks.trainUnitButtons.size(), researched.size());
    for (size_t i = 0; i < researched.size(); ++i)
        EXPECT_EQ(barracks.trainUnitButtons[i]->name(), researched[i]);
    EXPECT_EQ(enumName(barracks.selectedUnit), researched[0]);
}

// The rules read a hex's owner from the map's chunks once they are loaded: the capital's hex is mine
// (its item and terrain bonuses apply there), a hex outside every city neutral.
TEST_F(DefaultRunTownHall, TheRulesSeeTheCapitalsHexAsMine) {
    joinGeneratedWorld();
    ASSERT_TRUE(IG::S && capital()) << eng->activeSceneName();
    runAtPace([] { return IG::S->aufblende->isReady(); }, std::chrono::seconds(60));
    const RulesContext& rules = RulesContext::current();
    EXPECT_EQ(rules.getTileStatus(capital()->p, PlayerManager::myPlayerId()), DiplomacyStatus::MINE);
    EXPECT_EQ(rules.getTileStatus({0, 0}, PlayerManager::myPlayerId()), DiplomacyStatus::NEUTRAL);
}
