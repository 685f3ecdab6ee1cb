#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/geometry/Int2D.h"
#include "core/types/WorldEnums.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "map/objects/PlayerEntityContainer.h"

class HealthBar;
class PrefabStorage;
class RendererHolder;
struct HexTile;

namespace engine {
class Animator;
class Engine;
class SpriteRenderer;
class Transform;
}  // namespace engine

// The container of a unit on the map or in the campaign: the owner flag with the unit's icon, its
// tier badge or pirate pips and special border, the health bar above military units, the collecting
// label above hunters, the model's diplomacy colours, and the queue that plays each replayed action
// (turning, running, fighting, shooting, being hit, sinking, dying). Made by the object pool or the
// campaign view with the model's template. Main thread.
class UnitContainer final : public PlayerEntityContainer {
public:
    // What the collecting label above a hunter shows on its hex.
    struct CollectingLabel {
        bool shown = false;
        bool inactive = false;                    // red text on the inactive sprite: nothing to collect here
        std::string key;                          // language key of the text
        std::optional<std::string> resourceName;  // enumeration name of the resource, for its placeholder
    };

    static constexpr float FLAG_HEIGHT_NAVAL = 5.f;
    static constexpr float FLAG_HEIGHT = 4.f;
    static constexpr float SHIP_SINK_DEPTH = 4.25f;
    static constexpr float SHIP_SINK_TILT = 30.f;  // degrees about the ship's own x axis
    static constexpr float SHIP_SIDE_TURN = 90.f;  // a ship turns its side to the target
    // Two ships fighting lie side by side, this share of a hex size apart from the contact point.
    static constexpr float SHIP_SIDE_OFFSET = 0.25f;
    static constexpr float ANIM_SPEED_BASE = 0.6f;
    static constexpr float EXPLOSION_TIME = 0.25f;
    static constexpr float SPAWN_EFFECT_TIME = 0.1f;
    static constexpr float HEAL_EFFECT_TIME = 0.25f;
    static constexpr float POPUP_TIME = 0.2f;
    static constexpr float MELEE_POPUP_TIME = 0.5f;
    static constexpr float LOOT_POPUP_TIME = 0.6f;
    static constexpr float LOOT_POPUP_STEP = 0.1f;
    static constexpr float FIGHT_LENGTH_KILLED = 0.72f;
    static constexpr float FIGHT_LENGTH_KILLING = 2.22f;
    static constexpr float BOMBARDED_LENGTH_KILLED = 0.25f;
    static constexpr float WAIT_FOR_VICTIM_LENGTH = 1.25f;
    static constexpr float SHIP_RETURN_LENGTH = 0.4f;
    static constexpr int32_t PIRATE_PIP_LEVELS = 4;  // pirate units below this level show pips
    static constexpr int32_t THREE_LEVEL_BADGE_OFFSET = 8;
    static constexpr float UNFIGHTABLE_ALPHA = 0.6f;
    static constexpr const char* INACTIVE_TEXT_COLOR = "<color=#FF5858>";

    // ---- lifecycle
    // The flag with its health bar or collecting label, the model's holders and animators, its scale.
    void onSpawn() override;
    // The base behaviour, then the holders' renderers; the object itself stays active.
    void setSoftActive(bool active) override;
    // The base behaviour, then badge or pips, border and flag alpha unless anonymous.
    void resetAll(bool anonymous) override;
    // The base behaviour, then the scale as spawned.
    void resetTransform() override;
    // Second flag and visibility on a shared hex, flag sprites, materials, health bar, collecting label.
    void updateVisuals() override;
    // The base line, then the owner flag's sprite and, for military units, the health shown.
    std::string describe() const override;
    void updateFlag();
    // Filled by hit points over their maximum (0 for a maximum of 0 or less); shown below full health.
    void updateHealth();

    // CATAPULT at levels 3 to 7, HORSEMAN and SWORDSMAN at levels 5 to 7.
    bool shouldExplodeOnDeath() const;
    static bool shouldExplodeOnDeath(PlayerEntityType type, int32_t level);
    // Puts the unit on hex (its centre at height offset 0) with that rotation, before a unit that
    // comes into view plays its first action.
    void overridePosRot(Int2D hex, engine::Quaternion rotation);

    // The label of a hunter owned by unitOwner on the tile; tileOwner is the claiming player's id or
    // MapManager::NO_OWNER, tileStatusForMe the tile's diplomacy seen by me (NEUTRAL: unclaimed).
    static CollectingLabel collectingLabelFor(const HexTile& tile, int64_t tileOwner,
                                              DiplomacyStatus tileStatusForMe, int64_t unitOwner, bool mine);

    // The flag (children: second flag, icon, badge, border, three pips) and the collecting label,
    // and the models of every unit type and level with their holders, animators and launcher; those
    // already registered are kept.
    static void registerTemplates(engine::Engine& eng, const PrefabStorage& prefabs);

    engine::Vector3 deathExplosionOffset{0.f, 3.f, 0.f};
    engine::SpriteRenderer* spriteRenderer1 = nullptr;      // the owner flag
    engine::SpriteRenderer* spriteRendererIcon1 = nullptr;  // the unit-type icon (flag child 1)
    engine::SpriteRenderer* spriteRenderer2 = nullptr;      // the second flag (child 0)
    engine::SpriteRenderer* specialBorder1 = nullptr;       // child 3
    engine::SpriteRenderer* badgeSprite = nullptr;          // child 2
    std::vector<engine::Animator*> animators;
    std::vector<RendererHolder*> materialSelectors;
    engine::Vector3 standardScale = engine::Vector3::one;
    HealthBar* healthBar = nullptr;                // military units only
    engine::Transform* collectingTrans = nullptr;  // hunters only

protected:
    // Animator booleans, speeds and idle pause, then the sound or number of the new state.
    void changeAnimationInternal(int32_t newAnimState) override;
    void playActionInternal(bool wasEntityThereInLastTick) override;

private:
    bool isNaval() const;
    bool isHunter() const;
    bool isMilitary() const;
    void updateCollectingLabel();
    void setChildShown(int index, bool shown);
    // Instantiates the template at the unit's world position plus offset under the parent object.
    engine::GameObject* spawnEffect(const std::string& name, engine::Vector3 offset, bool dependent);
    void queueDying(engine::Vector3 from, engine::Quaternion rotation);
    void queueMove(float length, engine::Vector3 from, engine::Vector3 to, engine::Quaternion fromQ,
                   engine::Quaternion toQ, int scaleChange);  // -1 shrink, 0 none, 1 grow
    void queueRangeAttack();
    void queueMeleeAttack(bool wasEntityThereInLastTick);
    void queueMoveAction(bool wasEntityThereInLastTick);
};
