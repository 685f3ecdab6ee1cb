#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/geometry/Int2D.h"
#include "core/ui/OverlayMenu.h"
#include "core/ui/TouchReader.h"
#include "engine/Event.h"
#include "engine/math/Vector2.h"

namespace engine {
class GameObject;
class Image;
class Material;
}  // namespace engine
class GPUBufferManager;

// The full-screen overview map (InGameInteraction::S->minimapMenu), drawn by the minimap material from the
// map's GPU buffers and three values set here: the focus point and the vertical radius of the shown area. One
// finger pans, two pan and zoom, a tap sends the map camera there and closes the minimap. The ownership and
// entity markers of the whole world are fetched once per scene. Main thread; only the markers' answer is read
// on the pool thread that received it.
class MinimapMenu final : public OverlayMenu {
public:
    // One record of "getMinimapEntities": {"p": "x-y", "c": owner of the hex or -1, "e": entity type
    // on the hex or -1, "o": owner of that entity}.
    struct MiniEntity {
        Int2D p;
        int64_t c = -1;
        int32_t e = -1;
        int64_t o = -1;
    };
    // What a whole answer reads to: the records to show, and how many were left out.
    struct Answer {
        std::vector<MiniEntity> entities;
        size_t offMap = 0;       // a hex outside the square map of this side
        size_t unknownType = 0;  // an entity type that is neither -1 nor a known one
    };
    // Any thread (the pool thread that received the answer). Reads the whole answer before anything
    // is shown; none (with the reason) when it is not a JSON array of records of that shape.
    static std::optional<Answer> readMinimapEntities(std::string_view text, int32_t mapSide,
                                                     std::string* error);
    // Writes the records into the diplomacy and entity bit maps from my point of view and uploads them.
    static void writeMarkers(const std::vector<MiniEntity>& entities, GPUBufferManager& buffers);

    static constexpr float panBreakStrength = 5.f;
    static constexpr float panspeedZoomedIn = 200.f;
    static constexpr float panSpeedZoomedOut = 5000.f;
    static constexpr float minVerticalRadius = 200.f;
    static constexpr float maxVerticalRadius = 5000.f;
    static constexpr float PINCH_GAIN = 1.1f;

    // Once at scene start for a placed, living player: bounds, radius cap and the markers' request.
    void init();
    void updateEntityGPUBuffers();
    void setCurrentVerticalRadius(float r);
    void setFocusPoint(float x, float y);
    void multiplyVerticalRadius(float factor);
    void setSpeed(engine::Vector2 v);

    void onEnable() override;
    void onDisable() override;
    void update(float dt) override;
    void onDestroy() override;

    static MinimapMenu* build(engine::GameObject& parent);

    // ---- set when the scene is built
    engine::Image* img = nullptr;
    engine::GameObject* loadingUnitsText = nullptr;

    // ---- state
    float restrictedMaxVerticalRadius = maxVerticalRadius;
    engine::Vector2 minBounds, maxBounds;  // world x and z of the known part of the map
    engine::Vector2 currentFocusPoint;
    engine::Vector2 actSpeed;
    float currentVerticalRadius = minVerticalRadius;
    std::optional<std::vector<MiniEntity>> minimapEntities;  // none until the answer
    bool wasEverOpen = false;

private:
    // s(r): the pan speed at radius r, from zoomed in to zoomed out.
    float speedFactor() const;
    engine::Material* material() const;
    float frameTime() const;
    void onMoveSingle(engine::Vector2 delta);
    void onMoveDouble(engine::Vector2 position0, engine::Vector2 delta0, engine::Vector2 position1,
                      engine::Vector2 delta1);
    void onTap(engine::Vector2 position);

    engine::Event<>::Subscription clanUpdated;  // from init until destroyed
    // Held while enabled.
    decltype(TouchReader::touchEnd)::Subscription touchEnd;
    decltype(TouchReader::touchMoveSingle)::Subscription touchMoveSingle;
    decltype(TouchReader::touchMoveDouble)::Subscription touchMoveDouble;
};
