#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "InGameFixture.h"
#include "core/geometry/Utils.h"
#include "core/types/GlobalResource.h"
#include "core/types/LocalResource.h"
#include "core/ui/SmartButton.h"
#include "engine/GameObject.h"
#include "engine/SceneSnapshot.h"
#include "engine/ui/LayoutCheck.h"
#include "engine/ui/RectTransform.h"
#include "interaction/MapViewCanvasController.h"
#include "interaction/SharedCanvasController.h"
#include "world/actions/WorldRulesContext.h"

namespace {

// The in-game scene as the default run shows it after 600 frames, with the selected-unit panel open.
struct HudOnScreen {
    InGame g{RemotePlayerState::SPAWNEDANDALIVE, 3'600'000};

    explicit HudOnScreen(bool ratesShown) {
        // Amounts and rates in the resource bar, as the default run's player record gives them.
        WorldRulesContext::install();
        PlayerResources& mine = g.me->playerResources;
        mine.last_update_realtime = Utils::Now();
        mine.global_resource_storage = {1234, 120, 80, 10, 2, 0};
        mine.global_resource_rates.assign(GLOBAL_RESOURCE_COUNT, 1200.f);
        mine.global_resource_science_boni.assign(GLOBAL_RESOURCE_COUNT, 1.f);
        mine.global_resource_pass_boni.assign(GLOBAL_RESOURCE_COUNT, 1.f);
        mine.local_resource_science_boni.assign(LOCAL_RESOURCE_COUNT, 1.f);
        mine.local_resource_pass_boni.assign(LOCAL_RESOURCE_COUNT, 1.f);
        IG::S->sharedCanvasController->start();
        IG::S->mapViewCanvasController->selectedUnitUI->setActive(true);
        for (int frame = 0; frame < 600; ++frame) g.eng.step(1.f / 60.f);
        if (ratesShown) IG::S->sharedCanvasController->changeShowRates();
        g.eng.step(1.f / 60.f);
    }
    ~HudOnScreen() { WorldRulesContext::uninstall(); }
    // The findings on the HUD's and the map's canvases only: the other screens are checked by their own
    // tests.
    std::vector<engine::LayoutCheck::Finding> findings(int w, int h) {
        std::vector<engine::LayoutCheck::Finding> out;
        for (auto& f : engine::LayoutCheck::run(g.eng, w, h))
            if (f.path.starts_with("HUDCanvas") || f.path.starts_with("MapCanvas")) out.push_back(f);
        return out;
    }
};

using Case = std::tuple<std::pair<int, int>, bool>;
class HudLayout : public testing::TestWithParam<Case> {};

std::string caseName(const testing::TestParamInfo<Case>& info) {
    const auto& [size, rates] = info.param;
    return std::to_string(size.first) + "x" + std::to_string(size.second) +
           (rates ? "_RatesShown" : "_RatesHidden");
}

// At a desktop's, a laptop's and a phone's landscape size, with the resource rates hidden and shown:
// every control on the screen, at least a finger wide, none on another, and no text cut off or on
// another text.
TEST_P(HudLayout, ControlsAreOnScreenBigEnoughAndApart) {
    const auto [size, ratesShown] = GetParam();
    HudOnScreen hud(ratesShown);
    const std::string snapshot = engine::SceneSnapshot::capture(hud.g.eng);
    const size_t gold = snapshot.find("Gold | label \"");
    ASSERT_NE(gold, std::string::npos) << snapshot;
    EXPECT_EQ(snapshot.find("/ h", gold) < snapshot.find('\n', gold), ratesShown)
        << snapshot;  // the state checked
    const auto findings = hud.findings(size.first, size.second);
    EXPECT_TRUE(findings.empty()) << engine::LayoutCheck::describe(findings);
}

INSTANTIATE_TEST_SUITE_P(SizesAndRates, HudLayout,
                         testing::Combine(testing::Values(std::pair{1280, 720}, std::pair{1600, 900},
                                                          std::pair{2400, 1080}),
                                          testing::Bool()),
                         caseName);

// The check sees the HUD: a menu button moved onto the quest button is a finding naming both.
TEST(HudLayoutCheck, FindsAButtonMovedOntoAnother) {
    HudOnScreen hud(false);
    SharedCanvasController* c = IG::S->sharedCanvasController;
    auto* moved = c->researchMenuButton->gameObject().getComponent<engine::RectTransform>();
    const auto* onto = c->questButton->gameObject().getComponent<engine::RectTransform>();
    ASSERT_TRUE(moved && onto);
    moved->anchorMin = onto->anchorMin;
    moved->anchorMax = onto->anchorMax;
    moved->pivot = onto->pivot;
    moved->anchoredPosition = onto->anchoredPosition;
    moved->sizeDelta = onto->sizeDelta;
    const auto findings = hud.findings(1280, 720);
    bool found = false;
    for (const auto& f : findings)
        found |= f.kind == engine::LayoutCheck::Kind::OVERLAP &&
                 (f.path + f.otherPath).find("ResearchButton") != std::string::npos;
    EXPECT_TRUE(found) << engine::LayoutCheck::describe(findings);
}

}  // namespace
