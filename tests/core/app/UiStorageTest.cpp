/*
 * Checks that coverWorldIds lengthens the sprite and civilisation lists until every id of a world
 * has an entry. The test copies the lists, grows them once with counts above the defaults, and
 * compares size, last generated path and old entries. It then passes empty counts to show that the
 * lists do not shrink.
 */
#include "core/app/UiStorage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/GameObject.h"

namespace {

class UiStorageWorldIds : public ::testing::Test {
protected:
    engine::Engine eng;
    UiStorage* ui = UiStorage::build(*eng.createObject("KeepAlive_G"));
};

TEST_F(UiStorageWorldIds, ListsGrowToEveryIdTheWorldUsesAndKeepTheirEntries) {
    struct Lists {
        std::vector<std::string> researchIcons, researchIconsGrey, playerFlagTypeSprites,
            playerFlagTierSprites, flagChestSprites;
        std::vector<UiStorage::ItemSeriesSprites> itemSeries;
        std::vector<UiStorage::CardInfo> civVisuals;
    };
    // These must be copies taken before the call, because coverWorldIds changes the lists of ui in
    // place.
    const Lists before{ui->researchIcons,
                       ui->researchIconsGrey,
                       ui->playerFlagTypeSprites,
                       ui->playerFlagTierSprites,
                       ui->flagChestSprites,
                       ui->itemSeries,
                       ui->civVisuals};
    UiStorage::WorldIds ids;
    ids.researches = 90;
    // The index is the series and the value its number of levels: series 0 to 13 get 3 levels
    // each, then series 1 is raised to 12. The highest paths expected are therefore
    // items/series13/2 and items/series1/11.
    ids.itemLevels = std::vector<int32_t>(14, 3);
    ids.itemLevels[1] = 12;
    ids.civilisations = 11;
    ids.flagTypes = 9;
    ids.flagTiers = 8;
    ids.flagPacks = 5;
    ui->coverWorldIds(ids);

    struct Case {
        const char* name;
        // A reference to the live list, while the next member refers to the old copy. For the new
        // series that member is bound to an empty temporary, which lives as long as the array.
        const std::vector<std::string>& list;
        const std::vector<std::string>& was;
        size_t size;
        const char* last;
    };
    const Case cases[] = {
        {"research icons", ui->researchIcons, before.researchIcons, 90, "research/icon/89"},
        {"grey research icons", ui->researchIconsGrey, before.researchIconsGrey, 90, "research/icon_grey/89"},
        {"flag types", ui->playerFlagTypeSprites, before.playerFlagTypeSprites, 9, "flags/type/8"},
        {"flag tiers", ui->playerFlagTierSprites, before.playerFlagTierSprites, 8, "flags/tier/7"},
        {"flag chests", ui->flagChestSprites, before.flagChestSprites, 5, "flags/chest/4"},
        {"a new item series", ui->itemSeries.at(13).itemSprites, {}, 3, "items/series13/2"},
        {"a longer item series", ui->itemSeries.at(1).itemSprites, before.itemSeries.at(1).itemSprites, 12,
         "items/series1/11"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An assertion that stops the test, since back() on an empty list would be undefined.
        ASSERT_EQ(c.list.size(), c.size);
        EXPECT_EQ(c.list.back(), c.last);
        EXPECT_TRUE(std::equal(c.was.begin(), c.was.end(), c.list.begin())) << "the entries there stay";
    }
    // A series with fewer levels than it had keeps them all.
    EXPECT_EQ(ui->itemSeries.at(0).itemSprites, before.itemSeries.at(0).itemSprites);
    // Ids count from 0, so 11 civilisations end at index 10. Index 7 existed before the call and
    // must keep its icon.
    ASSERT_EQ(ui->civVisuals.size(), 11u);
    EXPECT_EQ(ui->civVisuals[10].icon, "civs/civ10/icon");
    EXPECT_EQ(ui->civVisuals[10].civName, "civ10_name");
    EXPECT_EQ(ui->civVisuals[7].icon, before.civVisuals[7].icon);
    // The lookup by series and level must also reach the grown part, here the last level of the
    // last series.
    ASSERT_NE(ui->getItemSprite(13, 2), nullptr);

    // A smaller world takes nothing away.
    ui->coverWorldIds({});
    EXPECT_EQ(ui->researchIcons.size(), 90u);
    EXPECT_EQ(ui->civVisuals.size(), 11u);
}

}  // namespace
