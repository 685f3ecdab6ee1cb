/*
 * Checks the icons above a ruin and the tap on them. RuinWorld installs a game state with my own
 * record, a research registry and one ruin whose container comes from the pool. The icon test
 * fills my explorer list, steps the engine once and reads which icon is active; the tap test puts
 * in TapInput as the input controller and calls the icon's tap callback directly.
 */
#include "map/objects/RuineContainer.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/ui/SpriteTapListener.h"
#include "map/objects/EntityFixture.h"
#include "guidance/IG.h"
#include "map/views/UnitInputController.h"
#include "world/actions/ResearchController.h"
#include "world/loading/GameStateLoader.h"
#include "world/model/LocalMe.h"
#include "world/model/Ruine.h"
#include "world/rules/RulesTestSupport.h"

namespace {

// Records the map entities tapped.
class TapInput final : public UnitInputController {
public:
    std::vector<MapEntity*> selected;

    void selectMapEntity(MapEntity& entity) override { selected.push_back(&entity); }
    // The remaining overrides only satisfy the interface: each hex is a default tile inside the
    // map, with no entities and no commands.
    HexTile getTileOrDefault(Int2D hex) const override { return HexTile::getDefault(hex); }
    bool isInMap(Int2D) const override { return true; }
    std::optional<MapArea> getMapArea() const override { return std::nullopt; }
    std::vector<PlayerEntity*> getAllEntitiesAt(Int2D) const override { return {}; }
    PlayerEntity* getById(Int2D, int64_t) const override { return nullptr; }
    const UnitCommand* getCommandForUnit(const IUnit&) const override { return nullptr; }
};

// A loaded world with my record, the in-game registry with its research and one ruin on the map.
struct RuinWorld {
    EntityWorld w;
    // Saved before the constructor body replaces the static state, and put back by the destructor,
    // so that later tests do not see this world.
    std::shared_ptr<GameStateLoader::State> oldState = GameStateLoader::currState;
    std::shared_ptr<LocalMe> me = std::make_shared<LocalMe>();
    Ruine ruine;
    RuineContainer* c = nullptr;

    RuinWorld() {
        rulestest::loadFixtureConfig();
        auto state = std::make_shared<GameStateLoader::State>();
        state->id = 3;
        state->players.insert(0, me);  // my id without an account is 0
        GameStateLoader::currState = state;
        engine::GameObject* registry = w.eng.createObject("IG");
        registry->addComponent<IG>()->researchController = registry->addComponent<ResearchController>();
        // One entry per research, all at -1, meaning not researched. The fixture config must be
        // loaded by now, since it gives the size.
        me->scienceLevel.assign(ConfigManager::getResearchConfigs().size(), -1);
        w.wakePool();
        ruine.p = {12, 8};
        w.pool->assignEntityContainer(ruine, false);
        c = dynamic_cast<RuineContainer*>(EntityContainer::of(ruine.container));
    }
    ~RuinWorld() { GameStateLoader::currState = oldState; }

    // Researches explorers up to the first level that allows at least n of them.
    void unlockExplorers(int32_t n) {
        // The level stored is the index in this list. The first one with a high enough limit wins,
        // so it may allow more than n.
        const auto& levels =
            ConfigManager::getResearchConfig(ConfigManager::ResearchConfig::TUPPESSIZEID).levels;
        for (size_t l = 0; l < levels.size(); ++l)
            if (levels[l].limit >= n) {
                me->scienceLevel[ConfigManager::ResearchConfig::TUPPESSIZEID] = static_cast<int32_t>(l);
                return;
            }
        // FAIL() returns from this function only, which therefore has to be void; the calling test
        // carries on.
        FAIL() << "no explorer level allows " << n;
    }
};

// finishAt is in milliseconds, like Utils::Now(). A chest of one item marks the explorer as still
// holding loot; otherwise chestLoot stays unset.
InventoryManager::Tuppes explorer(int32_t id, Int2D destination, int64_t finishAt, bool looted) {
    InventoryManager::Tuppes t;
    t.id = id;
    t.destination = destination;
    t.finishAt = finishAt;
    if (looted) t.chestLoot = std::vector<int32_t>{1};
    return t;
}

}  // namespace

TEST(RuineContainer, ClockForAnExplorerOnTheWayIdleOnlyWithoutOne) {
    const int64_t hour = 3'600'000;
    struct Case {
        const char* name;
        int32_t unlocked;
        bool away, free;
        bool clock, idle;
    };
    // The clock needs an explorer bound for this very ruin: in the second case the first one is
    // out at (1, 1), so the clock stays off and the free one shows the idle icon. With none
    // unlocked both icons stay off, although the list still holds the same two explorers as in the
    // first case.
    const Case cases[] = {
        {"one on the way, one free", 2, true, true, true, false},
        {"one free", 2, false, true, false, true},
        {"none unlocked", 0, true, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RuinWorld s;
        ASSERT_NE(s.c, nullptr);
        ASSERT_NE(s.c->runningTuppesClockIcon, nullptr);
        if (c.unlocked > 0) s.unlockExplorers(c.unlocked);
        // An hour to either side keeps the run time of the test from changing who is back.
        const int64_t now = Utils::Now();
        // The first is away (here or elsewhere) and holds a chest; the second is back, free unless it
        // holds one too.
        s.me->tuppi.push_back(explorer(1, c.away ? s.ruine.p : Int2D{1, 1}, now + hour, true));
        s.me->tuppi.push_back(explorer(2, {1, 1}, now - hour, !c.free));
        s.w.eng.step(0.1f);
        EXPECT_EQ(s.c->runningTuppesClockIcon->activeSelf(), c.clock);
        EXPECT_EQ(s.c->explorersIdleIcon->activeSelf(), c.idle);
    }
}

TEST(RuineContainer, TheIconFloatsAboveTheRuinAndATapSelectsIt) {
    RuinWorld s;
    ASSERT_NE(s.c, nullptr);
    engine::GameObject* inputObject = s.w.eng.createObject("input");
    inputObject->setActive(false);
    auto* input = inputObject->addComponent<TapInput>();
    s.w.view->inputController = input;
    // The context with its input controller is in place before resetAll(), after which the icon's
    // position and tap callback are checked.
    s.c->context = s.w.view;
    s.c->resetAll(false);
    EXPECT_EQ(s.c->attachedUI->transform().position(),
              s.c->transform().position() + RuineContainer::ICON_OFFSET);
    auto* listener = s.c->attachedUI->getComponent<SpriteTapListener>();
    ASSERT_NE(listener, nullptr);
    ASSERT_TRUE(listener->onTap);
    listener->onTap();
    // Compares addresses: the tap must pass on this very ruin, and exactly once.
    EXPECT_EQ(input->selected, (std::vector<MapEntity*>{&s.ruine}));
}
