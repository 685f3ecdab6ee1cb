/*
 * Turns the player's gestures and one fetched list of map records into what the minimap material
 * shows. init() works out how far the view may pan and zoom from the loaded tiles, then requests
 * the records; a pool thread parses them and the main thread keeps them, so that the markers can
 * be rewritten when the clan changes. While the menu is enabled, touch handlers set a pan speed or
 * a new radius, and update() moves the focus by that speed and slows it down. The setters store
 * each value and pass it to the material when there is one. init() has to run before the pan
 * bounds and the zoom cap mean anything.
 */
#include "interaction/MinimapMenu.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "account/G.h"
#include "core/app/PrefabStorage.h"
#include "core/geometry/Utils.h"
#include "core/net/JsonFastRead.h"
#include "core/net/MyTaskManager.h"
#include "core/types/WorldEnums.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Material.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "map/replay/GPUBufferManager.h"
#include "map/views/CameraController.h"
#include "interaction/InGameInteraction.h"
#include "map/views/MapView.h"
#include "world/model/LoadedWorld.h"
#include "world/model/PlayerManager.h"

namespace {

// Nothing is thrown here: the exception object only carries the message, so the caller carries on
// after reporting.
void report(const std::string& message) {
    MyTaskManager::reportException(std::runtime_error(message));
}

// The upper bound for accepted entity types. A type with a higher value is counted as unknown and
// its record skipped until this constant is raised.
constexpr int32_t LAST_ENTITY_TYPE = static_cast<int32_t>(PlayerEntityType::PIRATEBASELAND);

// An integer member that fits N (3.0, 1e2 and integers above int64_t are not integers here).
template <class N>
bool readNumber(jsonfast::element value, N& out) {
    int64_t v = 0;
    if (!jsonfast::integer(value, v)) return false;
    // Only narrower targets need the range check. For an int32_t, 3000000000 returns false and
    // leaves out untouched, which makes the whole record malformed rather than wrapping to a
    // negative type.
    if constexpr (sizeof(N) < sizeof(int64_t)) {
        if (v < std::numeric_limits<N>::min() || v > std::numeric_limits<N>::max()) return false;
    }
    out = static_cast<N>(v);
    return true;
}

}  // namespace

// [{"p": "x-y", "c": owner id, "e": entity type, "o": entity owner id}, ...]
std::optional<MinimapMenu::Answer> MinimapMenu::readMinimapEntities(std::string_view text, int32_t mapSide,
                                                                    std::string* error) {
    // The reason is written only when the caller passed a string, so error may be null.
    auto fail = [error](std::string why) -> std::optional<Answer> {
        if (error) *error = "getMinimapEntities: " + std::move(why);
        return std::nullopt;
    };
    // The parser owns the parsed document, so the elements and string views below are valid only
    // while it lives. Everything kept in out is copied into plain numbers first.
    simdjson::dom::parser parser;
    jsonfast::element doc;
    const simdjson::error_code parsed = jsonfast::parse(parser, text, doc);
    if (jsonfast::numberTooLarge(parsed)) return fail("a number beyond 64 bits");
    simdjson::dom::array records;
    if (parsed || doc.get_array().get(records)) return fail("not a JSON array");
    Answer out;
    out.entities.reserve(records.size());
    // Zero-based position in the array, used in the error messages. It also advances for skipped
    // records, so it matches the position in the answer, not in out.entities.
    size_t k = 0;
    for (jsonfast::element r : records) {
        MiniEntity m;
        simdjson::dom::object record;
        // A member given twice counts with its last value.
        std::optional<jsonfast::element> p, c, e, o;
        const bool isObject = !r.get_object().get(record);
        if (isObject) {
            for (const simdjson::dom::key_value_pair field : record) {
                if (field.key == "p") p = field.value;
                else if (field.key == "c") c = field.value;
                else if (field.key == "e") e = field.value;
                else if (field.key == "o") o = field.value;
            }
        }
        std::string_view hexText;
        // The order matters: each optional is tested before it is dereferenced. One record of the
        // wrong shape rejects the whole answer, while the range checks further down only skip
        // their record. Members with other names are ignored.
        if (!isObject || !p || p->get_string().get(hexText) || !c || !readNumber(*c, m.c) || !e ||
            !readNumber(*e, m.e) || !o || !readNumber(*o, m.o))
            return fail("record " + std::to_string(k) + " is not {p, c, e, o}");
        const auto hex = Int2D::tryParse(hexText);
        if (!hex) return fail("record " + std::to_string(k) + ": \"p\" is not \"x-y\"");
        ++k;
        m.p = *hex;
        // Checked before the entity type, so a record that fails both tests counts once, as off
        // the map. With mapSide 100, x and y may be 0 to 99.
        if (m.p.x < 0 || m.p.y < 0 || m.p.x >= mapSide || m.p.y >= mapSide) {
            ++out.offMap;
            continue;
        }
        if (m.e < -1 || m.e > LAST_ENTITY_TYPE) {
            ++out.unknownType;
            continue;
        }
        out.entities.push_back(m);
    }
    return out;
}

// Statuses are looked up on every call and not stored with the records, so running this again
// after a clan change gives current markers. Both maps are cleared first, otherwise markers from
// the previous run would remain, and flushed once after all records are added.
void MinimapMenu::writeMarkers(const std::vector<MiniEntity>& entities, GPUBufferManager& buffers) {
    buffers.resetDiploKnowledge();
    buffers.resetCityKnowledge();
    for (const MiniEntity& m : entities) {
        // An unowned hex passes -1 straight through, without asking for the status of a player -1.
        const int32_t owner =
            m.c == -1 ? -1 : static_cast<int32_t>(PlayerManager::getUserStatus(m.c, PlayerManager::ME));
        buffers.addDiplomacyKnowledge(m.p, owner);
        if (m.e != -1)
            buffers.addEntityKnowledge(
                m.p, static_cast<PlayerEntityType>(m.e),
                static_cast<int32_t>(PlayerManager::getUserStatus(m.o, PlayerManager::ME)));
    }
    buffers.flushDiploKnowledge();
    buffers.flushCityKnowledge();
}

void MinimapMenu::init() {
    // Subscribed before the world state is checked, so it holds even when init() returns early.
    // Until the records arrive, the handler finds none and does nothing.
    clanUpdated = PlayerManager::myClanUpdatedEvent.subscribe([this] { updateEntityGPUBuffers(); });
    setCurrentVerticalRadius(minVerticalRadius);
    auto* state = LoadedWorld::state();
    if (!state) return;
    const int32_t side = state->tiles_p_a;
    // The limits start inverted so that the first tile sets both corners. With no tiles they would
    // stay that way, hence the replacement below.
    Int2D lo{std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max()};
    Int2D hi{std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min()};
    for (const auto& [p, tile] : state->tileStore.tiles) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
    }
    // Nothing known yet: the whole map.
    if (state->tileStore.tiles.empty()) {
        lo = {0, 0};
        hi = {side - 1, side - 1};
    }
    const engine::Vector3 a = Utils::coordToVec(lo), b = Utils::coordToVec(hi);
    minBounds = {a.x, a.z};
    maxBounds = {b.x, b.z};
    // The zoom cap grows with the known share of the map's diagonal and is full from one half on:
    // a tenth known gives 0.1 * 2 * 5000 = 1000, a half gives 5000. The clamp keeps the cap at or
    // above minVerticalRadius, which the later clamps between the two rely on.
    const double known = Utils::oddr_distance(lo, hi);
    const double map = Utils::oddr_distance({0, 0}, {side - 1, side});
    restrictedMaxVerticalRadius = map > 0
                                      ? std::clamp(static_cast<float>(known / map * 2.0 * maxVerticalRadius),
                                                   minVerticalRadius, maxVerticalRadius)
                                      : maxVerticalRadius;

    // The answer lists the whole world: it is read on the pool thread that received it, and the main
    // thread only writes the markers.
    requestReadOnPool<std::optional<Answer>>(
        false, "getMinimapEntities",
        [side](const WebanswerSmall& answer) -> std::optional<Answer> {
            if (!answer.asExpected()) return std::nullopt;
            std::string error;
            auto read = readMinimapEntities(answer.text.value_or(""), side, &error);
            if (!read) {
                report(error);
                return std::nullopt;
            }
            if (read->offMap || read->unknownType)
                report("getMinimapEntities: skipped " + std::to_string(read->offMap) +
                       " records off the map and " + std::to_string(read->unknownType) +
                       " of unknown entity type");
            return read;
        },
        [this](const WebanswerSmall&, std::optional<Answer>& read) {
            // After a failed request or an unreadable answer minimapEntities stays unset, and the
            // loading text stays as it was.
            if (!read) return;
            minimapEntities = std::move(read->entities);
            updateEntityGPUBuffers();
            if (loadingUnitsText) loadingUnitsText->setActive(false);
        });
}

void MinimapMenu::updateEntityGPUBuffers() {
    if (!minimapEntities || !InGameInteraction::S || !InGameInteraction::S->gpuBufferManager) return;
    writeMarkers(*minimapEntities, *InGameInteraction::S->gpuBufferManager);
}

// Null until the prefab storage exists. The const_cast is needed because engine() is called here
// from a const method.
engine::Material* MinimapMenu::material() const {
    if (!G::S || !G::S->prefabStorage) return nullptr;
    return &const_cast<MinimapMenu*>(this)->engine().materials().get(G::S->prefabStorage->minimapMaterial);
}

// Does not clamp: callers pass a radius already within the limits.
void MinimapMenu::setCurrentVerticalRadius(float r) {
    currentVerticalRadius = r;
    if (engine::Material* m = material()) m->setFloat("_verticalRadius", r);
}

void MinimapMenu::setFocusPoint(float x, float y) {
    // std::clamp requires its upper bound not to be below the lower one, so the inner max
    // collapses an inverted range to minBounds.
    currentFocusPoint = {std::clamp(x, minBounds.x, std::max(minBounds.x, maxBounds.x)),
                         std::clamp(y, minBounds.y, std::max(minBounds.y, maxBounds.y))};
    if (engine::Material* m = material()) {
        m->setFloat("_focusCenterX", currentFocusPoint.x);
        m->setFloat("_focusCenterY", currentFocusPoint.y);
    }
}

// A factor above 1 shows more of the map: 1000 times 1.5 gives 1500, unless the cap is lower.
void MinimapMenu::multiplyVerticalRadius(float factor) {
    setCurrentVerticalRadius(
        std::clamp(currentVerticalRadius * factor, minVerticalRadius, restrictedMaxVerticalRadius));
}

// With the current constants the result equals the radius: at 2600 the zoom is 0.5 and the speed
// 200 + 4800 * 0.5 = 2600. Dragging relies on this to keep the map under the finger.
float MinimapMenu::speedFactor() const {
    const float zoom = std::clamp(
        (currentVerticalRadius - minVerticalRadius) / (maxVerticalRadius - minVerticalRadius), 0.f, 1.f);
    return panspeedZoomedIn + (panSpeedZoomedOut - panspeedZoomedIn) * zoom;
}

void MinimapMenu::setSpeed(engine::Vector2 v) {
    actSpeed = v * speedFactor();
}

// Drag handlers divide by this, so a frame time of zero is replaced by the fixed step.
float MinimapMenu::frameTime() const {
    const float dt = const_cast<MinimapMenu*>(this)->engine().deltaTime();
    return dt > 0.f ? dt : const_cast<MinimapMenu*>(this)->engine().fixedDelta();
}

void MinimapMenu::onMoveSingle(engine::Vector2 delta) {
    const float h = static_cast<float>(engine().app().screenHeight);
    // Turns the drag into a speed that update() multiplies by dt again. At radius 1000, a drag of
    // a tenth of the screen height moves the focus about 100 units in that frame. The minus makes
    // the map follow the finger.
    actSpeed = (-delta / h) / frameTime() * speedFactor();
}

void MinimapMenu::onMoveDouble(engine::Vector2 position0, engine::Vector2 delta0, engine::Vector2 position1,
                               engine::Vector2 delta1) {
    const float w = static_cast<float>(engine().app().screenWidth);
    const float h = static_cast<float>(engine().app().screenHeight);
    // Pans by the mean of both movements, so fingers moving equally in opposite directions zoom
    // without panning.
    actSpeed = (-(delta0 + delta1) * 0.5f / h) / frameTime() * speedFactor();
    auto normalised = [w, h](engine::Vector2 v) { return engine::Vector2{v.x / w, v.y / h}; };
    // The previous finger distance is rebuilt by taking each delta off its position.
    const engine::Vector2 before = normalised((position1 - delta1) - (position0 - delta0));
    const engine::Vector2 now = normalised(position1 - position0);
    const float p = std::hypot(before.x, before.y), c = std::hypot(now.x, now.y);
    if (c == 0.f) return;  // the fingers met: no zoom to read
    // Spreading the fingers zooms in: from 0.2 to 0.25 apart, p / c is 0.8 and the factor (0.8 -
    // 1) * 1.1 + 1 = 0.78, so radius 1000 becomes 780. The clamp also catches a factor below zero
    // after a very wide spread.
    setCurrentVerticalRadius(std::clamp(currentVerticalRadius * ((p / c - 1.f) * PINCH_GAIN + 1.f),
                                        minVerticalRadius, restrictedMaxVerticalRadius));
}

void MinimapMenu::onTap(engine::Vector2 position) {
    const float w = static_cast<float>(engine().app().screenWidth);
    const float h = static_cast<float>(engine().app().screenHeight);
    const float r = currentVerticalRadius;
    if (InGameInteraction::S && InGameInteraction::S->mapView &&
        InGameInteraction::S->mapView->cameraController)
        InGameInteraction::S->mapView->cameraController->focusOn(
            {currentFocusPoint.x + r * (position.x - w / 2.f) / h, 0.f,
             currentFocusPoint.y + r * (position.y - h / 2.f) / h},
            CameraController::TransitionMode::SMOOTH, -1.f);
    close();
}

void MinimapMenu::onEnable() {
    OverlayMenu::onEnable();
    touchEnd = TouchReader::touchEnd.subscribe([this](const TouchReader::MyTouch& t, bool isTap) {
        if (t.fingerId == 0 && isTap) onTap(t.position);
    });
    touchMoveSingle = TouchReader::touchMoveSingle.subscribe(
        [this](const TouchReader::MyTouch& t) { onMoveSingle(t.deltaPosition); });
    touchMoveDouble = TouchReader::touchMoveDouble.subscribe(
        [this](const TouchReader::MyTouch& a, const TouchReader::MyTouch& b) {
            onMoveDouble(a.position, a.deltaPosition, b.position, b.deltaPosition);
        });
    // Switched back in onDisable(), so the two calls must stay paired.
    if (G::S && G::S->touchReader) G::S->touchReader->setUICheckIgnore(true);
    if (InGameInteraction::S && InGameInteraction::S->mapView &&
        InGameInteraction::S->mapView->cameraController) {
        // Each opening starts where the map camera looks, limited to the known bounds.
        const engine::Vector3 f = InGameInteraction::S->mapView->cameraController->getFocusPoint();
        setFocusPoint(f.x, f.z);
    }
    // Fits the kept radius to the current cap and sends it to the material again.
    setCurrentVerticalRadius(
        std::clamp(currentVerticalRadius, minVerticalRadius, restrictedMaxVerticalRadius));
    wasEverOpen = true;
}

void MinimapMenu::onDisable() {
    touchEnd.reset();
    touchMoveSingle.reset();
    touchMoveDouble.reset();
    if (G::S && G::S->touchReader) G::S->touchReader->setUICheckIgnore(false);
}

void MinimapMenu::update(float dt) {
    OverlayMenu::update(dt);
    setFocusPoint(currentFocusPoint.x + actSpeed.x * dt, currentFocusPoint.y + actSpeed.y * dt);
    // Dividing slows the pan without ever reversing it: at dt 0.02 the speed is divided by 1.1. It
    // comes after the move, so a drag's speed first acts in full.
    actSpeed = actSpeed / (1.f + panBreakStrength * dt);
}

void MinimapMenu::onDestroy() {
    // Released here and not in onDisable(), so clan changes also update the markers while the
    // minimap is closed.
    clanUpdated.reset();
    OverlayMenu::onDestroy();
}

MinimapMenu* MinimapMenu::build(engine::GameObject& parent) {
    engine::GameObject* root = parent.engine().createObject("MinimapMenu", &parent);
    root->addComponent<engine::RectTransform>();
    auto* m = root->addComponent<MinimapMenu>();
    engine::GameObject* image = parent.engine().createObject("Map", root);
    image->addComponent<engine::RectTransform>();
    m->img = image->addComponent<engine::Image>();
    if (G::S && G::S->prefabStorage) m->img->materialName = G::S->prefabStorage->minimapMaterial;
    m->loadingUnitsText = parent.engine().createObject("LoadingUnits", root);
    m->loadingUnitsText->addComponent<engine::RectTransform>();
    // The menu starts hidden; its children were created under root and are hidden with it.
    root->setActive(false);
    return m;
}
