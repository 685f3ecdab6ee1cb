/*
 * Parses small JSON documents with OberServerConfig::fromJson and checks which products count as
 * world specific, how fields are read, and what a product listed twice leads to. Products are
 * looked up by productID, the key of paymentItems. The duplicate case runs on AccountFixture
 * because it also counts reports; the other tests need no fixture.
 */
#include "account/OberServerConfig.h"

#include <gtest/gtest.h>

#include "AccountFixture.h"

namespace {

using Product = OberServerConfig::MyBuyableProduct;

// Wraps one product in a whole document and returns its parsed entry. A parse failure is recorded
// without ending the test, and an empty product is returned so that the remaining table rows still
// run.
Product productFrom(const char* productJson) {
    const std::string doc = std::string(R"({"paymentItems": [)") + productJson + "]}";
    auto config = OberServerConfig::fromJson(doc);
    EXPECT_TRUE(config) << doc;
    if (!config || config->paymentItems.empty()) return {};
    return config->paymentItems.begin()->second;
}

TEST(OberServerConfigProducts, WorldSpecificTable) {
    struct Case {
        const char* product;
        bool worldSpecific;
    };
    // An empty array counts as present: "items": [] gives true, while null or a missing key gives
    // false. For globalResources the ids decide: 4 alone gives false, 4 together with 0 gives
    // true.
    const Case cases[] = {
        {R"({"productID": "p", "items": []})", true},
        {R"({"productID": "p", "chests": [{"Item1": 1, "Item2": 2}]})", true},
        {R"({"productID": "p", "localResources": []})", true},
        {R"({"productID": "p", "globalResources": [{"resourceID": 4, "amount": 500}]})", false},
        {R"({"productID": "p", "globalResources": [{"resourceID": 4, "amount": 5}, {"resourceID": 0, "amount": 1}]})",
         true},
        {R"({"productID": "p", "flagChests": [{"Item1": 1, "Item2": 1}]})", false},
        {R"({"productID": "p", "premium": 2592000000, "items": null})", false},
        {R"({"productID": "p"})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.product);
        EXPECT_EQ(productFrom(c.product).containsWorldSpecificItems(), c.worldSpecific);
    }
}

TEST(OberServerConfigProducts, ReadsFieldsAndVersion) {
    auto config = OberServerConfig::fromJson(R"({"minimalFrontendVersionGoogle": "1.4.2",
        "minimalFrontendVersionApple": "9.9", "emergencyDataClearCounter": 3, "xsollaactive": true,
        "paymentItems": [{"productID": "pass", "type": 0, "goldenPass": 100, "premium": 200,
                          "items": [{"Item1": 1, "Item2": 2, "Item3": 3}]}]})");
    ASSERT_TRUE(config);
    // The document holds both platforms' versions; the Google one is expected here.
    EXPECT_EQ(config->getOSspecificVersion(), "1.4.2");
    EXPECT_EQ(config->emergencyDataClearCounter, 3);
    EXPECT_TRUE(config->xsollaactive);
    const Product& p = config->paymentItems.at("pass");
    EXPECT_EQ(p.goldenPass, 100);
    EXPECT_EQ(p.premium, 200);
    ASSERT_TRUE(p.items);
    EXPECT_EQ(p.items->at(0), std::make_tuple(1, 2, 3));
}

class OberServerConfigDuplicates : public AccountFixture {};

TEST_F(OberServerConfigDuplicates, SecondEntryIsReportedAndFirstKept) {
    std::string error;
    auto config = OberServerConfig::fromJson(R"({"paymentItems": [
        {"productID": "gems_500", "premium": 1}, {"productID": "other"}, {"productID": "gems_500", "premium": 2}]})",
                                             &error);
    ASSERT_TRUE(config) << error;
    EXPECT_EQ(config->paymentItems.size(), 2u);
    // The first entry wins: premium stays 1, not the later 2, and parsing still succeeds.
    EXPECT_EQ(config->paymentItems.at("gems_500").premium, 1);
    EXPECT_EQ(reportsContaining("'gems_500' listed twice"), 1u);
}

}  // namespace
