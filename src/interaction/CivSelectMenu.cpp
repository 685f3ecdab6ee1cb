/*
 * Builds the civilisation menu, fills its row of cards and turns the bonuses of the rules into
 * sentences. build creates an inactive menu without cards; setUp then creates one card per
 * civilisation and gives each a callback that stores the choice, fills the summary and closes the
 * menu. When a card opens, it calls openCard, which closes the others and sets a target, and
 * update then moves the row a step per frame until that card is reached. The two text functions
 * are static and read only the rules and the language storage, so the cards and the summary share
 * them.
 */
#include "interaction/CivSelectMenu.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "account/G.h"
#include "core/app/UiStorage.h"
#include "core/geometry/Utils.h"
#include "core/lang/LanguageStorage.h"
#include "core/net/MyTaskManager.h"
#include "core/types/WorldEnums.h"
#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "engine/ui/ScrollRect.h"
#include "interaction/CivCard.h"
#include "world/rules/ConfigManager.h"

namespace {

using Civilization = ConfigManager::Civilization;

std::string tr(std::string_view key) {
    return G::S && G::S->languageStorage ? G::S->languageStorage->getText(key) : std::string(key);
}

// Without a language storage the key itself is used as the pattern for the values. Whether the
// values fit the pattern is ignored here.
std::string tr(std::string_view key, const std::vector<LanguageStorage::Arg>& values) {
    if (G::S && G::S->languageStorage) return G::S->languageStorage->getText(key, values);
    bool misfit = false;
    return LanguageStorage::format(key, values, misfit);
}

// A float as its default text: seven significant digits, so 0.3f x 100 (30.000002) reads "30".
std::string floatText(float v) {
    // Seven significant digits with sign, point and exponent take well under 32 characters, so the
    // text is not cut off.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(v));
    return buf;
}

// The enum's number is the index into the names, so each list below must keep the order of its
// enum. A value outside the list becomes its number: 5 with three names gives "5".
template <size_t N>
std::string nameOf(const std::array<const char*, N>& names, int32_t v) {
    return v >= 0 && static_cast<size_t>(v) < N ? names[static_cast<size_t>(v)] : std::to_string(v);
}
// The names returned by this and the next three overloads are used by getEcoCivText as translation
// keys, so changing one also changes which text is looked up.
std::string nameOf(HexTerrain v) {
    return nameOf(std::array{"WATER", "LAND", "MOUNTAIN"}, static_cast<int32_t>(v));
}
std::string nameOf(HexHumidity v) {
    return nameOf(std::array{"DESERT", "SAVANNAH", "PLAIN", "GRAS", "JUNGLE"}, static_cast<int32_t>(v));
}
std::string nameOf(GlobalResource v) {
    return nameOf(std::array{"GOLD", "IRON", "SCIENCE", "HORSE", "DIAMOND", "CROWN"},
                  static_cast<int32_t>(v));
}
std::string nameOf(LocalResource v) {
    return nameOf(std::array{"WOOD", "STONE", "FOOD"}, static_cast<int32_t>(v));
}

// The rules' civilisation, or null (reported) for an id the rules do not have.
const Civilization* civ(int32_t civID, const char* where) {
    const auto& civs = ConfigManager::tables().civs;
    if (civID >= 0 && static_cast<size_t>(civID) < civs.size()) return &civs[static_cast<size_t>(civID)];
    // The problem is reported rather than thrown, so the text functions can return an empty string
    // and the menu keeps working; where names the caller in the report.
    MyTaskManager::reportException(
        std::runtime_error(std::string(where) + ": no civilisation " + std::to_string(civID)));
    return nullptr;
}

void setColour(SmartText* label, engine::Color colour) {
    if (label && label->label()) label->label()->color = colour;
}

}  // namespace

// Puts together four parts, damage, hit points or production, ages and unit class, and passes them
// by position to one translated pattern. Their order in the last call must match that pattern.
std::string CivSelectMenu::getMilitCivText(int32_t civID) {
    const Civilization* c = civ(civID, "getMilitCivText");
    if (!c) return {};
    const auto& su = c->specialUnit;
    const auto has = [&su](int32_t tier) {
        return std::find(su.tierList.begin(), su.tierList.end(), tier) != su.tierList.end();
    };
    std::string era;
    // With fewer than eight tiers one age is named, and the tests run in order: tiers 4, 5, 6 lack
    // 1 but contain 4 and give "renassaince", while 1 and 4 together give "antike". A list with
    // neither, even an empty one, gives "moderne".
    if (su.tierList.size() < 8) {
        const char* age = has(1) ? "antike" : has(4) ? "renassaince" : "moderne";
        era = tr("civ_specialunit_unitsfromage", {tr(age)});
    } else {
        era = tr("civ_specialunit_unitsexplicit");
    }
    std::string a0;
    // A damage bonus of 0.3 and an hp bonus of 0.1 yield a part with 30 followed by the joining
    // word, then a part with 10. The joining word is added only if the hp part follows.
    if (su.damage_bonus != 0.f) {
        a0 = tr("civ_specialunit_damagebonus", {floatText(su.damage_bonus * 100.f)});
        if (su.hp_bonus != 0.f) a0 += tr("and") + " ";
    }
    std::string a1;
    if (su.hp_bonus != 0.f) {
        a1 = tr("civ_specialunit_hpbonus", {floatText(su.hp_bonus * 100.f)});
    } else if (su.productionBonus != 0.f) {
        // The second part holds one bonus only: production is looked at when the hp bonus is
        // exactly 0.
        a1 = tr("civ_specialunit_collectrate", {floatText(su.productionBonus * 100.f)});
    }
    // The key is built from the enum name plus "class", so every unit type used by a special unit
    // needs a text under such a key.
    const std::string a3 = tr(LanguageStorage::lowerKey(enumName(su.unitType) + "class"));
    return tr("civ_specialunit_bonus", {a0, a1, era, a3});
}

// Adds one sentence per bonus, without a separator of its own, so any space or line break between
// them has to come from the translated pattern.
std::string CivSelectMenu::getEcoCivText(int32_t civID) {
    const Civilization* c = civ(civID, "getEcoCivText");
    if (!c) return {};
    std::string out;
    for (const auto& b : c->economicBonuses) {
        std::string kind, condition;
        // At most one restriction is described, the first one set in the order terrain, humidity,
        // global resource, local resource. With none set, kind and condition stay empty.
        if (b.terrainRestriction) {
            kind = tr("civ_eco_terrain");
            condition = tr(nameOf(*b.terrainRestriction));
        } else if (b.humidityRestriction) {
            kind = tr("civ_eco_terrain");
            condition = tr(nameOf(*b.humidityRestriction));
        } else if (b.globalResourceRestriction) {
            kind = tr("civ_eco_resources");
            condition = tr(nameOf(*b.globalResourceRestriction));
        } else if (b.localResourceRestriction) {
            kind = tr("civ_eco_resources");
            condition = tr(nameOf(*b.localResourceRestriction));
        }
        std::string resource;
        // A local yield takes precedence over a global one; the sentence names a single resource.
        if (b.localResourceYield) {
            resource = tr(nameOf(*b.localResourceYield));
        } else if (b.globalResourceYield) {
            resource = tr(nameOf(*b.globalResourceYield));
        }
        // The bonus is stored as a fraction: 0.25 is shown as 25.
        out += tr("civ_eco_bonus", {kind, condition, floatText(b.bonus * 100.f), resource});
    }
    return out;
}

// Can be called again to rebuild the row, since the old children are destroyed first. Without a
// grid there is nothing to fill.
void CivSelectMenu::setUp() {
    if (!cardsGrid) return;
    for (engine::GameObject* child : cardsGrid->children()) engine().destroy(child);
    engine::Engine& e = engine();
    std::vector<engine::GameObject*> row;
    // This placeholder takes slot 0, so civilisation k sits in slot k + 1; openCard relies on one
    // placeholder at each end.
    row.push_back(e.instantiate(comingSoonCard, cardsGrid));
    const auto& civs = ConfigManager::tables().civs;
    for (size_t k = 0; k < civs.size(); ++k) {
        engine::GameObject* card = e.instantiate(cardPrefab, cardsGrid);
        row.push_back(card);
        if (auto* c = card ? card->getComponent<CivCard>() : nullptr)
            c->setInfo(static_cast<int32_t>(k), [this](int32_t id) {
                selectedCiv = id;
                setSSCivInfo(id);
                close();
            });
    }
    row.push_back(e.instantiate(comingSoonCard, cardsGrid));
    // Positions follow the slots: civilisation 2 is in slot 3 and lands at x = 1200. A card that
    // could not be created leaves its slot empty instead of shifting the rest.
    for (size_t k = 0; k < row.size(); ++k)
        if (row[k]) row[k]->transform().localPosition = {CARD_SPACING * static_cast<float>(k), 0.f, 0.f};
}

void CivSelectMenu::setSSCivInfo(int32_t civID) {
    const UiStorage* ui = G::S && G::S->uiStorage ? G::S->uiStorage : nullptr;
    const UiStorage::CardInfo* v = ui ? ui->getCivVisuals(civID) : nullptr;
    // Without visuals the whole summary stays as it was, including the bonus texts that would not
    // need them.
    if (!v) return;
    UiBuild::writeText(civNameText, tr(v->civName));
    setColour(civNameText, v->iconBackground);
    if (icon) icon->spriteName = v->icon;
    if (iconbackground) iconbackground->color = v->iconBackground;
    if (ecobonusIcon) ecobonusIcon->spriteName = v->ecoIcon;
    if (specialUnitIcon) specialUnitIcon->spriteName = v->unitIcon;
    UiBuild::writeText(ecobonusName, tr(v->ecoName));
    UiBuild::writeText(specialUnitName, tr(v->unitName));
    UiBuild::writeText(specialUnitDesc, getMilitCivText(civID));
    UiBuild::writeText(ecobonusDec, getEcoCivText(civID));
}

void CivSelectMenu::openCard(int32_t id, engine::Transform& position) {
    if (cardsGrid) {
        // Children 1 .. count - 2: the placeholders at both ends have no card.
        for (int k = 1; k + 1 < cardsGrid->childCount(); ++k) {
            auto* card = cardsGrid->child(k)->getComponent<CivCard>();
            // Closing also ends that card's subscription to the account record, so only the opened
            // card keeps following it.
            if (card && card->id != id) card->closeCard();
        }
    }
    // Only the target is set here; update does the moving. Opening another card during a movement
    // simply redirects it and starts again at speed 1.
    currentCard = &position;
    isSnapped = false;
    snapSpeed = 1.f;
}

void CivSelectMenu::update(float dt) {
    OverlayMenu::update(dt);
    if (isSnapped || !currentCard || !contentTransform) return;
    // The speed is the distance per frame and grows while the row moves. With a force of 53.3 and
    // dt of 0.02 the first step grows from 1 to about 2.07 units.
    snapSpeed += snappingForce * dt;
    // The content moves against the card's position: a card at x = 800 is reached when the content
    // is at -800.
    const float target = -currentCard->localPosition.x;
    engine::Vector3& at = contentTransform->localPosition;
    const float way = target - at.x;
    // A step that would reach or pass the target lands exactly on it, so the growing speed cannot
    // make the row swing back and forth.
    at.x = std::fabs(way) <= snapSpeed ? target : at.x + std::copysign(snapSpeed, way);
    at.y = 0.f;
    at.z = 0.f;
    // Arrival is judged on rounded values: -799.6 counts as having reached -800, and the row then
    // rests there.
    if (Utils::roundHalfEven(at.x) == Utils::roundHalfEven(target)) {
        isSnapped = true;
        snapSpeed = 0.f;
    }
}

CivSelectMenu* CivSelectMenu::build(engine::GameObject& parent) {
    engine::Engine& e = parent.engine();
    // Both templates have to exist before setUp instantiates them by name.
    CivCard::registerTemplate(parent);
    constexpr const char* COMING_SOON = "CivCardComingSoon";
    if (!e.templates().has(COMING_SOON))
        e.templates().registerTemplate(COMING_SOON, [](engine::GameObject& root) {
            root.addComponent<engine::RectTransform>();
            SmartText::build(root, "Text", "§coming-soon§");
        });

    engine::GameObject* root = UiBuild::object(parent, "CivSelectMenu");
    auto* m = root->addComponent<CivSelectMenu>();
    m->cardPrefab = CivCard::TEMPLATE;
    m->comingSoonCard = COMING_SOON;
    // The conversion to float keeps the fraction: a 1920 x 1080 screen gives about 53.3.
    m->snappingForce =
        static_cast<float>(e.app().screenWidth) * 30.f / static_cast<float>(e.app().screenHeight);

    engine::GameObject* scroll = UiBuild::object(*root, "Cards");
    m->cardsScrollRect = scroll->addComponent<engine::ScrollRect>();
    engine::GameObject* content = UiBuild::object(*scroll, "Content");
    m->contentTransform = &content->transform();
    m->cardsScrollRect->content = {content->getComponent<engine::RectTransform>()};
    // The same object is the scroll area's content, the parent of the cards and what update moves,
    // so shifting it carries the whole row along.
    m->cardsGrid = content;

    engine::GameObject* summary = UiBuild::object(*root, "Summary");
    m->iconbackground = UiBuild::object(*summary, "IconBackground")->addComponent<engine::Image>();
    m->icon = UiBuild::object(*summary, "Icon")->addComponent<engine::Image>();
    m->civNameText = SmartText::build(*summary, "CivName", "");
    m->specialUnitName = SmartText::build(*summary, "SpecialUnitName", "");
    m->specialUnitDesc = SmartText::build(*summary, "SpecialUnitDesc", "");
    m->specialUnitIcon = UiBuild::object(*summary, "SpecialUnitIcon")->addComponent<engine::Image>();
    m->ecobonusName = SmartText::build(*summary, "EcoBonusName", "");
    m->ecobonusDec = SmartText::build(*summary, "EcoBonusDesc", "");
    m->ecobonusIcon = UiBuild::object(*summary, "EcoBonusIcon")->addComponent<engine::Image>();
    root->setActive(false);
    return m;
}
