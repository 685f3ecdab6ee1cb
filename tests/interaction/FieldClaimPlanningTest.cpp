/*
 * Exercises the planning mode in which a city picks the next field to claim. Starting it marks the
 * free neighbours of the city's fields and shows yield icons; a tap on a marked hex sends the
 * claim and swaps that hex's marker for the chosen one; a cancel, a second press, a tap elsewhere
 * or a tick change clears it all again. The tests read the state straight from the input
 * controller: its mode, the city being planned, the candidate markers, the chosen marker and the
 * icons.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "interaction/MapInputFixture.h"

namespace {

using Mode = UnitInputController::ControlMode;

// My capital at 12-7 owns 12-7 and 13-7; cities expand within 3 hexes. 14-6 is a mountain.
class FieldClaimPlanningTest : public MapInputFixture {
protected:
    // The base set-up comes first because it provides the input controller and the rules that the
    // next lines change.
    void SetUp() override {
        MapInputFixture::SetUp();
        ConfigManager::editTables([](ConfigManager::Tables& t) { t.cityMaxExpansionRange = 3; });
        input->owners = {{{12, 7}, DiplomacyStatus::MINE}, {{13, 7}, DiplomacyStatus::MINE}};
        setTile(mountain, HexTerrain::MOUNTAIN, 0);
    }

    // Sorted so that the result does not depend on the order in which the markers are stored. The
    // expected list below shows the order of Int2D: by the second coordinate first, then by the
    // first.
    std::vector<Int2D> candidates() const {
        std::vector<Int2D> out;
        for (const auto& [hex, marker] : input->nonSelectedDecals) out.push_back(hex);
        std::sort(out.begin(), out.end());
        return out;
    }
    // Counts the icons whose name starts with the prefix; empty slots in the list are skipped.
    size_t iconsNamed(const std::string& prefix) const {
        return static_cast<size_t>(
            std::count_if(input->displayedFieldYields.begin(), input->displayedFieldYields.end(),
                          [&](const auto& icon) { return icon && icon->name().rfind(prefix, 0) == 0; }));
    }
    // Null when the hex has no marker. The marker stays owned by the controller's list, so the
    // pointer must not be used after the planning ends.
    engine::GameObject* markerOf(Int2D hex) const {
        for (const auto& [n, marker] : input->nonSelectedDecals)
            if (n == hex) return marker.get();
        return nullptr;
    }

    const Int2D mountain{14, 6};
};

TEST_F(FieldClaimPlanningTest, CandidatesAreTheFreeNeighboursOfTheClaimedFieldsEachOnce) {
    struct Case {
        const char* name;
        std::map<Int2D, DiplomacyStatus> othersOwn;
        size_t candidates;
    };
    // Two adjacent hexes have 6 neighbours each; without each other that leaves 5 + 5, and two of
    // those are shared, so 8 remain. One foreign owner among them leaves 7, whether ally or enemy.
    const Case cases[] = {
        // Hexes of chunks not loaded read as unowned, as all of these do.
        {"nobody else owns a neighbour", {}, 8},
        {"an ally's hex", {{{11, 7}, DiplomacyStatus::ALLY}}, 7},
        {"an enemy's hex", {{{13, 8}, DiplomacyStatus::ENEMY}}, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigned afresh so that the foreign hex of the previous case does not carry over.
        input->owners = {{{12, 7}, DiplomacyStatus::MINE}, {{13, 7}, DiplomacyStatus::MINE}};
        input->owners.insert(c.othersOwn.begin(), c.othersOwn.end());
        input->startFieldClaimPlanning(CAPITAL);
        EXPECT_EQ(input->controlMode, Mode::PLANNING_CITY_EXPANSION);
        EXPECT_EQ(input->planningExpansionForCityId, CAPITAL);
        EXPECT_EQ(input->nonSelectedDecals.size(), c.candidates);
        for (Int2D owned : {Int2D{12, 7}, Int2D{13, 7}}) EXPECT_FALSE(markerOf(owned));
        // One yield set per claimed field and candidate; science only on the mountain.
        EXPECT_EQ(iconsNamed("FoodIcon"), 2 + c.candidates);
        EXPECT_EQ(iconsNamed("ScienceMapIcon"), 1u);
        // The mountain gets a marker of another kind than the flat hex 14-8.
        EXPECT_EQ(markerOf(mountain)->name(), "NotPlannedBorderExtensionDecal");
        EXPECT_EQ(markerOf({14, 8})->name(), "NotPlannedBorderExtensionSprite");
        EXPECT_EQ(markerOf({14, 8})->transform().localPosition, Utils::coordToVec({14, 8}, 0.4f));
        // Without this cancel the next case would press the same city's button a second time,
        // which ends the planning instead of starting it.
        input->cancelFieldClaimPlanning();
        EXPECT_EQ(input->controlMode, Mode::NO_ENTITY_SELECTED);
        EXPECT_TRUE(input->nonSelectedDecals.empty());
        EXPECT_TRUE(input->displayedFieldYields.empty());
        EXPECT_EQ(input->planningExpansionForCityId, -1);
    }
    // The last case left 13-8 with an enemy; with the owners reset the full set of eight can be
    // compared hex by hex.
    input->owners = {{{12, 7}, DiplomacyStatus::MINE}, {{13, 7}, DiplomacyStatus::MINE}};
    input->startFieldClaimPlanning(CAPITAL);
    EXPECT_EQ(candidates(),
              (std::vector<Int2D>{{12, 6}, {13, 6}, {14, 6}, {11, 7}, {14, 7}, {12, 8}, {13, 8}, {14, 8}}));
}

TEST_F(FieldClaimPlanningTest, TappingACandidateClaimsItAndMovesTheChosenMarker) {
    input->startFieldClaimPlanning(CAPITAL);
    tap({14, 7});
    ASSERT_TRUE(waitForAnswers("claimFieldtoCity", 1));
    // Item1 is the city's hex, Item2 the claimed one and Item3 an owned field next to it: 14-7
    // touches 13-7 but not the capital, while 12-8 further down touches 12-7 itself.
    EXPECT_EQ(bodies("claimFieldtoCity").back(),
              (nlohmann::json{{"Item1", "12-7"}, {"Item2", "14-7"}, {"Item3", "13-7"}}));
    EXPECT_EQ(capital().claimedforNextRound, Int2D(14, 7));
    EXPECT_EQ(input->controlMode, Mode::PLANNING_CITY_EXPANSION);
    EXPECT_EQ(input->selectedDecal.first, Int2D(14, 7));
    engine::GameObject* chosen = input->selectedDecal.second.get();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->name(), "PlannedBorderExtensionSprite");
    // The candidate's own marker is hidden, not removed, so it can show again once another hex is
    // chosen.
    EXPECT_FALSE(markerOf({14, 7})->activeSelf());
    EXPECT_EQ(heard(&SoundStorage::standardButton2), 1);

    // The chosen candidate again: nothing changes.
    tap({14, 7});
    EXPECT_EQ(input->selectedDecal.second.get(), chosen);

    // Another candidate: the chosen marker moves, the previous candidate shows again.
    tap({12, 8});
    ASSERT_TRUE(waitForAnswers("claimFieldtoCity", 2));
    EXPECT_EQ(bodies("claimFieldtoCity").back(),
              (nlohmann::json{{"Item1", "12-7"}, {"Item2", "12-8"}, {"Item3", "12-7"}}));
    EXPECT_EQ(input->selectedDecal.first, Int2D(12, 8));
    EXPECT_TRUE(markerOf({14, 7})->activeSelf());
    EXPECT_FALSE(markerOf({12, 8})->activeSelf());

    // A tap off the candidates ends the planning and selects what stands there.
    place<MilitaryUnit>({11, 9}, 1, MY_ID, PlayerEntityType::SPEARMAN);
    tap({11, 9});
    EXPECT_TRUE(input->nonSelectedDecals.empty());
    EXPECT_FALSE(input->selectedDecal.second);
    ASSERT_TRUE(input->getSelectedEntity());
    EXPECT_EQ(input->getSelectedEntity()->i, 1);
    // Still two requests: neither the repeated tap on 14-7 nor the tap outside the candidates sent
    // one.
    EXPECT_EQ(bodies("claimFieldtoCity").size(), 2u);
}

TEST_F(FieldClaimPlanningTest, TheClaimButtonTogglesTheTickEndsItAndStrangersGetNothing) {
    // The same city's button twice.
    input->startFieldClaimPlanning(CAPITAL);
    input->startFieldClaimPlanning(CAPITAL);
    EXPECT_EQ(input->controlMode, Mode::NO_ENTITY_SELECTED);
    EXPECT_TRUE(input->nonSelectedDecals.empty());
    // The press that starts the planning and the press that ends it play different sounds, one
    // each.
    EXPECT_EQ(heard(&SoundStorage::standardButton), 1);
    EXPECT_EQ(heard(&SoundStorage::standardButton2), 1);

    // Another city's button restarts the planning for that city.
    input->startFieldClaimPlanning(CAPITAL);
    // No cancel in between: a different city id switches the planning over instead of toggling it
    // off.
    input->startFieldClaimPlanning(TOWN);
    EXPECT_EQ(input->controlMode, Mode::PLANNING_CITY_EXPANSION);
    EXPECT_EQ(input->planningExpansionForCityId, TOWN);

    // A change of the shown tick resets the selection, and with it the planning.
    MapView::onTickChange();
    EXPECT_EQ(input->controlMode, Mode::NO_ENTITY_SELECTED);
    EXPECT_EQ(input->planningExpansionForCityId, -1);

    // A city that is not mine.
    const size_t reportsBefore = reports().size();
    input->startFieldClaimPlanning(4242);
    EXPECT_EQ(input->controlMode, Mode::NO_ENTITY_SELECTED);
    EXPECT_TRUE(input->nonSelectedDecals.empty());
    // Compared with the count taken before the call, so reports from earlier steps do not matter.
    EXPECT_GT(reports().size(), reportsBefore);

    // Food that rounds to nothing shows no icon (no civilisation bonus either).
    me().civ = -1;
    // With the terrain factors at zero the food yield vanishes, while the mountain keeps its
    // science icon. This shows that the icons are dropped per resource, not per hex.
    ConfigManager::editTables([](ConfigManager::Tables& t) {
        for (float& f : t.tileFoodBonusFactor) f = 0.0f;
    });
    input->startFieldClaimPlanning(CAPITAL);
    EXPECT_EQ(iconsNamed("FoodIcon"), 0u);
    EXPECT_EQ(iconsNamed("ScienceMapIcon"), 1u);
}

}  // namespace
