/*
 * Turns the developer's mouse and key input into three actions: looking at a hex, placing a unit
 * and asking for the next round. update() picks a hex and opens the panel; sendUnit() later
 * combines that stored hex with the panel's level and type. The flag typing ties these two steps
 * together, since it is set only after a hex was hit. Requests go through send(), which runs them
 * as a task and queues any follow-up with the task manager.
 */
#include "map/views/AdminController.h"

#include <charconv>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "account/G.h"
#include "core/geometry/Utils.h"
#include "core/net/MyTaskManager.h"
#include "core/net/NetworkManager.h"
#include "core/net/ResponsibleBehaviour.h"
#include "core/net/WebanswerSmall.h"
#include "core/ui/TouchReader.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/physics/Layers.h"
#include "engine/ui/InputField.h"
#include "map/InGameMap.h"
#include "map/MapHooks.h"
#include "platform/CrashReporter.h"
#include "world/model/HexTile.h"
#include "world/model/PlayerEntity.h"
#include "world/model/PlayerManager.h"

namespace {

// A whole decimal number and nothing else.
std::optional<int32_t> wholeNumber(std::string_view text) {
    int32_t value = 0;
    // from_chars stops at the first character that does not fit, so comparing ptr with end rejects
    // "12a", while "-3" gives -3. A number beyond int32_t, such as "3000000000", sets ec and gives
    // no value.
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc{} || ptr != end) return std::nullopt;
    return value;
}

}  // namespace

AdminController::AdminController(engine::Engine& engine, std::function<void()> leaveForNextRound)
    : layerMask(engine::Layers::getMask({"ClickPlane"})),
      eng(engine),
      leaveForNextRound(std::move(leaveForNextRound)) {}

void AdminController::update(float) {
    const engine::Input& in = eng.input();
    if (in.getMouseButtonDown(MIDDLE_MOUSE_BUTTON))
        if (const auto hex = hexUnderMouse()) inspect(*hex);
    if (in.anyKeyDown()) {
        // Ignored while the panel is open, so a second press cannot move the selected hex under a
        // half-filled panel.
        if (in.getKeyDown(KEYPAD_PLUS) && !typing) {
            if (const auto hex = hexUnderMouse()) {
                selected = *hex;
                typing = true;
                showPanel(true);
            }
        }
        if (in.getKeyDown(KEYPAD_MULTIPLY) && typing) {
            typing = false;
            showPanel(false);
        }
    }
    if (in.getKeyDown(RETURN_KEY))
        send(NEXT_ROUND_ROUTE, std::nullopt, leaveForNextRound);
}

void AdminController::sendUnit(bool enemy) {
    if (!typing) return;
    // Without a hook the panel is empty, so both values stay unset and the method returns before
    // sending.
    const Panel panel = findPanel ? findPanel() : Panel{};
    const std::optional<int32_t> level = panel.level ? wholeNumber(panel.level->text()) : std::nullopt;
    const std::optional<int32_t> type = panel.selectedType ? panel.selectedType() : std::nullopt;
    if (!level || !type) return;
    send(SET_UNIT_ROUTE, setUnitBody(selected, *type, *level, enemy), nullptr);
    // The panel closes without waiting for the answer; a refused placement shows up only as a
    // report from checkAnswer().
    typing = false;
    showPanel(false);
}

std::string AdminController::setUnitBody(Int2D hex, int32_t type, int32_t level, bool enemy) {
    // Each inner pair starts with a string, so the braces build a JSON object rather than an
    // array. Type 3 at level 5 for an enemy gives Item2 3, Item3 5 and Item4 true.
    return nlohmann::json{{"Item1", hex.toText()}, {"Item2", type}, {"Item3", level}, {"Item4", enemy}}
        .dump();
}

bool AdminController::checkAnswer(const WebanswerSmall& answer) {
    if (answer.responseCode == 200) return true;
    if (answer.responseCode != -1)
        MyTaskManager::reportException(std::runtime_error(
            "AdminController: " + answer.route + " answered " + std::to_string(answer.responseCode) + " '" +
            platform::CrashReporter::scrub(answer.text.value_or(""),
                                           ResponsibleBehaviour::MAX_REPORTED_BODY_BYTES) +
            "'"));
    return false;
}

std::optional<Int2D> AdminController::hexUnderMouse() const {
    engine::RaycastHit hit;
    // A miss gives no hex, so the callers neither inspect anything nor open the panel.
    if (!TouchReader::raycast(eng.input().mousePosition(), hit, layerMask)) return std::nullopt;
    return Utils::vecToCoord(hit.point);
}

void AdminController::inspect(Int2D hex) const {
    if (MapHooks::installed.inspectHex) MapHooks::installed.inspectHex(hex);
}

void AdminController::showPanel(bool shown) const {
    const Panel panel = findPanel ? findPanel() : Panel{};
    if (panel.panel) panel.panel->setActive(shown);
}

void AdminController::send(const std::string& route, std::optional<std::string> body,
                           std::function<void()> afterwards) {
    NetworkManager* net = G::S ? G::S->networkManager : nullptr;
    MyTaskManager* tasks = G::S ? G::S->myTaskManager : nullptr;
    if (!net || !tasks || !InGameMap::S) return;
    // Taken before the task starts, so the follow-up is bound to the scene that asked and is
    // dropped if that scene has gone by then.
    const engine::LifeToken scene = InGameMap::S->lifeToken();
    MyTaskManager::startAsync(
        [net, tasks, scene, route, body = std::move(body), then = std::move(afterwards)] {
            checkAnswer(net->request(false, route, body, true));
            if (then) tasks->addInstantQueueAction(then, [scene] { return scene.alive(); });
        });
}
