/*
 * Decides whether the app is older than a minimum version and, if so, puts a blocking overlay on
 * screen. Both version texts are cut at the dots and compared as numbers from the left until one
 * part differs. The start and the world join share this check; the join first takes the minimum
 * out of its JSON answer. Malformed versions are reported and still compared, so a typing error
 * alone does not throw.
 */
#include "core/app/AppUpdateOverlay.h"

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/geometry/Utils.h"
#include "core/lang/LanguageStorage.h"
#include "core/net/MyTaskManager.h"
#include "core/ui/SmartText.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

namespace {

// Gives at least one part: "" yields one empty part and "1." yields "1" and "". The parts are
// views into text, which has to outlive them.
std::vector<std::string_view> splitAtDots(std::string_view text) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        size_t dot = text.find('.', start);
        parts.push_back(
            text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return parts;
}

// A version part as a number. A part that is not purely digits ("12-beta", "", "rc") still compares,
// by its leading digits (none gives 0), and is reported so that a mistyped version is seen rather
// than stopping the start.
int64_t partValue(std::string_view part, std::string_view whole, const char* whose) {
    int64_t value = 0;
    size_t i = 0;
    bool overflow = false;
    for (; i < part.size() && part[i] >= '0' && part[i] <= '9'; ++i) {
        int digit = part[i] - '0';
        // Tested before multiplying, because signed overflow is undefined. Once capped, the value
        // stays at the maximum and the loop only runs on over the remaining digits.
        if (value > (std::numeric_limits<int64_t>::max() - digit) / 10) {
            overflow = true;
            value = std::numeric_limits<int64_t>::max();
        } else if (!overflow) {
            value = value * 10 + digit;
        }
    }
    // The empty part needs its own test, since there i equals the size, 0. For "12-beta" the loop
    // stops at i = 2 with the value 12, and the leftover text triggers the report.
    if (part.empty() || i != part.size() || overflow) {
        MyTaskManager::reportException(std::runtime_error(std::string("VERSION PART NOT A NUMBER: '") +
                                                          std::string(part) + "' in the " + whose +
                                                          " version '" + std::string(whole) + "'"));
    }
    return value;
}

}  // namespace

bool AppUpdateOverlay::isVersionTooLow(std::string_view minimumVersion) {
    const engine::Engine* eng = engine::Engine::current();
    if (!eng) throw std::logic_error("the version gate needs a live engine");
    // Kept as a reference to the engine's own text; the views in mine point into it.
    const std::string& appVersion = eng->app().version;
    auto mine = splitAtDots(appVersion);
    auto minimum = splitAtDots(minimumVersion);
    // The first differing part decides: app 1.9.3 against minimum 1.10 compares 9 with 10 and is
    // too low, though as text "9" sorts after "10". Parts after the deciding one are not parsed,
    // so mistakes in them go unreported.
    for (size_t i = 0; i < minimum.size(); ++i) {
        int64_t a = partValue(minimum[i], minimumVersion, "minimum");
        // App 1.2 against minimum 1.2.1 compares 0 with 1 and is too low; app 1.2.5 against
        // minimum 1.2 runs out of minimum parts and passes.
        int64_t b = i < mine.size() ? partValue(mine[i], appVersion, "app") : 0;
        if (b < a) return true;
        if (a < b) return false;
    }
    return false;
}

bool AppUpdateOverlay::isMyGameVersionOkay(std::string_view minimumVersion) {
    if (!isVersionTooLow(minimumVersion)) return true;
    gameObject().setActive(true);
    return false;
}

bool AppUpdateOverlay::isMyGameVersionOkayJoin(const nlohmann::json& joinAnswer) {
    auto it = joinAnswer.is_object() ? joinAnswer.find("Item3") : joinAnswer.end();
    // The order of the tests matters: the iterator is dereferenced only once the answer is known
    // to be an object that has the member.
    if (!joinAnswer.is_object() || it == joinAnswer.end() || !it->is_string()) {
        MyTaskManager::reportException(
            std::runtime_error("joinServer: the answer has no minimum version text (Item3)"));
        return true;
    }
    // The temporary string lives until the call returns, long enough for the view made from it.
    return isMyGameVersionOkay(it->get<std::string>());
}

void AppUpdateOverlay::updateAppButtonClicked() {
    Utils::openStoreAppEntry();
}

AppUpdateOverlay* AppUpdateOverlay::build(engine::GameObject& parent) {
    engine::GameObject* overlay = parent.engine().createObject("AppUpdateOverlay", &parent);
    // Switched off before the canvas and texts are added, so the overlay is not on screen while it
    // is being built.
    overlay->setActive(false);
    overlay->addComponent<engine::RectTransform>();
    overlay->addComponent<engine::Canvas>()->sortingOrder = 1000;  // above every other screen
    auto* self = overlay->addComponent<AppUpdateOverlay>();
    SmartText::build(*overlay, "Title", "§appupdate-title§", LanguageStorage::FontType::CINZEL);
    SmartText::build(*overlay, "Description", "§appupdate-desc§");

    engine::GameObject* button = parent.engine().createObject("UpdateButton", overlay);
    button->addComponent<engine::RectTransform>();
    // The callback captures a bare pointer to the component, so the subscription is kept in that
    // same component.
    self->updateClicked =
        button->addComponent<engine::Button>()->onClick.subscribe([self] { self->updateAppButtonClicked(); });
    SmartText::build(*button, "Label", "§appupdate-button§");
    return self;
}
