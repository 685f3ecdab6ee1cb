#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/geometry/Int2D.h"
#include "core/net/ResponsibleBehaviour.h"
#include "engine/Component.h"
#include "engine/RenderTexture.h"

namespace engine {
class Animator;
class GameObject;
class Image;
class Slider;
class VideoPlayer;
}  // namespace engine
class AlphaChangingForSliderColor;
class City;
class HealthBar;
class MilitaryPlayerEntity;
class Player;
class PlayerEntity;
class SmartText;
class UnitInputController;
struct UnitCommand;

// The panel of the selected map entity, shared by the world map and the campaign: owner, kind, tier,
// stats and health, the pirate portrait and a pirate base's details, a city's page, a transport ship's
// cargo, and for my unit with a planned order the fight preview. The map's input controller drives it
// and owns the selection; every entity lookup goes back through that controller. What differs between
// the maps (command buttons, replay, collecting units, morale) is the subclass's. Main thread.
class UnitControlDisplay : public ResponsibleBehaviour {
public:
    // The four bools of the fight preview's animator; exactly one is set at any time.
    static constexpr const char* OPEN_INSTANTLY = "OpenInstantly";
    static constexpr const char* OPEN_SLOWLY = "OpenSlowly";
    static constexpr const char* CLOSE_INSTANTLY = "CloseInstantly";
    static constexpr const char* CLOSE_SLOWLY = "CloseSlowly";

    UnitControlDisplay();

    // ---- virtual operations, in slot order
    // 1. Hides the panel.
    void start() override;
    // 2. Fills the panel for the entity (never null).
    virtual void onEntitySelected(PlayerEntity& entity);
    // 3. The command buttons of the current selection.
    virtual void unShowEntityButtons() = 0;
    // 4. The cancel button of a planned order: the order is deleted and the preview closes.
    virtual void cancelAction();
    // 5. The preview closes, the panel and the cargo strip hide.
    virtual void onEntityDeselect();
    // 6. The city page; owner null when no record is at hand (the campaign).
    virtual void setCityUI(City& city, const Player* owner);
    // 7. The yields of a hunter or fisher boat.
    virtual void setHunterOrFisherStuff() = 0;
    // 8.
    virtual void setButtonsInactiveIfReplaymode() = 0;
    // 9. A tap on the pirate portrait.
    virtual void clickOnPirateHead() = 0;
    // 10. Every command button without its shine.
    virtual void setButtonShinesInactive() = 0;
    // 11. The button of the planned order shines.
    virtual void setButtonShines(const UnitCommand& command) = 0;
    // 12. The fight preview's morale smiley.
    virtual void showIfMoralWin(const MilitaryPlayerEntity& enemy) = 0;

    // ---- the planned order
    // The order drawn for the selected unit (the stored one, or the one the finger plans); null: none.
    void displayUnitCommand(const UnitCommand* command);

    // ---- helpers bound to the panel's widgets
    void setActiveOnSelectEntity();
    // The named bool of the fight preview's animator set, the other three cleared.
    void setAnimatorBool(const std::string& name);
    // The pirate portrait's render texture cleared to transparent black; the active one stays.
    void clearRenderTexture1();
    void showUnitExplanation();

    // The templates of the fight preview's rows (child 1 the value, child 2 the description), once per
    // engine.
    static void registerRowTemplates();
    // The panel's widgets under canvas: the panel (returned; the subclass adds its buttons to it) with
    // its unit, city and cargo pages, and the fight preview with its animator.
    static engine::GameObject* buildPanel(UnitControlDisplay& display, engine::GameObject& canvas);

    // ---- set when the scene is built, in the panel's order
    UnitInputController* unitInputController = nullptr;
    // Fight preview
    engine::GameObject* playerBoniGridFP = nullptr;
    engine::GameObject* enemyBoniGridFP = nullptr;
    SmartText* playerUnitNameFP = nullptr;
    SmartText* enemyUnitNameFP = nullptr;
    SmartText* playerCurrentHealthText = nullptr;
    SmartText* enemyCurrentHealthText = nullptr;
    SmartText* playerTotalDamageFP = nullptr;
    SmartText* enemyTotalDamageFP = nullptr;
    HealthBar* playerHealthSliderFP = nullptr;
    HealthBar* enemyHealthSliderFP = nullptr;
    AlphaChangingForSliderColor* playerLowAlphaHealthSliderFP = nullptr;
    AlphaChangingForSliderColor* enemyLowAlphaHealthSliderFP = nullptr;
    std::string bonusObjectFP, missingHealthBonus, itemDamageBonus, beingBombed;  // row templates
    engine::GameObject* transportShipInventory = nullptr;
    engine::GameObject* unitExplanationQuestionMark = nullptr;
    engine::Image* selectedUnitBanner = nullptr;
    engine::Image* selectedUnitIcon = nullptr;
    engine::Image* selectedUnitBadge = nullptr;
    // Cargo slots, each with a TransportShipButtonScript; children: 0 tier background, 1 unit icon,
    // 2 chosen border, 3 locked marker.
    std::vector<engine::GameObject*> transportShipUnits;
    engine::GameObject* unitSelectedUI = nullptr;
    engine::GameObject* citySelectedUI = nullptr;
    engine::GameObject* ifActionPlannedIndicator = nullptr;
    engine::GameObject* ifMeleeAttackIndicator = nullptr;
    engine::GameObject* ifRangedAttackIndicator = nullptr;
    engine::GameObject* cancelActionButton = nullptr;
    engine::GameObject* unitButtonsGrid = nullptr;
    SmartText* movementPriorityText = nullptr;
    engine::GameObject* unitMovementStat = nullptr;
    engine::GameObject* unitMeleeDamageObject = nullptr;
    SmartText* unitMeleeDamageText = nullptr;
    engine::GameObject* unitRangedDamageObject = nullptr;
    SmartText* unitRangedDamageText = nullptr;
    engine::GameObject* unitAttackRangeObject = nullptr;
    SmartText* unitAttackRangeText = nullptr;
    SmartText* unitMovementTextWholeNumber = nullptr;
    engine::GameObject* unitHealthObject = nullptr;
    SmartText* unitHealthText = nullptr;
    engine::Slider* unitSingleHealthBar = nullptr;
    engine::GameObject* selectedUnitUI = nullptr;
    engine::Animator* selectedUnitUIAnimator = nullptr;
    engine::Animator* fightUIAnimator = nullptr;
    // Fight preview header
    engine::Image* fightUIPlayerIcon = nullptr;
    engine::Image* fightUIEnemyIcon = nullptr;
    engine::Image* fightUIPlayerBadge = nullptr;
    engine::Image* fightUIEnemyBadge = nullptr;
    SmartText* fightUIPlayerTier = nullptr;
    SmartText* fightUIEnemyTier = nullptr;
    SmartText* fightUIPlayerMSPrio = nullptr;
    SmartText* fightUIEnemyMSPrio = nullptr;
    engine::GameObject* fightUIPlayerSpecialTag = nullptr;
    engine::GameObject* fightUIEnemySpecialTag = nullptr;
    engine::GameObject* fightUIEnemyIfCity = nullptr;
    SmartText* playerNameSelectedUnitUI = nullptr;
    SmartText* unitNameSelectedUnitUI = nullptr;
    engine::GameObject* ifPirateCity = nullptr;
    engine::GameObject* ifNotPirateCity = nullptr;
    engine::Animator* pirateHead = nullptr;  // the pirate portrait
    engine::GameObject* ifPirateUnit = nullptr;
    engine::GameObject* ifNotPirateUnit = nullptr;
    engine::Slider* pirateBaseHealthBar = nullptr;
    SmartText* pirateBaseDamage = nullptr;
    SmartText* pirateBaseHpText = nullptr;
    SmartText* pirateBaseAttackRange = nullptr;
    std::vector<engine::GameObject*> pirateTierStars;  // 0-2 pirate ships, 3-5 pirate bases
    SmartText* unitTierText = nullptr;
    // City page
    SmartText* cityPower = nullptr;
    SmartText* cityDamage = nullptr;
    SmartText* cityName = nullptr;
    SmartText* cityPlayerName = nullptr;
    SmartText* cityClanTag = nullptr;
    SmartText* cityHP = nullptr;
    engine::Image* cityVellmarkBackground = nullptr;
    engine::Image* cityVellmarkIcon = nullptr;
    SmartText* unitTypeText = nullptr;
    engine::Slider* cityHPSlider = nullptr;
    engine::GameObject* specialTag = nullptr;
    engine::VideoPlayer* piratePlayer1 = nullptr;  // renders the pirate portrait
    engine::RenderTexture piratePortraitTexture;   // piratePlayer1's target
    engine::Image* cityShieldIcon = nullptr;
    // Opens the explanation of a unit type in the info window of the canvas above; empty: nothing opens.
    std::function<void(const std::string& unitType)> openUnitExplanation;
    std::string ifCapital, ifNotCapital;  // sprites of the city shield

    // ---- state
    const int32_t OpenButtonPressed;  // hash of the panel animator's trigger
    PlayerEntity* selectedUnit = nullptr;
    int64_t lastTimePirateVoiceLinePlayed = 0;  // Unix ms
    bool showFightSlowly = false;               // the next preview opens with the slow animation
    bool isFight = false;                       // a fight preview is shown

private:
    // Builds the preview of the fight with the enemy on attackedHex (a ranged attack: on the order's
    // destination).
    void displayUnitCommandInternal(const UnitCommand& command, bool rangedAttack, Int2D attackedHex);
    void fillTheCargoStrip(PlayerEntity& entity);
};

// A cargo slot of the panel's transport ship strip: a tap selects the slot's unit.
class TransportShipButtonScript final : public engine::Component {
public:
    void setChosenBorder(bool chosen);
    void selectUnit();

    PlayerEntity* unit = nullptr;  // the cargo unit of the slot; null for an empty slot
    UnitInputController* inputController = nullptr;
};
