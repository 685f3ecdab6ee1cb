#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/geometry/Int2D.h"
#include "engine/Event.h"
#include "map/views/UnitControlDisplay.h"
#include "world/model/Player.h"

namespace engine {
class GameObject;
class Image;
class InputField;
class VideoPlayer;
}  // namespace engine
class City;
class HappinessInfo;
class InfoTextWindow;
class KeepOrDestroyElement;
class PirateBaseExplanationPopup;
class PirateWindow;
class SmartButton;
class SmartText;
class StackedActivate;
struct UnitCommand;

// The canvas of the world map (InGameInteraction::S->mapViewCanvasController), on top of the selected-unit
// panel: the two modes of the map (play mode at the newest tick, where orders may be given, and replay mode
// at any earlier tick) with the round and tick labels and the tick buttons, the handlers of the
// panel's command buttons, the keep-or-destroy dialog of a warlord's attack on a city, and the
// winning-alliance pop-up at scene start; and the world map's side of the selected-unit panel (command
// buttons and their shines, collecting units' yields, the morale smileys). Main thread.
class MapViewCanvasController : public UnitControlDisplay {
public:
    // What the canvas asks of the layers above it (tutorials, menus, social screens);
    // installLayerHooks() fills them; an empty hook answers false or does nothing.
    struct Hooks {
        std::function<bool(int32_t tutorialId)> tutorialFinished;
        std::function<void()> openWinningVellmarkInfoPopup;  // not stacked
        std::function<void()> updateLootAvailableIndicator;
        std::function<void(int64_t playerId, bool stackOnTop)> openPlayerProfile;
    };
    static inline Hooks hooks;

    // ---- called by other components
    // After every change of the shown tick.
    void onTickChange();
    // The play-mode controls are shown.
    bool isInPlayMode() const;
    // Opens the keep-or-destroy dialog for the city a warlord's order conquers.
    void showConquerOrDestroyDialog(const City& attacked);
    // The labels: shown round / current round, shown tick / ticks of the shown round (from 1).
    void updateTickUi();
    // Each is nothing when its mode is on already, so that the counted hides stay balanced.
    void enterPlayMode();
    void enterReplayMode();

    // ---- bound to buttons
    void modeChangeButtonClicked(bool intoReplay);
    void increaseCurrentTick();
    void decreaseCurrentTick();
    void upgradeUnit();
    void deleteUnitButtonPressed();
    void doNothingButtonPressed();
    // The build-city button of a settler.
    void doUnitAbility();
    void enterCityButtonPressed();
    void onClaimFieldPressed();
    // Keep: the conquer order already sent stays.
    void closeConquerOrDestroyDialog();
    // Destroy: the stored order is sent again with destroy set.
    void changeToDestroyCommandSettler();
    // The owner's name on the panel: the pirate's speech, or the owner's profile.
    void selectedUnitUIplayerNameClicked();
    // The editor-only unit tool.
    void ADMINSENDUNIT(bool enemy);
    // The cancel button of a planned order: the order is deleted and the buttons come back.
    void cancelAction() override;

    // ---- the panel on the world map
    // The panel, then the HUD's menu-button row closes.
    void onEntitySelected(PlayerEntity& entity) override;
    // The panel, then the unit's command buttons hide.
    void onEntityDeselect() override;
    // Every shine off; the buttons the selected entity may use now.
    void unShowEntityButtons() override;
    // The city page with the entry and claim buttons of my city and the owner's morale smiley.
    void setCityUI(City& city, const Player* owner) override;
    // The hourly yields of a hunter or fisher boat at my morale and research.
    void setHunterOrFisherStuff() override;
    // No command buttons while the replay controls show.
    void setButtonsInactiveIfReplaymode() override;
    // Opens the pirates' window.
    void clickOnPirateHead() override;
    void setButtonShinesInactive() override;
    void setButtonShines(const UnitCommand& command) override;
    // The preview's smiley: golden against an owner with more than 6 times my points, neutral above 1.5
    // times; none against pirates.
    void showIfMoralWin(const MilitaryPlayerEntity& enemy) override;

    // ---- engine calls
    void start() override;
    void onDestroy() override;

    // The canvas's widgets and pop-ups under canvas (the map canvas's object, which carries this
    // component) and menus (the menu canvas).
    static MapViewCanvasController* build(engine::GameObject& canvas, engine::GameObject& menus);
    // The same for a canvas component already on its object.
    static void buildParts(MapViewCanvasController& canvas, engine::GameObject& menus);
    // One side (the player's or the enemy's) of a fight preview laid out in its box; the campaign's
    // preview shares it.
    static void layOutFightPreviewSide(engine::GameObject& side);

    // ---- set when the scene is built, in the panel's order
    engine::InputField* ADMINADMINADMIN = nullptr;
    engine::GameObject* ADMINADMIN = nullptr;  // the unit kind picker of the editor tool
    SmartText* currentTickText = nullptr;
    SmartText* currentRoundReplayMode = nullptr;
    engine::GameObject* goldStat = nullptr;
    SmartText* goldRate = nullptr;
    engine::GameObject* localResStat = nullptr;
    SmartText* localResRate = nullptr;
    engine::GameObject* strategicResStat = nullptr;
    SmartText* strategicResRate = nullptr;
    PirateWindow* pirateDiplomacyWindow = nullptr;
    InfoTextWindow* infoWindowScript = nullptr;
    engine::VideoPlayer* piratePlayer2 = nullptr;
    engine::GameObject* enterCityButton = nullptr;
    engine::GameObject* claimFieldButton = nullptr;
    engine::GameObject* upgradeButton = nullptr;  // child 1: its shine
    KeepOrDestroyElement* keepOrDestroyElement = nullptr;
    SmartButton* buildCityButton = nullptr;
    engine::GameObject* doNothingButton = nullptr;
    engine::GameObject* killUnitButton = nullptr;
    engine::GameObject* playModeUI = nullptr;
    engine::GameObject* replayModeUI = nullptr;
    engine::GameObject* goldenMoralSmileyEffect = nullptr;
    engine::GameObject* goldenMoralSmiley = nullptr;
    engine::Image* moralSmiley = nullptr;
    engine::GameObject* ifFightGoldenMoralSmileyEffect = nullptr;
    engine::GameObject* ifFightGoldenMoralSmiley = nullptr;
    engine::Image* ifFightMoralSmiley = nullptr;
    std::vector<StackedActivate*> deactivateInReplayMode;
    SmartButton* nextTickButton = nullptr;
    SmartButton* minimapButton = nullptr;
    engine::GameObject* chooseSpawnLocationParent = nullptr;
    // The pop-ups that controls of the map open.
    HappinessInfo* happinessInfo = nullptr;
    PirateBaseExplanationPopup* pirateBaseExplanationPopup = nullptr;

protected:
    // The owner of the hex at the shown tick from my view; NEUTRAL when unowned or not loaded.
    virtual DiplomacyStatus getTileStatus(Int2D hex) const;

private:
    bool inMyTerritory(const PlayerEntity& unit) const;
    void warn(const std::string& text) const;
    void playTickSound() const;
    // The success toast of a founding, once the world server accepted that settler's order.
    void awaitFoundingAccepted(int64_t settlerId);

    engine::Event<const UnitCommand&>::Subscription foundingAccepted;  // held until the answer
};
