/*
 * Checks how a JSON document becomes the rule tables and how those tables are published, looked up
 * and held. Most tests take the fixture document, change a few values and pass it to
 * initWorldConfig, which publishes the result, or to readWorldConfig, which hands it back
 * unpublished. A failed read has to leave the published tables as they were, which a fingerprint
 * of their storage and values proves. The last tests swap two documents while references and
 * snapshots are in use, once on one thread and once across two. The tables are process-wide, so
 * each test that needs them loads a document first.
 */
#include "world/rules/ConfigManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>

#include "account/OberServerConfig.h"
#include "world/rules/RulesTestSupport.h"

using nlohmann::json;
using rulestest::fixtureDocument;
using rulestest::loadFixtureConfig;
using CM = ConfigManager;

namespace {

// Identity of every table: where each list's storage lives and every single value. A table that was
// replaced, even by equal content, gets new storage.
std::string tablesFingerprint() {
    const CM::Tables& t = CM::tables();
    json f;
    auto list = [&](const char* name, const auto& v) {
        // Address and size are enough to notice a replaced list without comparing its elements.
        // Single values have no storage of their own to compare and are listed by value.
        f[name] = {reinterpret_cast<uintptr_t>(v.data()), v.size()};
    };
    f["hash"] = t.loadedConfigHash;
    // Recorded besides the hash, so that a read which clears the initialized mark but leaves the
    // hash alone is noticed too.
    f["init"] = CM::isInitialized(t.loadedConfigHash);
    f["scalars"] = {t.pointsPerEinwohner,
                    t.spawnRingCount,
                    t.flagCooldown,
                    t.unitUpgradeCostFactor,
                    t.premiumBuildingQueueLength,
                    t.nonPremiumBuildingQueueLength,
                    t.premiumResearchQueueLength,
                    t.nonPremiumResearchQueueLength,
                    t.cityFieldVisionRange,
                    t.cityMaxExpansionRange,
                    t.healthBasedDmgReductionFactor,
                    t.maxClanMembers,
                    t.clanKickBlockRounds,
                    t.itemRefundFactor,
                    t.maxRuinDistance,
                    t.vellmarkWinPercentage,
                    t.vellmarkWinDurationinRounds,
                    t.happinessConfig.resourceProduction,
                    t.goldenPassLootConfig.pointsPerLevel};
    list("goldenPassLevels", t.goldenPassLootConfig.levelList);
    // A missing optional list adds no key, so a list that appears or disappears also changes the
    // fingerprint.
    if (t.flagPacks) list("flagPacks", *t.flagPacks);
    if (t.campaignLevels) list("campaignLevels", *t.campaignLevels);
    list("quests", t.questConfigs);
    list("flags", t.playerFlagSeries);
    list("pirates", t.pirateBaseConfigs);
    list("exchanges", t.craftingResourceExchanges);
    list("tuppes", t.tuppesLevelConfigs);
    list("ruins", t.ruinenPresetConfigs);
    list("research", t.researchConfigs);
    list("buildings", t.buildingConfigs);
    list("crowns", t.crownCosts);
    list("localInfos", t.extraLocalResInfos);
    list("globalInfos", t.extraGlobalResInfos);
    list("civs", t.civs);
    list("units", t.unitConfigs);
    list("food", t.tileFoodBonusFactor);
    list("items", t.itemSeries);
    list("settlers", t.settlerCostFactors);
    list("warlords", t.warlordCostFactors);
    list("popBonus", t.populationBonusFactors);
    list("popThresholds", t.populationIncreaseThresholds);
    // These two tables are kept as raw JSON and are compared by content, not by address.
    f["groups"] = t.militaryUnitGroups;
    f["fight"] = t.militaryFightBonuses;
    return f.dump();
}

// Sets the value at a JSON pointer, or removes it when v is discarded.
json edited(json doc, const std::string& pointer, const json* v) {
    // doc is a copy, so the caller's document stays as it was and can serve the next case. A null
    // v removes the key; erase takes a key name, so the parent has to be an object, not an array.
    json::json_pointer ptr(pointer);
    if (v) {
        doc[ptr] = *v;
    } else {
        doc[ptr.parent_pointer()].erase(ptr.back());
    }
    return doc;
}

}  // namespace

TEST(ConfigManagerRead, FixtureDocumentReads) {
    loadFixtureConfig(4711);
    // A document counts as initialized only for the hash it was read with; the neighbouring number
    // must not match.
    EXPECT_TRUE(CM::isInitialized(4711));
    EXPECT_FALSE(CM::isInitialized(4712));
    EXPECT_EQ(CM::tables().loadedConfigHash, 4711);

    EXPECT_EQ(CM::getBuildingConfigs().size(), 11u);
    EXPECT_EQ(CM::getUnitSeriesConfigs().size(), 19u);
    EXPECT_EQ(CM::getResearchConfigs().size(), 68u);
    EXPECT_EQ(CM::tables().tileFoodBonusFactor, (std::vector<float>{0.5f, 0.8f, 1.0f, 1.2f, 1.5f}));
    EXPECT_EQ(CM::tables().flagCooldown, 86'400'000);
    EXPECT_EQ(CM::tables().spawnRingCount, 4);
    EXPECT_EQ(CM::tables().cityMaxExpansionRange, 3);
    EXPECT_FLOAT_EQ(CM::tables().healthBasedDmgReductionFactor, 0.5f);
    EXPECT_TRUE(CM::tables().militaryUnitGroups.is_array());
    EXPECT_EQ(CM::getBuildingConfig(BuildingType::STORAGE).levelAt(2).capacity, 1500);
    EXPECT_EQ(CM::getBuildingConfig(BuildingType::WALL).levelAt(3).boni.hp, 70);
    EXPECT_EQ(CM::getUnitConfig(PlayerEntityType::SPEARMAN, 4).hp, 80);

    // Nullable values and tuples.
    const auto& econ = CM::getResearchConfig(11);
    // Nullable fields are optionals: asserting has_value first matters because reading an empty
    // one is undefined.
    ASSERT_TRUE(econ.globalResourceID.has_value());
    EXPECT_EQ(*econ.globalResourceID, GlobalResource::HORSE);
    EXPECT_FALSE(econ.localResourceID.has_value());
    ASSERT_TRUE(CM::tables().campaignLevels.has_value());
    ASSERT_TRUE((*CM::tables().campaignLevels)[0].recommendedUnit.has_value());
    EXPECT_EQ((*CM::tables().campaignLevels)[0].recommendedUnit->first, PlayerEntityType::SPEARMAN);
    EXPECT_FALSE((*CM::tables().campaignLevels)[1].recommendedUnit.has_value());
    EXPECT_EQ(std::get<1>((*CM::tables().campaignLevels)[0].maxUnitCounts[1]), 1);
    EXPECT_FALSE(CM::tables().goldenPassLootConfig.levelList[7].rewardNonPremium.has_value());

    // A reward written without chestTier and flagTier has both at -1.
    const auto& reward = *CM::tables().goldenPassLootConfig.levelList[3].rewardNonPremium;
    EXPECT_EQ(reward.chestTier, -1);
    EXPECT_EQ(reward.flagTier, -1);
    EXPECT_EQ(reward.localResourceID, LocalResource::STONE);
}

TEST(ConfigManagerRead, ResearchColumnsAreDoubledOncePerRead) {
    const json doc = fixtureDocument();
    // Pins the starting value, so the 6 expected below is known to be 2 * 3 and not a number
    // already in the document.
    ASSERT_EQ(doc["researchtree"][3]["column"], 3);
    // The second pass reads the same document again and must give 6, not 12: doubling starts from
    // the document's value, not from the tables already loaded, and leaves the document itself
    // unchanged.
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_TRUE(CM::initWorldConfig(doc, 1));
        EXPECT_EQ(CM::getResearchConfig(3).column, 6);
    }
    // A column whose double leaves the integer range stops at its end instead of wrapping round.
    struct Case {
        int64_t column;
        int32_t doubled;
    };
    // 1,500,000,000 doubled is 3,000,000,000, above the largest 32-bit value 2,147,483,647, and
    // stops there; the negative one stops at the lower end in the same way. An ordinary negative
    // column is simply doubled, -7 to -14.
    const Case cases[] = {
        {1'500'000'000, std::numeric_limits<int32_t>::max()},
        {-1'500'000'000, std::numeric_limits<int32_t>::min()},
        {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max()},
        {-7, -14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        json changed = doc;
        changed["researchtree"][3]["column"] = c.column;
        ASSERT_TRUE(CM::initWorldConfig(changed, 1));
        EXPECT_EQ(CM::getResearchConfig(3).column, c.doubled);
    }
}

TEST(ConfigManagerRead, OptionalListsKeepTheirEarlierValue) {
    // Loads both lists first, so there is an earlier value for the second read to keep.
    loadFixtureConfig();
    json doc = fixtureDocument();
    doc.erase("flagpacks");
    doc.erase("campaignLevels");
    ASSERT_TRUE(CM::initWorldConfig(doc, -1));
    ASSERT_TRUE(CM::tables().flagPacks.has_value());
    EXPECT_EQ(CM::tables().flagPacks->size(), 2u);
    ASSERT_TRUE(CM::tables().campaignLevels.has_value());
    EXPECT_EQ(CM::tables().campaignLevels->size(), 2u);
    // -1 is a hash like any other and does not mean "nothing loaded".
    EXPECT_TRUE(CM::isInitialized(-1));
}

TEST(ConfigManagerRead, MissingKeysLeaveRecordDefaults) {
    json doc = fixtureDocument();
    doc["unitlist"][3]["levels"][0].erase("hp");
    // An effect written as an empty object gets the record's zeros, not the neutral effect:
    // healing is 0 here, while Effect::getDefault() has 1.
    doc["items"][0]["level"][0]["effects"][0] = json::object();
    // An explicit null on an optional field reads as no value, just as a missing key does.
    doc["researchtree"][4]["globalResourceID"] = nullptr;
    ASSERT_TRUE(CM::initWorldConfig(doc, 1));
    EXPECT_EQ(CM::getUnitConfig(PlayerEntityType::SPEARMAN, 0).hp, 0);
    const auto& e = CM::getItemSeries(0).levelAt(0).effects[0];
    EXPECT_EQ(e.healing, 0.f);
    EXPECT_FALSE(e.restr_for.has_value());
    EXPECT_FALSE(e.bonus_multiplier.has_value());
    EXPECT_EQ(e.min_zeitalter, CM::Zeitalter::ANTIKE);
    EXPECT_FALSE(CM::getResearchConfig(4).globalResourceID.has_value());
}

TEST(ConfigManagerRead, FailedReadLeavesEveryTableAndTheHash) {
    // Loaded with hash 1, so the failing reads with hash 2 can be told apart from it.
    loadFixtureConfig(1);
    const std::string before = tablesFingerprint();

    // Every failing document differs from the loaded one in every early value, so a table replaced before
    // the failure would show in the fingerprint.
    json changed = fixtureDocument();
    // These changes go into the shared base of all cases; each case then adds a single fault on
    // top.
    changed["goldenPass"]["pointsPerLevel"] = 999;
    for (auto& [key, v] : changed["general"].items())
        if (v.is_number_integer()) v = v.get<int64_t>() + 1;
    changed["items"].erase(0);
    changed["researchtree"].erase(5);

    // A discarded value can't occur in a parsed document, so it can't be mistaken for a real test
    // value; null could, since two cases below use it as a wrong value.
    const json absent(json::value_t::discarded);  // marker: remove the key
    struct Case {
        const char* pointer;
        json value;  // discarded: remove the key
    };
    // Covers a required key that is missing, a container of the wrong kind and a value of the
    // wrong type. Nothing is converted: the text "5" is no number, 1 is no bool, 1.5 is no
    // integer, and 3,000,000,000 does not fit into 32 bits. The faults sit in sections spread over
    // the document, so some come up after others have been read.
    const Case cases[] = {
        {"/happinessFactors", absent},
        {"/globalresourcelist", absent},
        {"/general/flagCooldown", absent},
        {"/general/maxRuinDistance", absent},
        {"/buildinglist/city/cityFieldVisionRange", absent},
        {"/fieldlist/2/food", absent},
        {"/fightmodifier/healthBasedDmgReductionFactor", absent},
        {"/researchtree", absent},
        {"/militaryunitgroup", json::object()},
        {"/fightmodifier", json::array()},
        {"/items", json::object()},
        {"/general/premiumQueueLength", "5"},
        {"/general/flagCooldown", 3'000'000'000LL},
        {"/researchtree/3/levels/0/duration", 1.5},
        {"/unitlist/2/ismilitary", nullptr},
        {"/unitlist/2/ismilitary", 1},
        {"/buildinglist/citybuildinglist/4/levels/1/costs", "none"},
        {"/civs/0/name", 12},
        {"/flagpacks", json::object()},
        {"/campaignLevels/0/recommendedUnit", json::array()},
        {"/happinessFactors", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pointer);
        const json doc = edited(changed, c.pointer, c.value.is_discarded() ? nullptr : &c.value);
        std::string error;
        EXPECT_FALSE(CM::initWorldConfig(doc, 2, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(tablesFingerprint(), before);
        // The old hash stays valid and the failed one is not taken over, so a caller asking by
        // hash still sees that the new document is not loaded.
        EXPECT_TRUE(CM::isInitialized(1));
        EXPECT_FALSE(CM::isInitialized(2));
    }
    // The changed document itself reads, and does change the tables.
    ASSERT_TRUE(CM::initWorldConfig(changed, 2));
    EXPECT_NE(tablesFingerprint(), before);
}

TEST(ConfigManagerRead, AnUnpublishedReadLeavesThePublishedTables) {
    loadFixtureConfig(1);
    const std::string before = tablesFingerprint();
    json changed = fixtureDocument();
    changed["unitlist"][3]["levels"][0]["hp"] = 77;
    changed.erase("campaignLevels");

    std::string error;
    // Returns tables of their own and publishes nothing; on failure the pointer is null and the
    // text says why.
    const std::shared_ptr<const CM::Tables> own = CM::readWorldConfig(changed, 5, &error);
    ASSERT_TRUE(own) << error;
    EXPECT_EQ(tablesFingerprint(), before);
    EXPECT_FALSE(CM::isInitialized(5));
    EXPECT_TRUE(own->documentRead);
    EXPECT_EQ(own->loadedConfigHash, 5);
    // The changed hit points appear in the returned tables while the published ones keep their
    // own, so the two share no unit list.
    EXPECT_EQ(own->getUnitConfig(PlayerEntityType::SPEARMAN, 0).hp, 77);
    EXPECT_NE(CM::getUnitConfig(PlayerEntityType::SPEARMAN, 0).hp, 77);
    // Nothing of the published tables leaks into a document of its own.
    EXPECT_FALSE(own->campaignLevels.has_value());

    changed.erase("unitlist");
    // The same error string is used again, so the check below also shows that the failure fills it
    // with its own text.
    EXPECT_FALSE(CM::readWorldConfig(changed, 6, &error));
    EXPECT_NE(error.find("unitlist"), std::string::npos) << error;
    EXPECT_EQ(tablesFingerprint(), before);
}

TEST(ConfigManagerRead, ErrorNamesTheValue) {
    json doc = fixtureDocument();
    doc["researchtree"][3]["levels"][0]["duration"] = "long";
    std::string error;
    ASSERT_FALSE(CM::initWorldConfig(doc, 9, &error));
    // The path joins keys with dots and puts list positions in brackets, so a faulty value can be
    // found in a large document.
    EXPECT_NE(error.find("researchtree[3].levels[0].duration"), std::string::npos) << error;

    // A root that is no object, here an empty list and then null, is a failed read like any other,
    // not a crash or an empty set of tables.
    ASSERT_FALSE(CM::initWorldConfig(json::array(), 9, &error));
    ASSERT_FALSE(CM::initWorldConfig(json(), 9, &error));
}

TEST(ConfigManagerRead, LookupsOutsideTheTablesRaise) {
    loadFixtureConfig();
    EXPECT_THROW(CM::getUnitSeriesConfig(PlayerEntityType::NONE), CM::LookupError);
    // Each number here lies just outside its table: 19 unit series end at index 18, 11 buildings
    // at 10, 68 researches at 67, the SPEARMAN's 9 levels at 8 and the FARM's 6 levels at 5.
    EXPECT_THROW(CM::getUnitSeriesConfig(static_cast<PlayerEntityType>(19)), CM::LookupError);
    EXPECT_THROW(CM::getUnitConfig(PlayerEntityType::SPEARMAN, -1), CM::LookupError);
    EXPECT_THROW(CM::getUnitConfig(PlayerEntityType::SPEARMAN, 9), CM::LookupError);
    EXPECT_THROW(CM::getBuildingConfig(static_cast<BuildingType>(11)), CM::LookupError);
    EXPECT_THROW(CM::getResearchConfig(68), CM::LookupError);
    EXPECT_THROW(CM::getItemSeries(-3), CM::LookupError);
    EXPECT_THROW(CM::getBuildingConfig(BuildingType::FARM).levelAt(6), CM::LookupError);
}

TEST(ConfigManagerRecords, TranslatedNamesAndSeriesKinds) {
    rulestest::FakeRulesContext ctx;  // texts come back as <key>
    loadFixtureConfig();
    // Text keys are built from the enum name or a number: unit level 2 asks for SPEARMAN2, a
    // description adds _desc, and item series 7 at level 3 becomes item7-3. With the fake context
    // the returned text shows exactly which key was asked for.
    const auto& spearman = CM::getUnitSeriesConfig(PlayerEntityType::SPEARMAN);
    EXPECT_EQ(spearman.getTranslatedName(2), "<SPEARMAN2>");
    EXPECT_EQ(spearman.getTranslatedDesc(2), "<SPEARMAN2_desc>");
    EXPECT_EQ(spearman.getTranslatedUnitGroup(), "<ANTICAVALRYUNIT>");
    // A civilian has no military class to name, so it gets the general key for civil units.
    EXPECT_EQ(CM::getUnitSeriesConfig(PlayerEntityType::SETTLER).getTranslatedUnitGroup(), "<civilunit>");
    EXPECT_EQ(CM::getItemSeries(7).getTranslatedName(3), "<item7-3>");
    EXPECT_EQ(CM::getBuildingConfig(BuildingType::FARM).getTranslatedName(), "<FARM>");
    EXPECT_EQ(CM::getResearchConfig(12).getTranslatedDesc(), "<RESEARCH12_desc>");

    struct Case {
        PlayerEntityType t;
        bool naval, hunter, transporter;
    };
    // The kinds are not exclusive: the FISHERBOAT is both naval and a hunter.
    const Case cases[] = {
        {PlayerEntityType::SPEARMAN, false, false, false},
        {PlayerEntityType::HUNTER, false, true, false},
        {PlayerEntityType::FISHERBOAT, true, true, false},
        {PlayerEntityType::TRANSPORTSHIP, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(enumName(c.t));
        const auto& s = CM::getUnitSeriesConfig(c.t);
        EXPECT_EQ(s.isNaval(), c.naval);
        EXPECT_EQ(s.isHunter(), c.hunter);
        EXPECT_EQ(s.isTransporter(), c.transporter);
    }
}

TEST(ConfigManagerRecords, NeutralEffect) {
    const auto e = CM::ItemSeries::Item::Effect::getDefault();
    // Neutral means that using the effect changes nothing: factors are 1 and added values are 0.
    EXPECT_EQ(e.healing, 1.f);
    EXPECT_EQ(e.meleedmg, 1.f);
    EXPECT_EQ(e.rangeddmg, 1.f);
    EXPECT_EQ(e.armor + e.movementspeed + e.attackrange, 0);
    // Both lists are present but empty, so code may walk through them without asking first; in an
    // effect read from a document they can be missing.
    ASSERT_TRUE(e.special && e.bonus_multiplier);
    EXPECT_TRUE(e.special->empty() && e.bonus_multiplier->empty());
    EXPECT_FALSE(e.restr_for || e.restr_against || e.restr_starttile);
    EXPECT_EQ(e.min_zeitalter, CM::Zeitalter::ANTIKE);
    EXPECT_FALSE(e.only_and_always_against_barb);
}

TEST(ConfigManagerOberConfig, ReadsAndRejects) {
    const std::string good = R"({"minimalFrontendVersionGoogle": "1.4.2", "emergencyDataClearCounter": 3,
        "xsollaactive": true, "paymentItems": [
          {"productID": "gems_500", "type": 0, "globalResources": [{"resourceID": 4, "amount": 500}]},
          {"productID": "premium_30", "premium": 2592000000, "items": []}]})";
    ASSERT_TRUE(CM::initOberConfig(good));
    ASSERT_TRUE(CM::oberServerConfig);
    EXPECT_EQ(CM::oberServerConfig->minimalFrontendVersionGoogle, "1.4.2");
    // The list of the document becomes a map keyed by productID, which is why the item is fetched
    // by its name.
    EXPECT_EQ(CM::oberServerConfig->paymentItems.size(), 2u);
    const auto& premium = CM::oberServerConfig->paymentItems.at("premium_30");
    // 2,592,000,000 is above the 32-bit limit of 2,147,483,647, so the field has to be 64 bits
    // wide.
    EXPECT_EQ(premium.premium, 2'592'000'000);
    // An empty list and a missing one stay different: items was written as [] and is present,
    // while globalResources was not written and has no value.
    ASSERT_TRUE(premium.items.has_value());
    EXPECT_TRUE(premium.items->empty());
    EXPECT_FALSE(premium.globalResources.has_value());

    // One value of the wrong type, one text that breaks off and one root that is no object.
    const std::string bad[] = {
        R"({"xsollaactive": "yes"})",
        R"({"minimalFrontendVersionGoogle": )",
        R"([1, 2])",
    };
    for (const auto& text : bad) {
        SCOPED_TRACE(text);
        std::string error;
        EXPECT_FALSE(CM::initOberConfig(text, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(CM::oberServerConfig->minimalFrontendVersionGoogle, "1.4.2");  // the old one stays
    }
}

namespace {

// Two documents that differ in tables far apart from each other; the hash tells which one was read.
struct TwoDocuments {
    json first = fixtureDocument();
    // Built from first through this, so first has to stay declared above it: members are
    // initialised in the order of their declaration.
    json second = [this] {
        json d = first;
        d["buildinglist"]["citybuildinglist"][3]["levels"][2]["capacity"] = 1501;
        d["unitlist"][3]["levels"][4]["hp"] = 81;
        d["general"]["maxvellmarkmembers"] = 21;
        return d;
    }();

    // Whether t is wholly the first document (hash 1) or wholly the second (hash 2).
    static bool whole(const CM::Tables& t) {
        // The hash picks the expected values and all three tables must agree with it: hash 2 with
        // a capacity of 1500 would be a mixture and fails. A hash other than 1 or 2 fails as well.
        const bool second = t.loadedConfigHash == 2;
        return (t.loadedConfigHash == 1 || second) &&
               t.getBuildingConfig(BuildingType::STORAGE).levelAt(2).capacity == (second ? 1501 : 1500) &&
               t.getUnitConfig(PlayerEntityType::SPEARMAN, 4).hp == (second ? 81 : 80) &&
               t.maxClanMembers == (second ? 21 : 20);
    }
};

}  // namespace

TEST(ConfigManagerRead, ReferencesOutliveTheNextReadAndAHolderKeepsItsDocument) {
    const TwoDocuments docs;
    ASSERT_TRUE(CM::initWorldConfig(docs.first, 1));
    // Shares ownership of the first tables, so the reference taken next, which points into them,
    // stays valid through the later reads.
    const auto held = CM::snapshot();
    const auto& storage = CM::getBuildingConfig(BuildingType::STORAGE);
    ASSERT_TRUE(CM::initWorldConfig(docs.second, 2));
    EXPECT_EQ(storage.levelAt(2).capacity, 1500);  // the first document's, still alive
    EXPECT_EQ(CM::getBuildingConfig(BuildingType::STORAGE).levelAt(2).capacity, 1501);
    // Publishes first, second and first again, with hashes 1, 2 and 1, so the held tables are
    // several reads old when they are checked.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(CM::initWorldConfig(i % 2 ? docs.second : docs.first, 1 + i % 2));
    EXPECT_TRUE(TwoDocuments::whole(*held));
    EXPECT_EQ(held->loadedConfigHash, 1);
}

// Reads on another thread publish while the main thread looks up: every lookup and every holder sees
// one whole document, the one before or the one after.
TEST(ConfigManagerThreaded, AReadOnAnotherThreadWhileTheMainThreadLooksUp) {
    const TwoDocuments docs;
    ASSERT_TRUE(CM::initWorldConfig(docs.first, 1));
    std::atomic<int> reads{0};
    std::atomic<bool> stop{false};
    std::thread pool([&] {
        // Starts at 1 so that the first read brings the second document; the first one is already
        // published. Odd rounds publish hash 2, even rounds hash 1.
        for (int i = 1; !stop; ++i) {
            // Records the failure and goes on. An ASSERT would leave the lambda, reads would stop
            // growing and the main loop below would never end.
            if (!CM::initWorldConfig(i % 2 ? docs.second : docs.first, 1 + i % 2)) ADD_FAILURE();
            ++reads;
        }
    });
    int lookups = 0;
    while (reads < 20) {
        const auto held = CM::snapshot();
        // The snapshot keeps its tables for the whole check, so a publish in the middle of it must
        // not change any of the values compared.
        EXPECT_TRUE(TwoDocuments::whole(*held));
        // The test holds no pointer here, so the tables behind this reference have to outlive a
        // publish that happens during the check.
        EXPECT_TRUE(TwoDocuments::whole(CM::tables()));
        // A single lookup may meet either document, so both capacities are right; a third value
        // would mean a torn or half-filled table.
        const int32_t capacity = CM::getBuildingConfig(BuildingType::STORAGE).levelAt(2).capacity;
        EXPECT_TRUE(capacity == 1500 || capacity == 1501) << capacity;
        ++lookups;
    }
    // Has to be set before join, because the thread loops until it sees the flag. It is atomic, as
    // both threads use it.
    stop = true;
    pool.join();
    // Makes sure that the main thread really did look things up while the reads ran; with few
    // lookups the test would pass without showing much.
    EXPECT_GT(lookups, 20);
}
