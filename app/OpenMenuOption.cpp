/*
 * Maps a menu's name to the steps that open it. The caller repeats tryOpen, which looks the name
 * up in one static table, asks the entry's ready test, switches to the capital's city view if the
 * entry wants it, and then runs the entry's opener. Openers reach their menu through the IG passed
 * at that moment, so the table holds no scene pointers. A true answer means that no further try is
 * needed, not that a menu opened.
 */
#include "OpenMenuOption.h"

#include <functional>

#include "core/ui/OverlayMenuServices.h"
#include "interaction/SharedCanvasController.h"
#include "map/views/BuildingModelController.h"
#include "map/views/CEO.h"
#include "map/views/CityView.h"
#include "guidance/IG.h"
#include "guidance/QuestMenu.h"
#include "map/views/InnerCityMenu.h"
#include "menus/city/CityNameChangeMenu.h"
#include "menus/city/CraftingMenu.h"
#include "menus/city/CrownCraftingMenu.h"
#include "menus/city/GoldenPassMenu.h"
#include "menus/city/PremiumMenu.h"
#include "menus/city/ResearchMenu.h"
#include "menus/city/ShopMenu.h"
#include "menus/city/TownHallScript.h"
#include "menus/home/CreditsMenu.h"
#include "menus/home/HomeMenu.h"
#include "menus/home/SettingsMenu.h"
#include "menus/social/ChatMenu.h"
#include "menus/social/ProfileMenu.h"
#include "menus/social/RankingMenu.h"
#include "menus/social/VellmarksMenu.h"
#include "world/model/LocalMe.h"
#include "world/model/PlayerManager.h"

namespace {

struct Entry {
    const char* name;
    bool inCapitalCity;  // opened in the capital's city view
    std::function<void(IG&)> open;
    // A false answer only postpones the opening, and tryOpen asks before it switches the view, so
    // a waiting entry changes nothing on screen.
    std::function<bool(IG&)> ready = nullptr;  // unset: ready as soon as the scene is
};

// The screen of a building, as its model in the city view opens it.
std::function<void(IG&)> buildingScreen(BuildingType type) {
    // The type is captured by value because the closure stays in the static table long after
    // buildingScreen has returned. The loop does not stop at a match: each model whose menu has
    // this type is opened.
    return [type](IG& ig) {
        if (!ig.cityView) return;
        for (BuildingModelController* model : ig.cityView->buildingLevelController)
            if (model && model->menu && model->menu->type == type) model->menu->open(false);
    };
}

const std::vector<Entry>& table() {
    // Built on the first call and then kept, so names() and tryOpen work from the same entries in
    // the same order.
    static const std::vector<Entry> entries = {
        {"SeasonPass", false,
         [](IG& ig) {
             if (ig.goldenPassMenu) ig.goldenPassMenu->open(false);
         }},
        {"Shop", false,
         [](IG& ig) {
             if (ig.shopMenu) ig.shopMenu->open(false);
         }},
        {"Research", false,
         [](IG& ig) {
             if (ig.researchMenu) ig.researchMenu->open(false);
         }},
        {"TownHall", true,
         [](IG& ig) {
             if (ig.townHallScript) ig.townHallScript->open(false);
         }},
        {"Farm", true, buildingScreen(BuildingType::FARM)},
        {"Lumberjack", true, buildingScreen(BuildingType::LUMBERJACK)},
        {"Stonemason", true, buildingScreen(BuildingType::STONEMASON)},
        {"Storage", true, buildingScreen(BuildingType::STORAGE)},
        {"Market", true, buildingScreen(BuildingType::MARKET)},
        {"Academy", true, buildingScreen(BuildingType::ACADEMY)},
        {"Horsestable", true, buildingScreen(BuildingType::HORSESTABLE)},
        {"Blacksmith", true, buildingScreen(BuildingType::BLACKSMITH)},
        {"Wall", true, buildingScreen(BuildingType::WALL)},
        {"Forge", false,
         [](IG& ig) {
             if (ig.craftingMenu) ig.craftingMenu->open(false);
         }},
        {"Barracks", true, buildingScreen(BuildingType::BARRACKS)},
        {"Harbor", true, buildingScreen(BuildingType::HARBOR)},
        {"CityName", true,
         [](IG& ig) {
             if (ig.cityNameChangeMenu) ig.cityNameChangeMenu->open(false);
         }},
        {"CrownCrafting", true,
         [](IG& ig) {
             if (ig.crownCraftingMenu) ig.crownCraftingMenu->open(false);
         }},
        {"PremiumOverview", false,
         [](IG& ig) {
             if (ig.premiumMenu) ig.premiumMenu->open(false);
         }},
        // The chat opens once its first history load made its cards.
        {"Chat", false,
         [](IG& ig) {
             // Without a chat menu the ready test below answers true, so the tries end here with
             // nothing opened instead of going on frame after frame.
             if (ig.chatMenu) ig.chatMenu->open(false);
         },
         [](IG& ig) { return !ig.chatMenu || ig.chatMenu->isAllowedToOpen(); }},
        {"Home", false,
         [](IG& ig) {
             if (ig.homeMenu) ig.homeMenu->open(false);
         }},
        {"Settings", false,
         [](IG& ig) {
             if (ig.settingsMenu) ig.settingsMenu->open(false);
         }},
        {"Credits", false,
         [](IG& ig) {
             if (ig.creditsMenu) ig.creditsMenu->open(false);
         }},
        {"Profile", false,
         [](IG& ig) {
             if (ig.profileMenu) ig.profileMenu->openMyself();
         }},
        {"Rankings", false,
         [](IG& ig) {
             if (ig.rankingMenu) ig.rankingMenu->open(false);
         }},
        // My own alliance, or the directory for a player without one, as the HUD's button opens them.
        {"Vellmark", false,
         [](IG& ig) {
             if (ig.sharedCanvasController) ig.sharedCanvasController->onVellmarkButtonClicked();
         }},
        {"Vellmarks", false,
         [](IG& ig) {
             if (ig.vellmarksMenu) ig.vellmarksMenu->open(false);
         }},
        {"Quests", false,
         [](IG& ig) {
             if (ig.questMenu) ig.questMenu->open(false);
         }},
    };
    return entries;
}

// The pointer leads into realtimeCities itself, so it is meant for use at once, as tryOpen does,
// not for keeping across frames. Null if no city has iCa set.
const RealtimeCity* capital() {
    for (const auto& [id, city] : PlayerManager::getMyself().realtimeCities)
        if (city.iCa) return &city;
    return nullptr;
}

}  // namespace

namespace OpenMenuOption {

std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const Entry& e : table()) out.emplace_back(e.name);
    return out;
}

bool tryOpen(const std::string& name) {
    // Ready: the registry lives and the director has started the scene, so menus may open.
    if (!IG::S || !IG::S->ceo || !OverlayMenuServices::scene()) return false;
    for (const Entry& e : table()) {
        // One side is a std::string, so this compares the characters and not the addresses.
        if (name != e.name) continue;
        if (e.ready && !e.ready(*IG::S)) return false;
        if (e.inCapitalCity) {
            const RealtimeCity* city = capital();
            // Without a capital there is no view to switch to; true gives the request up rather
            // than repeating the search each frame.
            if (!city) return true;
            // The switch has to come before the opener: a building's opener walks the city view's
            // models and does nothing while cityView is null, and tryOpen would still answer true.
            IG::S->ceo->switchToCityView(*city);
        }
        e.open(*IG::S);
        return true;
    }
    // An unknown name also ends the tries. The command line lets through only what names() lists,
    // so this is reached only by other callers.
    return true;
}

}  // namespace OpenMenuOption
