#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/Renderer.h"
#include "interaction/MapInputFixture.h"
#include "interaction/UnitCommandManager.h"
#include "map/objects/PopupText.h"
#include "render/OffscreenGpu.h"

namespace {

constexpr int64_t SPEARMAN = 70002;
const Int2D UNIT_HEX{12, 9};

// The world map's input of the local world server's player with one spearman of mine at 12-9, drawn
// by the renderer; orders go to the server. Nothing else is drawn: any changed pixel is a marker.
class MapMarkersRender : public MapInputFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(offscreenGpu().renderer) << offscreenGpu().error;
        MapInputFixture::SetUp();
        nlohmann::json record = myRecord(eng->nowMs());
        record["units"] = {
            {{"Item1", SPEARMAN}, {"Item2", UNIT_HEX.toText()}, {"Item3", nullptr}, {"Item4", 3}}};
        useRecord(record);
        UnitCommandManager::init();
        place<MilitaryUnit>(UNIT_HEX, SPEARMAN, MY_ID, PlayerEntityType::SPEARMAN);
        input->sendOrders = true;
    }

    std::vector<uint8_t> picture() {
        engine::render::Renderer& r = *offscreenGpu().renderer;
        r.render(*eng);
        return r.readPixels();
    }
    // Pixels that differ between two pictures within `radius` of a screen point (origin bottom left).
    int changedAround(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, engine::Vector2 at,
                      int radius) const {
        const int w = eng->app().screenWidth, h = eng->app().screenHeight;
        int n = 0;
        for (int y = static_cast<int>(at.y) - radius; y <= static_cast<int>(at.y) + radius; ++y)
            for (int x = static_cast<int>(at.x) - radius; x <= static_cast<int>(at.x) + radius; ++x) {
                if (x < 0 || y < 0 || x >= w || y >= h) continue;
                const size_t i =
                    (static_cast<size_t>(h - 1 - y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4;
                if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2]) ++n;
            }
        return n;
    }
};

// A tap on the unit draws the circle under it; dragging from it draws the path's pieces between the
// hexes it crosses; lifting the finger sends the order to the world server, which stores it.
TEST_F(MapMarkersRender, TheSelectionCircleAndAPlannedPathChangeThePictureWhereTheyAre) {
    const std::vector<uint8_t> bare = picture();
    tap(UNIT_HEX);
    ASSERT_EQ(input->getSelectedEntity() ? input->getSelectedEntity()->i : 0, SPEARMAN);
    const std::vector<uint8_t> selected = picture();
    EXPECT_GT(changedAround(bare, selected, screenOf(UNIT_HEX), 12), 200) << "no circle under the unit";

    const std::vector<Int2D> path = {UNIT_HEX, {13, 9}, {14, 9}};
    drag(path);
    const std::vector<uint8_t> planned = picture();
    // Between the hexes, where only a path line can be.
    for (size_t k = 1; k < path.size(); ++k) {
        const engine::Vector2 a = screenOf(path[k - 1]), b = screenOf(path[k]);
        const engine::Vector2 middle{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f};
        EXPECT_GT(changedAround(selected, planned, middle, 4), 5) << "no line into " << path[k].toText();
        EXPECT_GT(changedAround(selected, planned, b, 6), 10) << "no point on " << path[k].toText();
    }

    ASSERT_TRUE(waitForAnswers(servers->worldServer(), "setUnitCommand", 1));
    const auto sent = servers->worldServer().requests("setUnitCommand");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].body.find(R"("moveTo":["13-9","14-9"])"), std::string::npos) << sent[0].body;
}

// A heal number over the unit draws its digits in the world, where it rises.
TEST_F(MapMarkersRender, APopupNumberIsDrawnOverItsHex) {
    const std::vector<uint8_t> bare = picture();
    PopupText::registerTemplate(*eng, "PopupNumber");
    engine::GameObject* number = eng->instantiate("PopupNumber");
    ASSERT_TRUE(number);
    number->transform().localPosition = Utils::coordToVec(UNIT_HEX, 6.0f);
    number->getComponent<PopupText>()->show(EntityAction::ActionType::HEALING, 345.f, std::nullopt,
                                            std::nullopt);
    eng->step(DT);
    const engine::Vector3 at = engine::Camera::main()->worldToScreenPoint(number->transform().position());
    EXPECT_GT(changedAround(bare, picture(), {at.x + 20.f, at.y}, 24), 40)
        << "no digits beside the number's origin";
}

}  // namespace
