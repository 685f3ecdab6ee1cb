#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/net/ResponsibleBehaviour.h"
#include "engine/Event.h"

namespace engine {
class Animator;
class GameObject;
class Image;
class Transform;
}  // namespace engine
class SmartButton;
class SmartText;

// One civilisation's card in the civilisation menu: name, description, special unit and economic
// bonus, whether I own it, its price in gems against what I have, and buying it on the account
// server. A card opens and closes by its own button; the open card follows my account record.
class CivCard final : public ResponsibleBehaviour {
public:
    // Fills the card from the rules' civilisation civId; the select button runs choose(civId).
    void setInfo(int32_t civId, std::function<void(int32_t)> choose);
    // My gems, red when fewer than the price, else green.
    void redisplay();
    void openCardButtonPressed();
    void closeCard();
    void buyCivButtonPressed();

    void onDestroy() override;

    // A card template under the name CivCard::TEMPLATE.
    static void registerTemplate(engine::GameObject& anyObject);
    static constexpr const char* TEMPLATE = "CivCard";

    // ---- set when the card is built
    SmartButton *selectCivButton = nullptr, *buyCivButton = nullptr, *openCardButton = nullptr;
    engine::Animator* animator = nullptr;
    SmartText *civNameText1 = nullptr, *civNameText2 = nullptr, *civDescription = nullptr,
              *gemCosts = nullptr;
    bool aspecFitter = true;  // the card keeps its aspect ratio until first opened
    SmartText* yourGems = nullptr;
    engine::GameObject* ownedText = nullptr;
    engine::Image *icon1 = nullptr, *icon2 = nullptr, *iconbackground1 = nullptr, *iconbackground2 = nullptr,
                  *civBackgroundImage = nullptr;
    engine::Transform* thisTransform = nullptr;
    SmartText *specialUnitName = nullptr, *specialUnitDesc = nullptr;
    engine::Image* specialUnitIcon = nullptr;
    SmartText *ecobonusName = nullptr, *ecobonusDec = nullptr;
    engine::Image* ecobonusIcon = nullptr;

    // ---- state
    int32_t id = 0;
    int32_t civGemCosts = 0;
    std::string civName;
    bool currentlyOpened = false;

private:
    engine::Event<>::Subscription globalMeChange;  // held while the card is open
};
