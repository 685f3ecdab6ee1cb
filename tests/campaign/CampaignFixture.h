#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "account/G.h"
#include "account/GlobalMeManager.h"
#include "campaign/CS.h"
#include "campaign/CampaignAufblende.h"
#include "campaign/CampaignFightManager.h"
#include "campaign/CampaignView.h"
#include "core/app/PrefabStorage.h"
#include "core/app/UiStorage.h"
#include "core/geometry/Utils.h"
#include "core/net/JsonRecordReader.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "scenes/CampaignScene.h"
#include "testserver/CampaignRoutes.h"
#include "world/rules/ConfigManager.h"

// The campaign scene built on an engine with the app's asset registries, my player id set and no
// servers: levels and rounds are handed to the view and the fight manager directly.
class CampaignSceneFixture : public ::testing::Test {
protected:
    static constexpr int64_t ME = 1001;
    static constexpr int64_t ENEMY = 7;

    void SetUp() override {
        // Units and cities read their series from the rules: each test loads the campaign's own, so
        // that a test run alone sees the same tables as one run after the others.
        std::string error;
        ASSERT_TRUE(ConfigManager::initWorldConfig(testserver::CampaignRoutes::campaignDocument(), -1, &error)) << error;
        eng = std::make_unique<engine::Engine>();
        engine::GameObject* keep = eng->createObject("KeepAlive_G");
        keep->setActive(false);
        g = keep->addComponent<G>();
        g->prefabStorage = PrefabStorage::build(*keep);
        g->uiStorage = UiStorage::build(*keep);
        g->globalMeManager = keep->addComponent<GlobalMeManager>();
        g->globalMeManager->setPlayerId(ME);
        eng->dontDestroyOnLoad(keep);
        keep->setActive(true);
        cs = CampaignScene::build(*eng);
        view = cs->campaignView;
        // No servers here: the entry cover, which would load the campaign's rules, stays out.
        cs->campaignAufblende->gameObject().setActive(false);
        eng->step(0);
    }
    void TearDown() override { eng.reset(); }

    // A tile as the level files write it.
    static nlohmann::json tile(int x, int y, int terrain, int humidity, int fR = 0) {
        return {{"p", std::to_string(x) + "-" + std::to_string(y)}, {"t", terrain}, {"h", humidity}, {"fR", fR}};
    }
    static nlohmann::json unit(int64_t id, int x, int y, int64_t owner) {
        return {{"$type", "MU"}, {"i", id}, {"p", std::to_string(x) + "-" + std::to_string(y)}, {"t", 3},
                {"o", owner}, {"l", 0}, {"h", 20}};
    }
    // A one-sided action (healing) of the unit on the hex.
    static nlohmann::json act(int64_t id, int x, int y) {
        return {{"i", id}, {"aT", 7}, {"s", false}, {"t", 3}, {"l", 0}, {"a", 5},
                {"p", std::to_string(x) + "-" + std::to_string(y)}, {"v", true}};
    }
    // One tick of a hand-built round.
    static nlohmann::json tick(nlohmann::json entities, nlohmann::json actions = nlohmann::json::array()) {
        nlohmann::json t = nlohmann::json::object();
        t["entities"] = std::move(entities);
        t["actions"] = std::move(actions);
        return t;
    }
    // A round of the given ticks: each tick {"entities": [...], "actions": [...], "claims": [...]}.
    static CampaignView::CampaignRound round(const nlohmann::json& ticks, int status = 0,
                                             nlohmann::json commands = nullptr) {
        nlohmann::json activity = {{"entityticks", nlohmann::json::array()},
                                   {"actionticks", nlohmann::json::array()},
                                   {"claimedbyticks", nlohmann::json::array()}};
        for (const auto& t : ticks) {
            activity["entityticks"].push_back(t.value("entities", nlohmann::json::array()));
            activity["actionticks"].push_back(t.value("actions", nlohmann::json::array()));
            activity["claimedbyticks"].push_back(t.value("claims", nlohmann::json::array()));
        }
        const nlohmann::json j = {{"round", 1}, {"activity", activity}, {"unitCommands", commands},
                                  {"fightStatus", status}, {"earnedStars", 0}, {"ownUnitsDied", 0}};
        return CampaignView::CampaignRound::fromJson(j, jsonread::Path{});
    }
    // Makes the details the level the view shows, its map built.
    void showLevel(const nlohmann::json& details) {
        view->gameObject().setActive(true);  // its timed steps run while it is shown
        view->levelDetails = CampaignView::CampaignLevelDetails::fromJson(details, jsonread::Path{});
        view->initLevel();
    }
    // A whole 20 x 20 land level, visible throughout, without spawn places or targets.
    static nlohmann::json plainLevel() {
        nlohmann::json tiles = nlohmann::json::object();
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) tiles[std::to_string(x) + "-" + std::to_string(y)] = tile(x, y, 1, 2);
        return {{"tiles", tiles}, {"allowedSpawnPlaces", nullptr}, {"killTargets", nlohmann::json::array()}};
    }

    std::unique_ptr<engine::Engine> eng;
    G* g = nullptr;
    CS* cs = nullptr;
    CampaignView* view = nullptr;
};
