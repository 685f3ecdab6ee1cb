/*
 * Builds the closed screen for one building type: a root object with the matching component, its
 * captioned labels, the widgets particular to that building and, last, the titled frame with its
 * close action. The entry point, build, leaves the choice of component class to buildScreen, which
 * creates it through the screen template. That template adds the shared labels and, for production
 * screens, the production ones. Value labels start empty and are stored in the component's fields,
 * to be filled outside this builder. No state is kept between calls.
 */
#include "menus/city/BuildingScreens.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <type_traits>

#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "menus/city/AcademyBuilding.h"
#include "menus/city/BlacksmithMenu.h"
#include "menus/city/FakeWallMenu.h"
#include "menus/city/FarmBuilding.h"
#include "menus/city/HorsestableMenu.h"
#include "menus/city/LocalResourceDisplay.h"
#include "menus/city/LumberjackBuilding.h"
#include "menus/city/MarketBuilding.h"
#include "menus/city/StonemasonBuilding.h"
#include "menus/city/StorageMenu.h"
#include "menus/city/UnitTrainBuildingScript.h"

namespace {

// A number of the screen on one row after its caption; the value label keeps its name.
SmartText* captioned(engine::GameObject& root, const std::string& name, const char* caption) {
    // For the name Population this makes an object PopulationRow with the children Caption and
    // Population. The suffix keeps the row and its value label apart by name, and the returned
    // pointer is to the value, not to the row.
    engine::GameObject* row = UiBuild::object(root, name + "Row");
    SmartText::build(*row, "Caption", caption);
    SmartText* value = SmartText::build(*row, name, "");
    UiBuild::listRow(*row);
    value->label()->alignment = engine::RichText::Alignment::RIGHT;
    return value;
}

// Writes its widgets straight into the fields of InnerCityMenu, so the component must already sit
// on its object when this runs.
void buildBase(InnerCityMenu& m) {
    engine::GameObject& root = m.gameObject();
    m.buildingLevel = captioned(root, "BuildingLevel", "§building-caption-level§");
    m.population = captioned(root, "Population", "§population§");
    m.populationFactor = captioned(root, "PopulationFactor", "§building-caption-populationfactor§");
    m.moralValue = captioned(root, "MoralValue", "§building-caption-morale§");
    engine::GameObject* smiley = UiBuild::object(root, "MoralSmiley");
    m.moralSmiley = smiley->addComponent<engine::Image>();
    UiBuild::object(*smiley, "GoldenEffect");
}

// Runs after buildBase on the same root, so these rows are created after the shared ones.
void buildProduction(ProductionScreen& m) {
    engine::GameObject& root = m.gameObject();
    m.baseProduction = captioned(root, "BaseProduction", "§building-caption-baseproduction§");
    m.finalProduction = captioned(root, "FinalProduction", "§building-caption-finalproduction§");
    m.bonusValue = captioned(root, "TileBonus", "§building-caption-tilebonus§");
    m.scienceBonusValue = captioned(root, "ScienceBonus", "§building-caption-sciencebonus§");
    m.passBonus = captioned(root, "PassBonus", "§building-caption-passbonus§");
    m.flagBonusValue = captioned(root, "FlagBonus", "§building-caption-flagbonus§");
    m.noFlagEquipped = UiBuild::object(root, "NoFlagEquipped");
    m.flagEquipped = UiBuild::object(root, "FlagEquipped");
    // The tier picture is a child of FlagEquipped, so hiding that object hides the tier with it.
    m.flagTier = UiBuild::object(*m.flagEquipped, "FlagTier")->addComponent<engine::Image>();
}

// The type is set before the labels are built and the object is deactivated at the end, so the
// caller receives a complete but closed screen. Further children can still be added to the
// inactive object, as the farm, storage and training cases do.
template <class Screen>
Screen* screen(engine::GameObject& parent, BuildingType type) {
    engine::GameObject* root = UiBuild::object(parent, "InnerCityMenu-" + enumName(type));
    auto* m = root->addComponent<Screen>();
    m->type = type;
    buildBase(*m);
    // The constexpr condition drops the call for classes not derived from ProductionScreen. A
    // plain if would not compile for them, because they cannot be passed as a ProductionScreen
    // reference.
    if constexpr (std::is_base_of_v<ProductionScreen, Screen>) buildProduction(*m);
    root->setActive(false);
    return m;
}

// A type without a case falls through to the plain InnerCityMenu at the end, with just the shared
// labels. A building with a screen class of its own therefore needs a case here.
InnerCityMenu* buildScreen(engine::GameObject& parent, BuildingType type) {
    switch (type) {
        case BuildingType::FARM: {
            FarmBuilding* farm = screen<FarmBuilding>(parent, type);
            farm->closeButton = SmartButton::build(farm->gameObject(), "Close");
            // This button belongs to the farm alone and comes in addition to the close action that
            // build hands to the frame. The listener holds a plain pointer to the component on the
            // button's parent object.
            farm->closeButton->bindEditorListener([farm] { farm->close(); });
            return farm;
        }
        case BuildingType::LUMBERJACK:
            return screen<LumberjackBuilding>(parent, type);
        case BuildingType::STONEMASON:
            return screen<StonemasonBuilding>(parent, type);
        case BuildingType::MARKET:
            return screen<MarketBuilding>(parent, type);
        case BuildingType::ACADEMY:
            return screen<AcademyBuilding>(parent, type);
        case BuildingType::BLACKSMITH:
            return screen<BlacksmithMenu>(parent, type);
        case BuildingType::HORSESTABLE:
            return screen<HorsestableMenu>(parent, type);
        case BuildingType::STORAGE: {
            StorageMenu* storage = screen<StorageMenu>(parent, type);
            LocalResourceDisplay::build(storage->gameObject());
            return storage;
        }
        case BuildingType::WALL:
            return screen<FakeWallMenu>(parent, type);
        case BuildingType::BARRACKS: {
            BarracksBuilding* barracks = screen<BarracksBuilding>(parent, type);
            UnitTrainBuildingScript::buildWidgets(*barracks);
            return barracks;
        }
        case BuildingType::HARBOR: {
            HarborBuilding* harbor = screen<HarborBuilding>(parent, type);
            UnitTrainBuildingScript::buildWidgets(*harbor);
            return harbor;
        }
    }
    return screen<InnerCityMenu>(parent, type);
}

}  // namespace

namespace BuildingScreens {

// Every building's screen is a full-screen menu titled with the building's name.
InnerCityMenu* build(engine::GameObject& parent, BuildingType type) {
    InnerCityMenu* m = buildScreen(parent, type);
    std::string key = enumName(type);
    // The text key is the lower-cased type name between section signs, so a type named FARM asks
    // for §farm§. The lambda takes unsigned char because tolower is undefined for negative char
    // values.
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    UiBuild::menuFrame(m->gameObject(), "§" + key + "§", [m] { m->close(); });
    return m;
}

}  // namespace BuildingScreens
