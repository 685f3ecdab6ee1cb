/*
 * Gives the rules tests a config fixture read from disk and a scripted world to run in. The
 * helpers chain from path to text to parsed document, and the last step feeds the document to
 * ConfigManager's tables. FakeRulesContext installs itself as the RulesContext while it lives,
 * answers queries from its public fields and records what the rules report back. A test loads the
 * config, creates the fake, sets its fields and reads the recorded totals afterwards.
 */
#pragma once

#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "world/model/RealtimeCity.h"
#include "world/model/ResourceManager.h"
#include "world/rules/ConfigManager.h"
#include "world/rules/RulesContext.h"

namespace rulestest {

inline std::string fixturePath() {
    return std::string(TEST_DATA_DIR) + "/worldconfig/worldconfig.json";
}

inline std::string fixtureText() {
    // A file that cannot be opened yields an empty text here; the failure then shows as a parse
    // exception in fixtureDocument.
    std::ifstream in(fixturePath(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline nlohmann::json fixtureDocument() {
    return nlohmann::json::parse(fixtureText());
}

// Reads the fixture document into the rules tables.
inline void loadFixtureConfig(int32_t hash = 1) {
    // ASSERT_TRUE leaves only this function on failure, so the calling test carries on unless it
    // checks for fatal failures itself.
    std::string error;
    ASSERT_TRUE(ConfigManager::initWorldConfig(fixtureDocument(), hash, &error)) << error;
}

// A scripted world around the rules: installed while it lives.
class FakeRulesContext : public RulesContext {
public:
    FakeRulesContext() { RulesContext::install(this); }
    // Clears the installed context whatever it is, so keep one fake alive at a time: a second
    // one's end would leave the first uninstalled.
    ~FakeRulesContext() override { RulesContext::install(nullptr); }

    float serverSpeedMultiplikator() const override { return speed; }
    bool isCasualWorld() const override { return casual; }
    int32_t currentRound() const override { return round; }
    int32_t lastServerRound() const override { return lastRound; }
    bool myPremiumStatus() const override { return premium; }
    float minPointFractionToBeAttackable() const override { return minPointFraction; }
    const MyPlayerFacts* myself() const override { return hasMe ? &me : nullptr; }
    std::optional<int32_t> pointsFromLastRoundOf(int64_t id) const override {
        auto it = points.find(id);
        if (it == points.end()) return std::nullopt;
        return it->second;
    }
    DiplomacyStatus getDiploStatus(int64_t owner) const override {
        // Ownership is tested before the allies list, and an owner in neither is an enemy; this
        // query has no neutral answer.
        if (owner == me.playerId) return DiplomacyStatus::MINE;
        for (int64_t a : allies)
            if (a == owner) return DiplomacyStatus::ALLY;
        return DiplomacyStatus::ENEMY;
    }
    // The allies list plays no part here: with hex owned by 9 and perspective 7 the answer is
    // ENEMY even if 9 is an ally. A hex without an entry is NEUTRAL.
    DiplomacyStatus getTileStatus(Int2D hex, int64_t perspective) const override {
        auto it = tileOwners.find(hex);
        if (it == tileOwners.end()) return DiplomacyStatus::NEUTRAL;
        if (it->second == perspective) return DiplomacyStatus::MINE;
        return DiplomacyStatus::ENEMY;
    }
    PlayerResources* myPlayerResources() override { return hasMe ? &resources : nullptr; }
    void forEachMyCity(const std::function<void(RealtimeCity&)>& fn) override {
        for (auto& c : cities) fn(c);
    }
    void addTotalGlobalResourceProduced(GlobalResource r, float amount) override {
        producedGlobal[static_cast<size_t>(r)] += amount;
    }
    void addTotalLocalResourceProduced(LocalResource r, float amount) override {
        producedLocal[static_cast<size_t>(r)] += amount;
    }
    std::vector<std::vector<int32_t>>* myItems() override { return hasMe ? &items : nullptr; }
    std::optional<std::vector<int32_t>>* myChests() override { return hasMe ? &chests : nullptr; }
    std::vector<std::pair<int32_t, int32_t>>* myEquippedItems() override {
        return hasMe ? &equipped : nullptr;
    }
    std::string getText(std::string_view key) const override { return "<" + std::string(key) + ">"; }
    void rattleResource(GlobalResource r, float difference) override { rattles.emplace_back(r, difference); }

    float speed = 1.f;
    bool casual = false;
    int32_t round = 0;
    int32_t lastRound = 0;
    bool premium = false;
    float minPointFraction = 0.f;
    // False makes the player facts, resources, items, chests and equipment all answer null, for a
    // world without an own player.
    bool hasMe = true;
    MyPlayerFacts me{.playerId = 7, .civ = 0};
    std::map<int64_t, int32_t> points;
    std::vector<int64_t> allies;
    std::map<Int2D, int64_t> tileOwners;
    PlayerResources resources;
    std::vector<RealtimeCity> cities;
    // Sized up front because the add methods index by enum value without a bounds check.
    std::vector<double> producedGlobal = std::vector<double>(GLOBAL_RESOURCE_COUNT);
    std::vector<double> producedLocal = std::vector<double>(LOCAL_RESOURCE_COUNT);
    std::vector<std::vector<int32_t>> items;
    std::optional<std::vector<int32_t>> chests;
    std::vector<std::pair<int32_t, int32_t>> equipped;
    std::vector<std::pair<GlobalResource, float>> rattles;
};

}  // namespace rulestest
