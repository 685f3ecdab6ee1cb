/*
 * Supplies scene objects for entities and for tile decorations, and takes them back for reuse.
 * Freed objects wait on stacks sorted by key; a request pops a matching one and instantiates a
 * template only when there is none. The key is worked out again from the entity or tile when the
 * object is freed, so the fields it uses must not change in between. awake names the layers and
 * registers the templates, which has to happen before the first object is made.
 */
#include "map/objects/AssetPool.h"

#include <string>

#include "core/app/AssetIndex.h"
#include "account/G.h"
#include "core/app/PrefabStorage.h"
#include "core/app/UiStorage.h"
#include "core/geometry/Utils.h"
#include "engine/Animator.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/MeshRenderer.h"
#include "engine/SpriteRenderer.h"
#include "engine/physics/Layers.h"
#include "map/objects/CityContainer.h"
#include "map/views/HealthBar.h"
#include "map/objects/PirateBaseContainer.h"
#include "map/objects/PopupText.h"
#include "map/objects/RuineContainer.h"
#include "map/objects/UnitContainer.h"
#include "map/InGameMap.h"
#include "map/views/MapView.h"
#include "world/model/HexTile.h"
#include "world/model/PlayerEntity.h"

using engine::GameObject;
using engine::Vector3;

namespace {

// Where freed entity objects wait, out of sight.
constexpr Vector3 PARKING_POSITION{0.f, 0.f, 10000.f};
// A resource's icon frame floats above and before its model.
constexpr Vector3 ICON_FRAME_OFFSET{0.f, 5.f, -11.f};
// Added to a mountain's turn in addAsset; the other decorations get no extra angle.
constexpr float MOUNTAIN_YAW = 30.f;

// Shifting the seed makes the order count, so the pairs 1, 2 and 2, 1 normally hash apart, which a
// plain xor would not achieve.
size_t mix(size_t seed, size_t value) {
    return seed ^ (value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2));
}

bool isPirateBase(PlayerEntityType t) {
    return t == PlayerEntityType::PIRATEBASEWATER || t == PlayerEntityType::PIRATEBASELAND;
}

}  // namespace

// Type and level both enter, so the levels of one unit spread over the table.
size_t AssetPool::KeyHash::operator()(const PlayerEntityKey& k) const noexcept {
    return mix(std::hash<int32_t>{}(static_cast<int32_t>(k.type)), std::hash<int32_t>{}(k.level));
}
size_t AssetPool::KeyHash::operator()(MapEntity::MapEntityType t) const noexcept {
    return std::hash<int32_t>{}(static_cast<int32_t>(t));
}
// Chains all three fields, because decorations that differ only in variant need stacks of their
// own.
size_t AssetPool::KeyHash::operator()(const MapAssetKey& k) const noexcept {
    return mix(mix(std::hash<int32_t>{}(static_cast<int32_t>(k.type)), std::hash<int32_t>{}(k.subType)),
               std::hash<int32_t>{}(k.variant));
}

// Depends on the position alone, so a hex gets the same turn and mountain model each time. The
// variant in a decoration's key rests on this: a changing value would put freed mountains on the
// wrong stack. Only the low 32 bits count; 0x1FFFFFFFF, for example, becomes -1 before
// absoluteHash.
uint32_t AssetPool::positionHash(Int2D p) {
    // The position's hash as a 32-bit signed value, as hash codes are.
    return absoluteHash(static_cast<int32_t>(static_cast<uint32_t>(std::hash<Int2D>{}(p))));
}

// ---- entities

void AssetPool::assignEntityContainer(Entity& entity, bool anonymous) {
    // Null outside the in-game scene. It is handed to newly created containers only; a reused one
    // is not given it again.
    EntityContext* view = InGameMap::S ? InGameMap::S->mapView : nullptr;
    EntityContainer* container = nullptr;
    bool reused = false;
    // The dynamic type decides which stacks are searched. An entity of neither kind gets no
    // container and leaves at the null check below.
    if (auto* mapEntity = dynamic_cast<MapEntity*>(&entity)) {
        container = getExistingMapEntityContainer(mapEntity->t);
        reused = container != nullptr;
        if (!container) container = createNewMapEntityContainer(mapEntity->t, view);
    } else if (auto* playerEntity = dynamic_cast<PlayerEntity*>(&entity)) {
        container = getExistingPlayerEntityContainer(playerEntity->t, playerEntity->l);
        reused = container != nullptr;
        if (!container)
            container = createNewPlayerEntityContainer(playerEntity->t, playerEntity->l, entityParent, view);
    }
    if (!container) return;  // the template was missing, and has been reported
    // Both links are set before the container's own methods run, so those can reach the entity.
    container->entity = &entity;
    entity.container = container;
    // A reused container was switched off by freeEntityContainer and only needs switching on
    // again; onSpawn is kept for new ones, so it is not repeated on reuse.
    if (reused) {
        container->setSoftActive(true);
    } else {
        container->onSpawn();
    }
    // Needed on both paths, as a reused container has served another entity before.
    container->resetAll(anonymous);
    container->updateVisuals();
}

void AssetPool::freeEntityContainer(Entity& entity) {
    EntityContainer* container = EntityContainer::of(entity.container);
    if (!container) return;
    // The entity lets go before the container reaches a stack, from where another entity may take
    // it.
    entity.container = nullptr;
    // The parked object keeps no link to an entity that may soon be gone.
    container->entity = nullptr;
    container->setSoftActive(false);
    container->transform().setPosition(PARKING_POSITION);
    if (auto* playerEntity = dynamic_cast<PlayerEntity*>(&entity)) {
        // The key is read from the entity as it is now. If a unit rose from level 2 to 3 while
        // holding its container, the level 2 model would land on the level 3 stack, so free the
        // container before changing type or level.
        PlayerEntityKey key{playerEntity->t, playerEntity->l};
        // at needs an existing key, so the first container of a kind creates its empty stack.
        if (!playerEntities.contains(key)) playerEntities.insert(key, {});
        playerEntities.at(key).push_back(container);
    } else if (auto* mapEntity = dynamic_cast<MapEntity*>(&entity)) {
        if (!mapEntities.contains(mapEntity->t)) mapEntities.insert(mapEntity->t, {});
        mapEntities.at(mapEntity->t).push_back(container);
    }
}

// Hands out the container freed last and takes it off the stack, so two entities cannot receive
// the same one. A key stays in the table after its stack has run empty, hence the two tests.
EntityContainer* AssetPool::getExistingPlayerEntityContainer(PlayerEntityType type, int32_t level) {
    auto* stack = playerEntities.tryGet({type, level});
    if (!stack || stack->empty()) return nullptr;
    EntityContainer* top = stack->back();
    stack->pop_back();
    return top;
}

// Works like the player entity lookup, but by type alone, as map entities are not told apart by
// level here.
EntityContainer* AssetPool::getExistingMapEntityContainer(MapEntity::MapEntityType type) {
    auto* stack = mapEntities.tryGet(type);
    if (!stack || stack->empty()) return nullptr;
    EntityContainer* top = stack->back();
    stack->pop_back();
    return top;
}

PlayerEntityContainer* AssetPool::createNewPlayerEntityContainer(PlayerEntityType type, int32_t level,
                                                                 GameObject* parent, EntityContext* context) {
    if (!G::S || !G::S->prefabStorage) return nullptr;
    // The level picks the model, which is why it is also part of the pool's key.
    const auto* prefab = G::S->prefabStorage->getPlayerEntityPrefab(type, level);
    if (!prefab) return nullptr;
    GameObject* model = engine().instantiate(prefab->model, parent);
    if (!model) return nullptr;
    // Only cities lie on the city layer; pirate bases share the unit layer with the units.
    model->setLayer(type == PlayerEntityType::CITY ? CITY_LAYER : UNIT_LAYER);
    // A container that came with the template is kept. Only a model without one gets the class
    // that fits its type, as with the models of registerEntityModel, which carry just a mesh and
    // an animator.
    PlayerEntityContainer* container = model->getComponent<PlayerEntityContainer>();
    if (!container) {
        if (type == PlayerEntityType::CITY) {
            container = model->addComponent<CityContainer>();
        } else if (isPirateBase(type)) {
            container = model->addComponent<PirateBaseContainer>();
        } else {
            container = model->addComponent<UnitContainer>();
        }
    }
    container->context = context;
    return container;
}

MapEntityContainer* AssetPool::createNewMapEntityContainer(MapEntity::MapEntityType type,
                                                           EntityContext* context) {
    if (!G::S || !G::S->prefabStorage) return nullptr;
    // The type's number is the index into the special entities, so the order of that list must
    // follow the enum.
    const std::string* name =
        AssetIndex::at(G::S->prefabStorage->specialEntities, static_cast<int64_t>(type), "specialEntities");
    GameObject* model = name ? engine().instantiate(*name, entityParent) : nullptr;
    if (!model) return nullptr;
    auto* container = model->addComponent<RuineContainer>();
    container->context = context;
    return container;
}

// ---- decorations

int32_t AssetPool::getMapAssetSubType(MapAssetType type, const HexTile& tile) const {
    const auto humidity = static_cast<int32_t>(tile.h);
    switch (type) {
        case MapAssetType::MOUNTAIN:
            // Mountains have two looks: 1 for desert and savannah, 0 for the other climates.
            // getMapAssetVariant and createMapAsset pick their model list by this number.
            return tile.h == HexHumidity::DESERT || tile.h == HexHumidity::SAVANNAH ? 1 : 0;
        case MapAssetType::FOREST:
            return humidity;
        case MapAssetType::RESOURCE:
            // Resources share one row of numbers: local ones first, then global, then luxury
            // goods. With 4 local and 3 global kinds, say, they would start at 0, 4 and 7. A
            // global resource wins over a local one on the same tile, and createMapAsset must keep
            // that order, or key and model would disagree.
            if (tile.gR) {
                if (*tile.gR != GlobalResource::GOLD)
                    return LOCAL_RESOURCE_COUNT + static_cast<int32_t>(*tile.gR);
                // Gold shows a luxury good of the hex's climate, or of the sea.
                const int32_t luxury = LOCAL_RESOURCE_COUNT + GLOBAL_RESOURCE_COUNT;
                // Sea hexes take the fixed place 5 whatever their humidity; on land the humidity
                // gives each climate its own stack.
                return tile.t == HexTerrain::WATER ? luxury + 5 : luxury + humidity;
            }
            return tile.lR ? static_cast<int32_t>(*tile.lR) : 0;
    }
    return 0;
}

int32_t AssetPool::getMapAssetVariant(MapAssetType type, const HexTile& tile) const {
    // Only mountains come in variants; the other types keep 0.
    if (type != MapAssetType::MOUNTAIN || !G::S || !G::S->prefabStorage) return 0;
    const PrefabStorage& prefabs = *G::S->prefabStorage;
    const auto& list = getMapAssetSubType(type, tile) == 1 ? prefabs.mountainsDesert : prefabs.mountains;
    // Also keeps the modulo below from dividing by zero.
    if (list.empty()) return 0;
    // A hash of 17 with 5 models gives variant 2, for this hex each time as long as the list keeps
    // its length.
    return static_cast<int32_t>(positionHash(tile.p) % static_cast<uint32_t>(list.size()));
}

// Creating and freeing must see the same terrain data, or the object moves to another stack. The
// luxury model picked at random is not part of the key, so a reused gold object may show any model
// drawn earlier for that climate.
AssetPool::MapAssetKey AssetPool::keyOf(MapAssetType type, const HexTile& tile) const {
    return {type, getMapAssetSubType(type, tile), getMapAssetVariant(type, tile)};
}

// No value means the tile carries nothing to show. A list can still come back empty when the
// templates were missing. One tile may hold several decorations, such as a forest and a resource.
std::optional<AssetPool::MapAssetList> AssetPool::getMapAssets(const HexTile& tile) {
    const bool resource = tile.gR || tile.lR;
    if (tile.t != HexTerrain::MOUNTAIN && !tile.f && !resource) return std::nullopt;
    MapAssetList list;
    if (tile.t == HexTerrain::MOUNTAIN) addAsset(list, MapAssetType::MOUNTAIN, tile);
    if (tile.f) addAsset(list, MapAssetType::FOREST, tile);
    if (resource) addAsset(list, MapAssetType::RESOURCE, tile);
    return list;
}

void AssetPool::addAsset(MapAssetList& list, MapAssetType type, const HexTile& tile) {
    GameObject* object = getExistingMapAsset(type, tile);
    if (!object) object = createMapAsset(type, tile);
    if (!object) return;  // a missing template, reported where it was looked up
    // One of six turns, 0 to 5: a hash of 17 gives 5. It is taken from the position, so the hex
    // looks the same when it is shown again with another pooled object.
    const auto turn = static_cast<int32_t>(positionHash(tile.p) % 6u);
    const float yaw = (type == MapAssetType::MOUNTAIN ? MOUNTAIN_YAW : 0.f) + Utils::rotIndexToEulerY(turn);
    // Place and turn are written on each use, because a pooled object still stands on its last
    // hex.
    object->transform().setPosition(Utils::coordToVec(tile.p, 0.f));
    object->transform().setRotation(engine::Quaternion::euler(0.f, yaw, 0.f));
    // Child 0 is the icon frame, put there by createMapAsset. It is placed after the model has
    // been turned and from the model's position, so the yaw does not swing the offset around.
    if (type == MapAssetType::RESOURCE && object->childCount() > 0)
        object->child(0)->transform().setPosition(object->transform().position() + ICON_FRAME_OFFSET);
    // freeMapAssets switches objects off; new ones are usually active already.
    if (!object->activeSelf()) object->setActive(true);
    list.emplace_back(type, object);
}

// Takes the object off its stack, so the caller is the only one to place it until freeMapAssets
// returns it.
GameObject* AssetPool::getExistingMapAsset(MapAssetType type, const HexTile& tile) {
    auto* stack = mapAssets.tryGet(keyOf(type, tile));
    if (!stack || stack->empty()) return nullptr;
    GameObject* top = stack->back();
    stack->pop_back();
    return top;
}

GameObject* AssetPool::createMapAsset(MapAssetType type, const HexTile& tile) {
    if (!G::S || !G::S->prefabStorage) return nullptr;
    const PrefabStorage& prefabs = *G::S->prefabStorage;
    if (type == MapAssetType::RESOURCE) {
        const PrefabStorage::ResourceAsset* asset = nullptr;
        const std::string* frameTemplate = &prefabs.resourceIconFrame;
        // Gold comes before the general case, since it is a global resource too but has its own
        // models and frame.
        if (tile.gR && *tile.gR == GlobalResource::GOLD) {
            asset = prefabs.getRandomLuxuryResourceAsset(tile.t, tile.h);
            frameTemplate = &prefabs.luxuryResourceIconFrame;
        } else if (tile.gR) {
            asset =
                AssetIndex::at(prefabs.globalResources, static_cast<int64_t>(*tile.gR), "globalResources");
        } else if (tile.lR) {
            asset = AssetIndex::at(prefabs.localResources, static_cast<int64_t>(*tile.lR), "localResources");
        }
        if (!asset) return nullptr;
        GameObject* model = engine().instantiate(asset->model, assetParent);
        if (!model) return nullptr;
        // A missing frame template costs only the icon; the model is still returned.
        if (GameObject* frame = engine().instantiate(*frameTemplate, model)) {
            // addAsset finds the frame as child 0, so it has to stand before the model's own
            // children.
            frame->setSiblingIndex(0);
            if (frame->childCount() > 0) {
                GameObject* icon = frame->child(0);
                icon->transform().localPosition = {asset->spriteLocalOffset.x, asset->spriteLocalOffset.y,
                                                   0.f};
                if (auto* sprite = icon->getComponent<engine::SpriteRenderer>()) sprite->sprite = asset->icon;
                // The icon's own child is its shadow and needs the same sprite to have the same
                // outline.
                if (icon->childCount() > 0)
                    if (auto* inner = icon->child(0)->getComponent<engine::SpriteRenderer>())
                        inner->sprite = asset->icon;
            }
        }
        return model;
    }
    const std::string* name = nullptr;
    if (type == MapAssetType::FOREST) {
        // The humidity is both the index here and the forest's subtype in the key, so each
        // climate's forest returns to its own stack.
        name = AssetIndex::at(prefabs.forests, static_cast<int64_t>(tile.h), "forests");
    } else {
        // Must be the same variant that keyOf computes, or the mountain would later be offered as
        // a different model.
        const int32_t variant = getMapAssetVariant(type, tile);
        name = getMapAssetSubType(type, tile) == 1
                   ? AssetIndex::at(prefabs.mountainsDesert, variant, "mountainsDesert")
                   : AssetIndex::at(prefabs.mountains, variant, "mountains");
    }
    return name ? engine().instantiate(*name, assetParent) : nullptr;
}

void AssetPool::freeMapAssets(const MapAssetList& list, const HexTile& tile) {
    // The mountain variant in the key depends on the prefab lists, so no key can be built without
    // them.
    if (!G::S || !G::S->prefabStorage) return;
    for (const auto& [type, object] : list) {
        if (!object) continue;
        // Worked out from the tile passed in, which must still have the terrain, humidity and
        // resources it had when the list was made.
        const MapAssetKey key = keyOf(type, tile);
        if (!mapAssets.contains(key)) mapAssets.insert(key, {});
        mapAssets.at(key).push_back(object);
        // The object stays in the scene, hidden, until addAsset moves it and switches it on.
        object->setActive(false);
    }
}

// ---- templates

namespace {

// Ships, their bases and everything else draw with different unit material families.
bool isNaval(int32_t type) {
    // Relies on the enum's order: each value from RANGEDSHIP up to and including PIRATEBASEWATER
    // counts as naval. A land type inserted between them would get a ship's material.
    return type >= static_cast<int32_t>(PlayerEntityType::RANGEDSHIP) &&
           type <= static_cast<int32_t>(PlayerEntityType::PIRATEBASEWATER);
}

void addMesh(GameObject& root, engine::Material& material) {
    GameObject* mesh = root.engine().createObject("Mesh", &root);
    // The renderer refers to the shared material, so objects of one template use the same one.
    mesh->addComponent<engine::MeshRenderer>()->sharedMaterial = &material;
}

void registerModel(engine::Engine& eng, const std::string& name, const std::string& materialName) {
    // The first registration of a name wins. A model named in two lists therefore gets the
    // material of the list that registerTemplates reaches first.
    if (name.empty() || eng.templates().has(name)) return;
    // The lambda keeps this pointer for later instantiations, so the material must stay at its
    // address as long as the template is in use.
    engine::Material* material = &eng.materials().get(materialName);
    eng.templates().registerTemplate(name, [material](GameObject& root) { addMesh(root, *material); });
}

// A model with an animator that carries the twelve state booleans, idle set, and a state of each
// name.
void registerEntityModel(engine::Engine& eng, const std::string& name, const std::string& materialName) {
    if (name.empty() || eng.templates().has(name)) return;
    engine::Material* material = &eng.materials().get(materialName);
    eng.templates().registerTemplate(name, [material](GameObject& root) {
        addMesh(root, *material);
        auto* animator = root.addComponent<engine::Animator>();
        // Only isIdle starts as set, which matches the state played at the end. Parameters and
        // states share their names, so both loops read the same list.
        for (const char* state : EntityContainer::animationStateNames())
            animator->addParameter(state, engine::Animator::ParameterType::BOOL,
                                   std::string_view(state) == "isIdle" ? 1.f : 0.f);
        for (const char* state : EntityContainer::animationStateNames())
            animator->addState({state, 0.f, false, {}, {}});  // a pose without a timeline
        // Comes last, because the state has to exist before it can be played.
        animator->play("isIdle");
    });
}

// A frame sprite whose first child is the icon, and the icon's own first child its shadow; the pool
// sets the icon sprites.
void registerIconFrame(engine::Engine& eng, const std::string& name, const std::string& frameSprite) {
    if (name.empty() || eng.templates().has(name)) return;
    // The sprite name is captured by value, since the reference passed in may be gone when the
    // template is instantiated.
    eng.templates().registerTemplate(name, [frameSprite](GameObject& root) {
        auto* frame = root.addComponent<engine::SpriteRenderer>();
        frame->sprite = frameSprite;
        frame->size = {6.f, 6.f};
        // The nesting matters: createMapAsset reaches the icon as the frame's child 0 and the
        // shadow as the icon's child 0.
        GameObject* icon = root.engine().createObject("Icon", &root);
        icon->addComponent<engine::SpriteRenderer>()->size = {4.f, 4.f};
        GameObject* shadow = root.engine().createObject("IconShadow", icon);
        shadow->transform().localPosition = {0.2f, -0.2f, 0.01f};
        auto* shadowSprite = shadow->addComponent<engine::SpriteRenderer>();
        shadowSprite->size = {4.f, 4.f};
        // Black at half opacity, so the icon's own sprite serves as its shadow.
        shadowSprite->color = {0.f, 0.f, 0.f, 0.5f};
    });
}

}  // namespace

void AssetPool::registerTemplates(engine::Engine& eng, const PrefabStorage& prefabs, const UiStorage& ui) {
    UnitContainer::registerTemplates(eng, prefabs);
    for (size_t t = 0; t < prefabs.unitSeriesPrefabs.size(); ++t) {
        // The position in the list is the type's number, so the list must follow the order of the
        // enum.
        const auto type = static_cast<PlayerEntityType>(t);
        std::string material;
        // Cities and pirate bases are sorted out before isNaval is asked, since its range includes
        // the water base, which has a material of its own.
        if (type == PlayerEntityType::CITY) {
            material = "materials/entities/city";
        } else if (isPirateBase(type)) {
            material = "materials/entities/piratebase";
        } else {
            const auto& family = isNaval(static_cast<int32_t>(t)) ? prefabs.unitMats_AntikeShips
                                                                  : prefabs.unitMats_AntikeInfantry;
            // Only the first material of the family is used, and a default stands in when the
            // family is empty.
            material = family.empty() ? "materials/units/default" : family.front();
        }
        // Each level has its own model name but shares the material chosen for the type.
        for (const auto& level : prefabs.unitSeriesPrefabs[t].levelPrefabs) {
            if (type == PlayerEntityType::CITY) {
                CityContainer::registerTemplate(eng, level.model, eng.materials().get(material));
            } else if (isPirateBase(type)) {
                PirateBaseContainer::registerTemplate(eng, level.model, eng.materials().get(material));
            } else {
                registerEntityModel(eng, level.model, material);
            }
        }
    }
    for (const auto& name : prefabs.specialEntities) registerModel(eng, name, "materials/entities/ruine");
    for (const auto& name : prefabs.mountains) registerModel(eng, name, "materials/decorations/mountain");
    for (const auto& name : prefabs.mountainsDesert)
        registerModel(eng, name, "materials/decorations/mountain_desert");
    for (const auto& name : prefabs.forests) registerModel(eng, name, "materials/decorations/forest");
    // Goes through the lists by pointer, so they are not copied. The resource models of all eight
    // share one material.
    for (const auto* list :
         {&prefabs.globalResources, &prefabs.localResources, &prefabs.luxuryDesert, &prefabs.luxurySavannah,
          &prefabs.luxuryPlain, &prefabs.luxuryGras, &prefabs.luxuryJungle, &prefabs.luxuryWater})
        for (const auto& asset : *list) registerModel(eng, asset.model, "materials/decorations/resource");
    RuineContainer::registerIconTemplate(eng, prefabs.ruineIcon);
    registerIconFrame(eng, prefabs.resourceIconFrame, "ui/resource_frame");
    registerIconFrame(eng, prefabs.luxuryResourceIconFrame, "ui/luxury_resource_frame");
    // Registered as an empty object, so instantiating the effect succeeds though it shows nothing.
    if (!prefabs.healVFX.empty() && !eng.templates().has(prefabs.healVFX))
        eng.templates().registerTemplate(prefabs.healVFX, [](GameObject&) {});
    HealthBar::registerTemplate(eng, prefabs.uIAboveUnit);
    PopupText::registerTemplate(eng, ui.popupText);
}

// Names the two layers in any case, but registers templates only when both storages are there, as
// the names come from the prefab storage and, for the pop-up text, from the UI storage.
void AssetPool::awake() {
    engine::Layers::define(CITY_LAYER, "City");
    engine::Layers::define(UNIT_LAYER, "Unit");
    if (G::S && G::S->prefabStorage && G::S->uiStorage)
        registerTemplates(engine(), *G::S->prefabStorage, *G::S->uiStorage);
}
