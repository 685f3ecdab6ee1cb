/*
 * Sets up the map canvas for panel tests and reduces what the panel shows to plain values that a
 * test can compare. Preview texts are registered under their own names, so expectations do not
 * depend on a translation. Grid rows are read back as text and colour, and the animator's open and
 * close flags as a list of names. Further helpers add players, units and ready-made orders to the
 * shared world state, which the base fixture has to set up first.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Animator.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"
#include "interaction/MapCanvasFixture.h"
#include "map/views/AlphaChangingForSliderColor.h"
#include "map/views/HealthBar.h"
#include "world/model/City.h"
#include "world/model/CivilUnit.h"

// The map canvas fixture with the panel's reading aids: the rows of the fight preview's grids, the
// preview's animator bools, and players of the world beside me.
class PanelFixture : public MapCanvasFixture {
protected:
    void SetUp() override {
        MapCanvasFixture::SetUp();
        // The preview's texts read as their keys.
        for (const char* key :
             {"basedamage", "rangedamage", "against", "CAVALRYUNIT", "ANTICAVALRYUNIT", "flachland",
              "defense", "attack", "hp_damage_reduce", "item_damage_bonus", "by", "armor_damage_malus",
              "defendingunitexplanation", "tier", "pirate", "HORSEMAN0", "movementpriority"}) {
            // The key is lowered but the value keeps its spelling, so CAVALRYUNIT is stored under
            // its lowerKey form and still reads CAVALRYUNIT in the expectations.
            g->languageStorage->englishDictionary[LanguageStorage::lowerKey(key)] = key;
            g->languageStorage->activeDictionary[LanguageStorage::lowerKey(key)] = key;
        }
    }
    void TearDown() override {
        // Loads the world config again from the fixture's own copy, so that values a test changed
        // do not reach the next one. EXPECT rather than ASSERT matters here: ASSERT would return
        // on failure and skip the base TearDown.
        std::string error;
        EXPECT_TRUE(ConfigManager::initWorldConfig(config, 1, &error)) << error;
        MapCanvasFixture::TearDown();
    }

    struct Row {
        std::string value;
        bool red = false;
        std::string description;
        std::string templateName;
        bool operator==(const Row&) const = default;
    };

    // The rows under a grid that the end of the frame keeps, in order.
    static std::vector<Row> rows(engine::GameObject* grid) {
        // Child 1 of a row holds the value and child 2 the description. Red means exactly {1, 0,
        // 0, 1}; a slightly different shade reads as not red.
        std::vector<Row> out;
        for (engine::GameObject* row : grid->children()) {
            if (row->isDestroyed()) continue;
            const auto* value = row->child(1)->getComponent<SmartText>()->label();
            out.push_back({value->text, value->color == engine::Color{1, 0, 0, 1},
                           row->child(2)->getComponent<SmartText>()->label()->text, row->name()});
        }
        return out;
    }
    static std::vector<std::string> values(engine::GameObject* grid) {
        std::vector<std::string> out;
        for (const Row& r : rows(grid)) out.push_back(r.value);
        return out;
    }

    // The set bools of the fight preview's animator.
    std::vector<std::string> fightBools() const {
        // The result follows the order of this list, not the order in which the flags were set.
        std::vector<std::string> out;
        for (const char* b : {UnitControlDisplay::OPEN_INSTANTLY, UnitControlDisplay::OPEN_SLOWLY,
                              UnitControlDisplay::CLOSE_INSTANTLY, UnitControlDisplay::CLOSE_SLOWLY})
            if (canvas->fightUIAnimator->getBool(b)) out.push_back(b);
        return out;
    }

    // A player of the world beside me (no alliance unless given).
    std::shared_ptr<Player> addPlayer(int64_t id, int32_t points, Player::EquippedItems items = {}) {
        // An existing player with the same id is replaced. The world shares the returned pointer,
        // so a test can go on changing the player after this call.
        auto p = std::make_shared<Player>();
        p->playerId = id;
        p->username = "player" + std::to_string(id);
        p->pointsFromLastRound = points;
        p->equippedItems = std::move(items);
        GameStateLoader::currState->players.insert_or_assign(id, p);
        return p;
    }

    template <class T>
    T& unit(Int2D hex, int64_t id, int64_t owner, PlayerEntityType type, int32_t hp) {
        // The hp applies only to types derived from MilitaryPlayerEntity; for others, such as a
        // city, it is silently ignored.
        T& u = place<T>(hex, id, owner, type);
        if constexpr (std::is_base_of_v<MilitaryPlayerEntity, T>) u.h = hp;
        return u;
    }

    void select(PlayerEntity& e) { input->selectEntities({&e}, -1); }

    // The start is the unit's position at the time of the call, so build the order after placing
    // or moving the unit. Nothing is sent.
    static UnitCommand moveAlong(const PlayerEntity& u, std::vector<Int2D> path) {
        UnitCommand c;
        c.commandType = UnitCommand::CommandType::MOVE;
        c.uniqueid = u.i;
        c.startpoint = u.p;
        c.moveTo = std::move(path);
        return c;
    }
    static UnitCommand shootAt(const PlayerEntity& u, Int2D target) {
        UnitCommand c;
        c.commandType = UnitCommand::CommandType::RANGEATTACK;
        c.uniqueid = u.i;
        c.startpoint = u.p;
        c.destination = target;
        return c;
    }
};
