#pragma once

#include <string>
#include <vector>

#include "ShopFixture.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "guidance/QuestController.h"
#include "guidance/TutorialManager.h"
#include "support/TutorialStages.h"
#include "map/views/CityView.h"
#include "menus/city/BuildingCardScript.h"
#include "menus/city/TownHallScript.h"

// The shop fixture's scene with the city view showing my capital (12-7: every building at level 1 but
// the storage at 3 and the farm at 2), the town hall on a screen canvas that the input reaches through
// an event system, and the quests about buildings with their first stage claimed.
class TownHallFixture : public ShopFixture {
protected:
    void SetUp() override {
        ShopFixture::SetUp();
        engine::GameObject* view = eng->createObject("CityView");
        view->setActive(false);
        ig->cityView = view->addComponent<CityView>();
        ig->cityView->selectedCityId = CAPITAL;
        canvas = eng->createObject("ScreenCanvas");
        canvas->addComponent<engine::RectTransform>();
        canvas->addComponent<engine::Canvas>();
        ig->townHallScript = TownHallScript::build(*canvas);
        eng->createObject("EventSystem")->addComponent<engine::EventSystem>();
        claimBuildingQuests();
    }
    void TearDown() override {
        ShopFixture::TearDown();
    }

    // Stage 0 of the building quests claimed, nothing else.
    void claimBuildingQuests() {
        me().queststages.assign(QuestController::QUEST_COUNT, -1);
        for (const auto& trigger : QuestController::questTrigger())
            if (trigger.relatedBuilding) me().queststages[static_cast<size_t>(trigger.id)] = 0;
    }
    // My capital's queue on the client and the server.
    void useCapitalQueue(const std::vector<std::tuple<BuildingType, int32_t, int64_t>>& queue,
                         int32_t farmLevel = 2) {
        auto record = myRecord(eng->nowMs());
        record["cities"][0]["buildings"][0]["level"] = farmLevel;
        for (const auto& [type, level, finish] : queue)
            record["cities"][0]["buildingInUpgrade"].push_back(
                {{"Item1", static_cast<int>(type)}, {"Item2", level}, {"Item3", finish}});
        useRecord(record);
        claimBuildingQuests();
    }

    TownHallScript& th() const { return *ig->townHallScript; }
    void openTownHall() {
        th().open(false);
        eng->step(0);
    }

    // A press and a release on the middle of the object, as a finger does it, one frame each, on
    // what a frame has drawn (a pop-up shown just now is laid out in its first frame).
    void tap(engine::GameObject& o) {
        eng->step(0);
        const engine::Vector2 at = o.getComponent<engine::RectTransform>()->screenRect().center();
        eng->input().touchDown(0, at);
        eng->step(0);
        eng->input().touchUp(0, at);
        eng->step(0);
    }
    void tapCard(BuildingType type) { tap(th().buildingCards.at(static_cast<size_t>(type))->gameObject()); }

    static std::string text(const SmartText* t) { return t && t->label() ? t->label()->text : ""; }
    static std::string text(engine::GameObject* o) {
        auto* label = o ? o->getComponent<engine::RichText>() : nullptr;
        return label ? label->text : "";
    }
    // The text without its rich-text tags.
    static std::string plain(const std::string& s) {
        std::string out;
        bool inTag = false;
        for (char c : s) {
            if (c == '<') inTag = true;
            if (!inTag) out += c;
            if (c == '>') inTag = false;
        }
        return out;
    }
    bool popupShown() const { return th().popUpUpgradeWindow->activeSelf(); }
    bool upgradeInteractable() const { return th().upgradeButton->button()->interactable; }

    engine::GameObject* canvas = nullptr;
};
