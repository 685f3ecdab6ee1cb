#include "map/objects/PlayerEntityContainer.h"

#include "core/app/G.h"
#include "core/app/PrefabStorage.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "world/model/PlayerEntity.h"

PlayerEntity* PlayerEntityContainer::getPlayerEntity() const {
    return dynamic_cast<PlayerEntity*>(entity);
}

void PlayerEntityContainer::spawnHealVFXonMe() {
    if (!G::S || !G::S->prefabStorage) return;
    engine::GameObject* effect = engine().instantiate(G::S->prefabStorage->healVFX, gameObject().parent());
    if (!effect) return;
    effect->transform().setPosition(transform().position());
    effect->transform().setRotation(engine::Quaternion::identity);
}
