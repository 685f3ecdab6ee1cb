/*
 * Plays the effects and sounds shared by containers of player entities: a state change becomes a
 * sound or a popup, taken from the entity's model, the running action or the global storages. A
 * missing storage, model or action just leaves the effect out.
 */
#include "map/objects/PlayerEntityContainer.h"

#include "account/G.h"
#include "core/app/PrefabStorage.h"
#include "core/audio/SoundStorage.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "world/model/PlayerEntity.h"

// The checked cast also gives null when the linked entity is of another kind, so callers must test
// the result.
PlayerEntity* PlayerEntityContainer::getPlayerEntity() const {
    return dynamic_cast<PlayerEntity*>(entity);
}

void PlayerEntityContainer::spawnHealVFXonMe() {
    if (!G::S || !G::S->prefabStorage) return;
    engine::GameObject* effect = engine().instantiate(G::S->prefabStorage->healVFX, gameObject().parent());
    if (!effect) return;
    effect->transform().setPosition(transform().position());
    // Set as a world rotation, so the effect stands upright however its parent is turned.
    effect->transform().setRotation(engine::Quaternion::identity);
}

void PlayerEntityContainer::playStructureStateSound(int32_t newAnimState, const PlayerEntity& entity) {
    if (!G::S || !G::S->prefabStorage) return;
    const PrefabStorage& prefabs = *G::S->prefabStorage;
    const auto* model = prefabs.getPlayerEntityPrefab(entity.t, entity.l);
    if (newAnimState == isFighting) {
        if (model) playSound(model->getRandomMeleeSound());
    } else if (newAnimState == isBombarded) {
        const EntityAction* other = runningAction ? runningAction->c.get() : nullptr;
        // The hit sound comes from the attacker's model and depends on what was hit; without a
        // running action or counterpart nothing plays.
        const auto* attacker = other ? prefabs.getPlayerEntityPrefab(other->t, other->l) : nullptr;
        if (attacker) playSound(attacker->getRandomBombardHitSound(entity.t));
    } else if (newAnimState == isDying) {
        if (model) playSound(model->getRandomDeathSound());
    } else if (newAnimState == isSurrendering) {
        if (G::S->soundStorage) playSound(&G::S->soundStorage->citySiegeSound);
    } else if (newAnimState == isHealing) {
        if (runningAction) spawnPopupText(EntityAction::ActionType::HEALING, runningAction->a, {}, {});
    }
}
