#include "menus/city/InvChest.h"

#include <string>

#include "core/ui/SmartText.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"

void InvChest::overrideInfo(int32_t tier, int32_t amount) {
    chestTier = tier;
    shownAmount = amount;
    if (amountText && amountText->label()) amountText->label()->text = std::to_string(amount);
}

void InvChest::registerTemplates(engine::Engine& e, const std::vector<std::string>& names) {
    for (size_t tier = 0; tier < names.size(); ++tier) {
        if (names[tier].empty() || e.templates().has(names[tier])) continue;
        e.templates().registerTemplate(names[tier], [tier](engine::GameObject& root) {
            root.addComponent<engine::RectTransform>();
            root.addComponent<engine::Image>();
            auto* chest = root.addComponent<InvChest>();
            chest->chestTier = static_cast<int32_t>(tier);
            chest->amountText = SmartText::build(root, "Amount", "");
        });
    }
}
