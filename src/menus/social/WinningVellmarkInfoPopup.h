#pragma once

#include "core/ui/OverlayMenu.h"
#include "engine/math/Color.h"

class SmartText;
namespace engine {
class GameObject;
class Image;
}  // namespace engine

// The pop-up that warns, when the in-game scene starts late in a world, that the leading alliance is
// about to win the world or has won it (InGameSocial::S->winningVellmarkInfoPopup). Main thread.
class WinningVellmarkInfoPopup final : public OverlayMenu {
public:
    // Which frame the last enabling showed.
    enum class Frame { NONE, WINNING, WON };

    // Fills the pop-up for the world as it stands and plays the warning.
    void onEnable() override;
    // Not in a world without alliances.
    bool isAllowedToOpen() override;

    Frame shownFrame() const { return frame; }

    // The pop-up under parent, hidden.
    static WinningVellmarkInfoPopup* build(engine::GameObject& parent);

    // ---- set when the pop-up is built
    SmartText *text1 = nullptr, *worldEndsInText = nullptr, *text3 = nullptr, *winnerText = nullptr;
    engine::Image *vellmarkBackground = nullptr, *vellmarkIcon = nullptr, *iconBorder = nullptr,
                  *backgroundBorder = nullptr;
    engine::Color imageColor{1.f, 0.827451f, 0.14901961f, 1.f};  // the gold of a won world
    engine::GameObject *worldOverObject = nullptr, *worldNotOverObject = nullptr;

private:
    void showWinning(const std::string& leader);
    void showWon(const std::string& leader, int32_t share);

    Frame frame = Frame::NONE;
};
