#pragma once

#include <string>

#include "core/app/ConfirmPopUp.h"
#include "core/app/UiStorage.h"
#include "core/lang/LanguageStorage.h"
#include "core/ui/OverlayMenu.h"
#include "core/ui/OverlayMenuServices.h"
#include "core/ui/SmartButton.h"
#include "engine/ui/Button.h"
#include "interaction/SharedCanvasController.h"
#include "world/actions/ActionFixture.h"

// The scene director's part of the menu stack: menus may open, nothing else happens.
struct OpenMenusScene final : MenuStackScene {
    void onFullscreenMenu(bool) override {}
    void closeRuineIfOpen() override {}
};

// The action fixture's in-game scene with the HUD on its canvas, the interface assets, the confirm
// pop-up and an English dictionary of the texts a test gives; menus open.
class HudFixture : public ActionFixture {
protected:
    void SetUp() override {
        ActionFixture::SetUp();
        OverlayMenuServices::setScene(&scene, ig->lifeToken());
        engine::GameObject& keep = g->gameObject();
        g->uiStorage = UiStorage::build(keep);
        g->confirmPopUp = ConfirmPopUp::build(keep);
        for (auto sound : {&SoundStorage::countdown, &SoundStorage::inAppPurchase})
            (g->soundStorage->*sound).clip_DE =
                engine::AudioClip{sound == &SoundStorage::countdown ? "countdown" : "inAppPurchase", 0.1f};
        engine::GameObject* canvas = eng->createObject("HUDCanvas");
        hud = SharedCanvasController::build(*canvas);
        ig->sharedCanvasController = hud;
        eng->step(0);
        engine::AudioLog::clear();
    }

    // The English texts; keys lower case.
    void useTexts(const std::string& dictionary) {
        engine::GameObject* obj = eng->createObject("Languages");
        obj->setActive(false);
        auto* lang = obj->addComponent<LanguageStorage>();
        lang->languages = {{"English", "en", "English", "", dictionary, "", "", ""}};
        obj->setActive(true);
        g->languageStorage = lang;
    }

    static int heard(const std::string& clip) {
        int n = 0;
        for (const auto& e : engine::AudioLog::entries()) n += e.clip == clip ? 1 : 0;
        return n;
    }
    static std::string text(const SmartText* label) { return label->label()->text; }
    static void click(SmartButton* button) { button->button()->click(); }

    void TearDown() override {
        OverlayMenu::closeAll();
        OverlayMenuServices::setScene(nullptr, {});
        ActionFixture::TearDown();
    }

    OpenMenusScene scene;
    SharedCanvasController* hud = nullptr;
};
