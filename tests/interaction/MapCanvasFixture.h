/*
 * Puts the map canvas and its pop-ups on top of the map input fixture's scene, so that tests can
 * open them and read their texts. SetUp fills the storage and the language first, then registers
 * the menu scene, then builds the canvas and links it with the input in both directions. Canvas
 * and input read hex owners from one shared map, so a test sets an owner once for both. TearDown
 * closes the menus before the base fixture takes its scene apart.
 */
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "core/app/UiStorage.h"
#include "core/lang/LanguageStorage.h"
#include "core/ui/OverlayMenu.h"
#include "core/ui/OverlayMenuServices.h"
#include "core/ui/SmartText.h"
#include "engine/GameObject.h"
#include "engine/ui/RichText.h"
#include "interaction/MapInputFixture.h"
#include "interaction/MapViewCanvasController.h"
#include "interaction/UnitCommandManager.h"
#include "interaction/UnitUpgradePopup.h"

// The map canvas with the owners of hexes the test's hand-built map holds.
class HandOwnedCanvas final : public MapViewCanvasController {
public:
    // Borrowed from the input, not copied, so owners a test sets later are seen at once; while it
    // is null each hex counts as neutral.
    const std::map<Int2D, DiplomacyStatus>* owners = nullptr;

protected:
    DiplomacyStatus getTileStatus(Int2D hex) const override {
        if (!owners) return DiplomacyStatus::NEUTRAL;
        auto it = owners->find(hex);
        return it == owners->end() ? DiplomacyStatus::NEUTRAL : it->second;
    }
};

// The menu stack's scene while the test's in-game registry lives.
class StubMenuScene final : public engine::Component, public MenuStackScene {
public:
    void onFullscreenMenu(bool) override {}
    void closeRuineIfOpen() override {}
};

// The map input fixture with the map canvas, its pop-ups and the upgrade pop-up, the menu stack of
// an in-game scene and a language whose texts are their keys (the x-fields warning shows its
// argument after the key).
class MapCanvasFixture : public MapInputFixture {
protected:
    void SetUp() override {
        MapInputFixture::SetUp();
        engine::GameObject& keep = g->gameObject();
        g->uiStorage = UiStorage::build(keep);
        engine::GameObject* langObject = eng->createObject("Language", &keep);
        langObject->setActive(false);
        auto* lang = langObject->addComponent<LanguageStorage>();
        nlohmann::json dict = nlohmann::json::object();
        // Each text is its own key with the case kept, stored under the lowered key, so a label
        // tells a test which key was looked up.
        for (const char* key :
             {"unitmustbeinownterritory", "unitwillbedeletednextround", "cityfound_successmessage",
              "cities_cannot_be_on_ruin", "cities_cannot_be_in_claimed_territory", "happy", "neutral",
              "angry", "keep_or_destroy", "onlyinplaymode", "SPEARMAN0", "SPEARMAN1",
              "piratebase-difficulty3", "HUNTER_explanation"})
            dict[LanguageStorage::lowerKey(key)] = key;
        dict["cities_must_be_x_fields_apart"] = "cities_must_be_x_fields_apart {0}";
        // Only placeholders, so the label shows just its arguments, as in "SPEARMAN0 ->
        // SPEARMAN1".
        dict["unit_upgrade_info"] = "{0} -> {1}";
        for (const char* key : {"productionbonusmoral", "researchspeedbonusmoral", "buildingspeedbonusmoral",
                                "collectingspeedbonusmoral", "trainingtimebonusmoral"})
            dict[key] = "{0}";
        lang->englishDictionary = dict;
        lang->activeDictionary = dict;
        g->languageStorage = lang;

        stubScene = ig->gameObject().addComponent<StubMenuScene>();
        OverlayMenuServices::setScene(stubScene, stubScene->lifeToken());
        canvas = buildCanvas();
        ig->mapViewCanvasController = canvas;
        input->myUnitControlDisplay = canvas;
        canvas->unitInputController = input;
        ig->pirateMenu = canvas->pirateDiplomacyWindow;
        // Needs the menus object, which buildCanvas creates on its first call.
        ig->unitUpgradePopup = UnitUpgradePopup::build(*menus);
        eng->step(0);
    }

    void TearDown() override {
        OverlayMenu::closeAll();
        MapInputFixture::TearDown();
    }

    // A fresh canvas, awake and started at the next frame.
    HandOwnedCanvas* buildCanvas() {
        // Made once and reused, so a second canvas in the same test shares this parent.
        if (!menus) menus = eng->createObject("MenuCanvas");
        engine::GameObject* object = eng->createObject("MapCanvas");
        // Kept inactive until the owners and parts are attached, so the component wakes with all
        // of them in place.
        object->setActive(false);
        auto* c = object->addComponent<HandOwnedCanvas>();
        c->owners = &input->owners;
        MapViewCanvasController::buildParts(*c, *menus);
        object->setActive(true);
        return c;
    }

    // A missing label reads as empty text, so an empty result does not prove that the label
    // exists.
    static std::string text(const SmartText* label) { return label ? label->label()->text : ""; }
    std::string successText() const {
        engine::GameObject* toast = g->toastManager->successMessage.get();
        if (!toast || !toast->activeSelf()) return "";
        return toast->child(0)->getComponent<SmartText>()->label()->text;
    }
    // Hides the toasts without destroying them; successText then returns an empty string until the
    // success toast is shown again.
    void hideToasts() {
        for (engine::GameObject* toast :
             {g->toastManager->messageWarning.get(), g->toastManager->successMessage.get()})
            if (toast) toast->setActive(false);
    }

    engine::GameObject* menus = nullptr;
    StubMenuScene* stubScene = nullptr;
    HandOwnedCanvas* canvas = nullptr;
};
