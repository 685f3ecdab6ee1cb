#pragma once

#include <cstdint>
#include <string>

#include "engine/Event.h"
#include "menus/city/CityManagementRow.h"

class PremiumMenuFlagPage;
namespace engine {
class Image;
}

// The flag row of one city: the flag it carries with its bonus, or none, the time left of the flag's
// cooldown (the text goes by itself when it runs out), and a highlight while the flag selected on the
// page could go here. A press goes to the flag page.
class CityFlagManagementRow final : public CityManagementRow {
public:
    // ---- set when the row's template is built
    engine::GameObject* highlightIndicator = nullptr;
    engine::GameObject* noFlagEquippedParent = nullptr;
    engine::GameObject* flagEquippedParent = nullptr;
    engine::Image* typeSprite = nullptr;
    engine::Image* typeSpriteShadow = nullptr;
    engine::Image* tierSprite = nullptr;
    SmartText* descriptionText = nullptr;
    SmartText* cooldownText = nullptr;  // its parent is shown only during the cooldown

    // The page that takes the row's presses; set by the page that makes the row.
    PremiumMenuFlagPage* flagPage = nullptr;

    void redisplay() override;
    // The city carries a flag whose cooldown has not ended.
    bool isOnCooldown() const;
    void highlight(bool unhighlight);
    void btn_onClick();

    // The cooldown's time left, while it is shown.
    void update(float dt) override;

    static void registerTemplates(engine::Engine& e, const std::string& rowTemplate);

protected:
    void subscribe() override;
    void unsubscribe() override;

private:
    engine::Event<int64_t>::Subscription flagUpdate;  // held while enabled
};
