/*
 * Runs each model test inside a small hand-built world. SetUp takes a snapshot of the process-wide
 * rule tables, overwrites four of them, then builds the registry object and the loaded state;
 * TearDown drops the state and copies the saved lists back. Tests reach the world through state()
 * and me, add other players with addPlayer, and switch scenes by adding or destroying a registry
 * component. The tables and GameStateLoader::currState are shared static state, so two such
 * fixtures can't be set up at the same time in one process.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "account/GlobalMeManager.h"
#include "campaign/CS.h"
#include "account/G.h"
#include "engine/Engine.h"
#include "guidance/IG.h"
#include "world/loading/GameStateLoader.h"
#include "world/model/LocalMe.h"
#include "world/rules/ConfigManager.h"

// A small world for the model's tests: unit series for every type, a wall, one civilisation whose
// special unit is the SPEARMAN at levels 1 and 2, one item series, my own record (id 7) and a loaded
// state. The tables are restored afterwards.
class WorldModelTest : public ::testing::Test {
protected:
    static constexpr int64_t MY_ID = 7;

    void SetUp() override {
        // Has to come before the edit below: taken later, the snapshot would hold the test world
        // and TearDown would restore that.
        saved = ConfigManager::snapshot();
        ConfigManager::editTables([](ConfigManager::Tables& rules) {
            rules.unitConfigs.clear();
            // One series per enum value in numeric order, so a series' index in unitConfigs equals
            // its type's number.
            for (int t = 0; t <= static_cast<int>(PlayerEntityType::PIRATEBASELAND); ++t) {
                const auto type = static_cast<PlayerEntityType>(t);
                ConfigManager::PlayerEntitySeriesConfig series;
                series.type = type;
                const bool naval = type == PlayerEntityType::FISHERBOAT ||
                                   type == PlayerEntityType::RANGEDSHIP ||
                                   type == PlayerEntityType::MELEESHIP ||
                                   type == PlayerEntityType::TRANSPORTSHIP || (t >= 13 && t <= 16);
                series.fieldtype = naval ? HexTerrain::WATER : HexTerrain::LAND;
                series.ismilitary =
                    !(type == PlayerEntityType::SETTLER || type == PlayerEntityType::SCOUT ||
                      type == PlayerEntityType::HUNTER || type == PlayerEntityType::FISHERBOAT);
                series.israngeattack = type == PlayerEntityType::ARCHER;
                series.militaryunitgroup =
                    series.israngeattack ? MilitaryClass::RANGEDUNIT : MilitaryClass::MELEEUNIT;
                for (int level = 0; level < 3; ++level) {
                    ConfigManager::PlayerEntitySeriesConfig::PlayerEntityConfig c;
                    c.tier = level;
                    // The values rise with the level, so reading a wrong level shows: level 2 has
                    // 10 + 10 * 2 = 30 hit points, damage 9, range 4 and attack range 3.
                    c.hp = 10 + 10 * level;
                    c.damage = 7 + level;
                    c.rangedamage = 5 + level;
                    c.range = 2 + level;
                    c.attackrange = 1 + level;
                    c.transportsize = type == PlayerEntityType::TRANSPORTSHIP ? 4 : 0;
                    series.levels.push_back(c);
                }
                rules.unitConfigs.push_back(series);
            }

            // Fills the list up to WALL's number, which makes back() the wall's own slot. The
            // entries before it stay default records.
            rules.buildingConfigs.assign(static_cast<size_t>(BuildingType::WALL) + 1, {});
            auto& wall = rules.buildingConfigs.back();
            wall.id = BuildingType::WALL;
            for (int level = 0; level < 3; ++level) {
                ConfigManager::BuildingConfig::BuildingLevelConfig c;
                c.level = level;
                c.boni.hp = 100 + level;
                c.boni.dmg = 20 + level;
                wall.levels.push_back(c);
            }

            ConfigManager::Civilization civ;
            civ.id = 0;
            civ.specialUnit.unitType = PlayerEntityType::SPEARMAN;
            civ.specialUnit.hp_bonus = 0.25f;
            civ.specialUnit.damage_bonus = 0.5f;
            // Level 0 exists in the unit table but not in this list, so a test can compare an
            // ordinary SPEARMAN with a special one.
            civ.specialUnit.tierList = {1, 2};
            rules.civs = {civ};

            // Item series 0: each level adds 1 to movement and 2 to attack range.
            ConfigManager::ItemSeries boots;
            boots.id = 0;
            for (int level = 0; level < 2; ++level) {
                ConfigManager::ItemSeries::Item item;
                item.level = level;
                auto effect = ConfigManager::ItemSeries::Item::Effect{};
                effect.movementspeed = 1;
                effect.attackrange = 2;
                item.effects.push_back(effect);
                boots.level.push_back(item);
            }
            rules.itemSeries = {boots};
        });

        auto* registry = engine.createObject("KeepAlive_G");
        g = registry->addComponent<G>();
        g->globalMeManager = registry->addComponent<GlobalMeManager>();
        g->globalMeManager->setPlayerId(MY_ID);

        // addPlayer writes into this state, so it must exist before my record is added.
        GameStateLoader::currState = std::make_shared<GameStateLoader::State>();
        me = std::make_shared<LocalMe>();
        me->playerId = MY_ID;
        me->username = "me";
        me->civ = 0;
        // The map shares ownership of this same object, so a change made through me is seen in the
        // state too.
        addPlayer(me);
    }

    void TearDown() override {
        GameStateLoader::currState.reset();
        // researchConfigs is restored although SetUp leaves it alone, which lets a test edit it. A
        // change to a table not listed here would stay for the next test.
        ConfigManager::editTables([&](ConfigManager::Tables& t) {
            t.unitConfigs = saved->unitConfigs;
            t.buildingConfigs = saved->buildingConfigs;
            t.civs = saved->civs;
            t.itemSeries = saved->itemSeries;
            t.researchConfigs = saved->researchConfigs;
        });
    }

    GameStateLoader::State& state() { return *GameStateLoader::currState; }

    std::shared_ptr<Player> addPlayer(std::shared_ptr<Player> p) {
        state().players.insert_or_assign(p->playerId, p);
        return p;
    }
    std::shared_ptr<Player> addPlayer(int64_t id, int32_t points = 0, const char* name = "",
                                      int32_t civ = -1) {
        auto p = std::make_shared<Player>();
        p->playerId = id;
        p->pointsFromLastRound = points;
        p->username = name;
        p->civ = civ;
        return addPlayer(p);
    }

    void enterInGameScene() { ig = engine.createObject("InGameRegistry")->addComponent<IG>(); }
    void enterCampaignScene() { cs = engine.createObject("CampaignRegistry")->addComponent<CS>(); }
    // Clearing the pointers keeps a second call from destroying the same object twice; with no
    // scene entered, the call just runs a frame.
    void leaveScenes() {
        if (ig) engine.destroy(&ig->gameObject());
        if (cs) engine.destroy(&cs->gameObject());
        ig = nullptr;
        cs = nullptr;
        engine.frame();
    }

    engine::Engine engine;
    G* g = nullptr;
    IG* ig = nullptr;
    CS* cs = nullptr;
    std::shared_ptr<LocalMe> me;

private:
    std::shared_ptr<const ConfigManager::Tables> saved;  // the tables before the test
};
