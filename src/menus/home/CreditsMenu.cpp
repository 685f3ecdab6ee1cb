/*
 * Builds a list of attribution rows whose presses open a web page. The constructor fills urls,
 * build() registers the row template and creates an inactive menu with an empty grid, and start()
 * then instantiates one row per entry. The template and start() share an unwritten contract about
 * where a row keeps its button and label, so they must change together.
 */
#include "menus/home/CreditsMenu.h"

#include <stdexcept>

#include "core/net/MyTaskManager.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "menus/home/OutsideLinks.h"
#include "platform/Platform.h"

CreditsMenu::CreditsMenu() {
    const std::string by = " by " + OutsideLinks::iconVendorName();
    urls = {
        {"Community chat icon" + by, OutsideLinks::chatIconPage()},
        {"Video channel icon" + by, OutsideLinks::videoIconPage()},
        {"Photo channel icon" + by, OutsideLinks::photoIconPage()},
        {"Mountain icon" + by, OutsideLinks::mountainIconPage()},
    };
}

void CreditsMenu::openURL(const std::string& link) {
    // Bound by reference to the platform's link service. Where the platform has none, a press does
    // nothing.
    auto& links = platform::Platform::current().links;
    if (links) links->open(link);
}

void CreditsMenu::start() {
    OverlayMenu::start();
    // The grid is never cleared here, so calling start() again would append the rows a second
    // time.
    if (!creditsGrid) return;
    for (const auto& [text, link] : urls) {
        engine::GameObject* row = engine().instantiate(link_, creditsGrid);
        SmartText* label = row && row->childCount() > 0 ? row->child(0)->getComponent<SmartText>() : nullptr;
        auto* button = row ? row->getComponent<SmartButton>() : nullptr;
        if (!label || !button) {
            // A bad row is reported and skipped, not thrown, so the remaining entries still get
            // their turn.
            MyTaskManager::reportException(
                std::runtime_error("CREDITS: the row template " + link_ + " lacks its button or label"));
            continue;
        }
        // Our own texts, not the player's: shown as they stand.
        if (label->label()) label->label()->text = text;
        // The link is copied into the handler, which therefore does not depend on the loop
        // variable or on later edits of urls.
        button->addOnClickListener([this, link = link] { openURL(link); });
    }
}

CreditsMenu* CreditsMenu::build(engine::GameObject& parent) {
    engine::Engine& e = parent.engine();
    // Templates belong to the engine, not to this menu, so a second build() on the same engine
    // reuses the one registered.
    if (!e.templates().has(LINK_ROW_TEMPLATE))
        e.templates().registerTemplate(LINK_ROW_TEMPLATE, [](engine::GameObject& row) {
            // start() looks for the SmartButton on the row itself and for the label on child 0, so
            // the text must stay the first child created.
            row.addComponent<engine::RectTransform>();
            row.addComponent<engine::Image>();
            row.addComponent<engine::Button>();
            row.addComponent<SmartButton>();
            SmartText::build(row, "Text", "");
            UiBuild::placeAll(row, {{"Text", UiBuild::FILL, {UiBuild::look::GAP, 0.f}, {}}});
        });
    engine::GameObject* root = e.createObject("CreditsMenu", &parent);
    root->addComponent<engine::RectTransform>();
    root->setActive(false);
    auto* m = root->addComponent<CreditsMenu>();
    m->creditsGrid = e.createObject("CreditsGrid", root);
    m->creditsGrid->addComponent<engine::RectTransform>();
    SmartButton::build(*root, "Close")->bindEditorListener([m] { m->close(); });
    UiBuild::menuFrame(*root, "§menu-title-credits§");
    return m;
}
