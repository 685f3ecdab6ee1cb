/*
 * Joins the generated world as the signed-in player and checks two social menus against the game's
 * own data: first the player's alliance, then the directory that takes its place.
 * joinGeneratedWorld runs the game until the scene objects and the clan data exist. The text and
 * names helpers then read what the labels show, so the checks compare visible text with what
 * PlayerManager holds.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "core/app/AppFixture.h"
#include "core/ui/OverlayMenuServices.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "engine/GameObject.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "engine/ui/ScrollRect.h"
#include "interaction/SharedCanvasController.h"
#include "map/views/CEO.h"
#include "guidance/IG.h"
#include "menus/social/PlayerOrVellmarkElement.h"
#include "menus/social/VellmarkMenu.h"
#include "menus/social/VellmarksMenu.h"
#include "world/model/LocalMe.h"
#include "world/model/PlayerManager.h"

namespace {

class DefaultRunAlliance : public AppFixture {
protected:
    // The signed-in player on the generated world, as the program's default run, until menus may open.
    void joinGeneratedWorld() {
        signInToGeneratedWorld();
        // A timeout is not reported here; the test asserts the scene and the clan right
        // afterwards.
        runAtPace([] { return IG::S && IG::S->ceo && OverlayMenuServices::scene() && hasClan(); });
    }
    // Polled every frame while the world loads. A runtime_error from getMyClan is taken as "not
    // yet", so the wait goes on instead of ending the test; other exceptions pass through.
    static bool hasClan() {
        try {
            return PlayerManager::getMyClan() != nullptr;
        } catch (const std::runtime_error&) {
            return false;
        }
    }
    static std::string text(const SmartText* t) { return t && t->label() ? t->label()->text : ""; }
    static std::vector<std::string> names(engine::GameObject* list) {
        std::vector<std::string> out;
        // Children without a row component are skipped, and so are rows already destroyed but
        // still in the list.
        for (engine::GameObject* child : list->children())
            if (auto* row = child->getComponent<PlayerOrVellmarkElement>(); row && !child->isDestroyed())
                out.push_back(text(row->name));
        return out;
    }
};

}  // namespace

// "--open-menu Vellmark" (the HUD's alliance button) shows my alliance AAA; "--open-menu Vellmarks" the
// directory with the alliances near my first city.
TEST_F(DefaultRunAlliance, MyAllianceAndTheDirectory) {
    joinGeneratedWorld();
    ASSERT_TRUE(IG::S && hasClan()) << eng->activeSceneName();
    IG::S->sharedCanvasController->onVellmarkButtonClicked();
    eng->step(0);
    // The cast gives null if the member is some other kind of menu, which the next line catches.
    auto* own = dynamic_cast<VellmarkMenu*>(IG::S->sharedCanvasController->vellmarkMenu);
    ASSERT_TRUE(own && own->isOpen());
    const std::string name = text(own->vellmarkName);
    // The tag with its leading space is 6 characters long, so the check covers just " [AAA]" and
    // leaves the alliance's name open.
    EXPECT_EQ(name.substr(name.size() - 6), " [AAA]") << name;
    std::vector<std::string> members = names(&own->contentScroll->content->gameObject());
    EXPECT_NE(std::find(members.begin(), members.end(), PlayerManager::getMyself().username), members.end());

    IG::S->vellmarksMenu->open(false);
    eng->step(0);
    ASSERT_TRUE(IG::S->vellmarksMenu->isOpen());
    EXPECT_FALSE(own->isOpen());
    engine::GameObject* list = IG::S->vellmarksMenu->clanListParent;
    // Rows can arrive some frames after the menu opens, so the list is read only once it has one.
    ASSERT_TRUE(pumpUntil([&] { return !names(list).empty(); }));
    const auto rows = names(list);
    EXPECT_NE(std::find(rows.begin(), rows.end(), PlayerManager::getMyClan()->name + " [AAA]"), rows.end());
    EXPECT_EQ(rows.size(), PlayerManager::getAllClans().size());
    // The first row is selected; being in an alliance, I may not found another.
    EXPECT_EQ(text(IG::S->vellmarksMenu->selectedName), rows.front());
    EXPECT_FALSE(IG::S->vellmarksMenu->createButton->gameObject().activeSelf());
}
