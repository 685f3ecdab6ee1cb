/*
 * Answers the rules' questions by looking up the live sources on each call: the joined world, the
 * loaded state, or my own record in it. Each lookup can come back empty, and the method then
 * returns a neutral value, a null pointer or does nothing, so callers need no loaded world but
 * must check pointers. The pointers to resources, items and chests lead straight into my record:
 * writing through them changes it, and they should not be kept across a world load.
 */
#include "world/actions/WorldRulesContext.h"

#include "world/actions/InGameControllers.h"

#include "account/GlobalMeManager.h"
#include "account/G.h"
#include "core/lang/LanguageStorage.h"
#include "core/net/NetworkManager.h"
#include "world/model/LoadedWorld.h"
#include "world/model/LocalMe.h"
#include "world/model/PlayerEntity.h"
#include "world/model/PlayerManager.h"

namespace {

// Has static storage, so the address handed to RulesContext stays valid between world loads and
// nobody has to free it.
WorldRulesContext instance;
bool installedHere = false;

bool inCampaign() {
    return PlayerEntity::campaignLoaded && PlayerEntity::campaignLoaded();
}

// Null without a network manager or a joined world; each caller picks its own fallback.
const GameServerInstanceElement::GameServerInstance* joinedWorld() {
    return G::S && G::S->networkManager ? G::S->networkManager->getCurrentGameServerInstance() : nullptr;
}

}  // namespace

void WorldRulesContext::install() {
    RulesContext::install(&instance);
    installedHere = true;
}

void WorldRulesContext::uninstall() {
    // Compares addresses so that a different context installed after this one stays in place. The
    // flag is tested first, so without an earlier install() the current context is not even asked
    // for.
    if (installedHere && &RulesContext::current() == &instance) RulesContext::install(nullptr);
    installedHere = false;
}

float WorldRulesContext::serverSpeedMultiplikator() const {
    const auto* world = joinedWorld();
    // 1 is the neutral factor: multiplying by it changes nothing, whereas 0 would wipe out the
    // product.
    return world ? world->serverSpeedMultiplikator : 1.f;
}

bool WorldRulesContext::isCasualWorld() const {
    // The campaign's world record is marked casual, but its levels protect no one: every enemy may be
    // fought there.
    if (inCampaign()) return false;
    const auto* world = joinedWorld();
    return world &&
           world->gameServerType == GameServerInstanceElement::GameServerInstance::GameServerType::CASUAL;
}

int32_t WorldRulesContext::currentRound() const {
    return LoadedWorld::currentRound();
}

int32_t WorldRulesContext::lastServerRound() const {
    return LoadedWorld::state() ? LoadedWorld::state()->lastServerRound : 0;
}

bool WorldRulesContext::myPremiumStatus() const {
    return G::S && G::S->globalMeManager && G::S->globalMeManager->myPremiumStatus();
}

float WorldRulesContext::minPointFractionToBeAttackable() const {
    return LoadedWorld::state() ? LoadedWorld::state()->minPointFractionToBeAttackable : 0.f;
}

// Copies the record into the one shared facts object and returns its address. The values are a
// snapshot: if happiness changes in the record afterwards, the copy keeps the old number until the
// next call, which also overwrites what earlier callers still point to.
const MyPlayerFacts* WorldRulesContext::myself() const {
    const LocalMe* mine = PlayerManager::findMyself();
    if (!mine) return nullptr;
    facts.playerId = mine->playerId;
    facts.civ = mine->civ;
    facts.pointsFromLastRound = mine->pointsFromLastRound;
    facts.happiness = mine->happiness;
    facts.usedWarlords = mine->usedWarlords;
    facts.usedSettlersize = mine->usedSettlersize;
    facts.cityCount = static_cast<int32_t>(mine->realtimeCities.size());
    return &facts;
}

std::optional<int32_t> WorldRulesContext::pointsFromLastRoundOf(int64_t playerId) const {
    auto* s = LoadedWorld::state();
    const auto* record = s ? s->players.tryGet(playerId) : nullptr;
    // Two separate misses: no entry for this id, or an entry whose own pointer is null. Both give
    // nullopt, which keeps an unknown player apart from one who has 0 points.
    if (!record || !*record) return std::nullopt;
    return (*record)->pointsFromLastRound;
}

DiplomacyStatus WorldRulesContext::getDiploStatus(int64_t ownerId) const {
    // As the entities answer it: in the campaign mine or an enemy, with no player records to ask.
    return PlayerEntity::diploStatusOfOwner(ownerId);
}

DiplomacyStatus WorldRulesContext::getTileStatus(Int2D hex, int64_t perspectiveId) const {
    return tileOwnerStatus ? tileOwnerStatus(hex, perspectiveId) : DiplomacyStatus::NEUTRAL;
}

PlayerResources* WorldRulesContext::myPlayerResources() {
    LocalMe* mine = PlayerManager::findMyself();
    return mine ? &mine->playerResources : nullptr;
}

// The callback runs inside the loop over the live container, so it may change a city but must not
// add or remove one.
void WorldRulesContext::forEachMyCity(const std::function<void(RealtimeCity&)>& fn) {
    LocalMe* mine = PlayerManager::findMyself();
    if (!mine) return;
    for (auto& [id, city] : mine->realtimeCities) fn(city);
}

// Without a record the amount is dropped, not kept for later; the local variant below does the
// same.
void WorldRulesContext::addTotalGlobalResourceProduced(GlobalResource r, float amount) {
    if (LocalMe* mine = PlayerManager::findMyself())
        mine->statistic.addTotalGlobalResourceProduced(r, amount);
}

void WorldRulesContext::addTotalLocalResourceProduced(LocalResource r, float amount) {
    if (LocalMe* mine = PlayerManager::findMyself()) mine->statistic.addTotalLocalResourceProduced(r, amount);
}

std::vector<std::vector<int32_t>>* WorldRulesContext::myItems() {
    LocalMe* mine = PlayerManager::findMyself();
    return mine ? &mine->items : nullptr;
}

// Two kinds of absence: a null pointer means there is no record, while a pointer to an empty
// optional means the record exists but holds no chests value.
std::optional<std::vector<int32_t>>* WorldRulesContext::myChests() {
    LocalMe* mine = PlayerManager::findMyself();
    return mine ? &mine->chests : nullptr;
}

std::vector<std::pair<int32_t, int32_t>>* WorldRulesContext::myEquippedItems() {
    LocalMe* mine = PlayerManager::findMyself();
    return mine ? &mine->equippedItems : nullptr;
}

void WorldRulesContext::rattleResource(GlobalResource res, float difference) {
    // The hook is optional; calling an empty std::function would throw, hence the test.
    if (InGameControllers::hooks.rattleResource) InGameControllers::hooks.rattleResource(res, difference);
}

std::string WorldRulesContext::getText(std::string_view key) const {
    if (G::S && G::S->languageStorage) return G::S->languageStorage->getText(key);
    // Without language storage the key itself comes back, so a caller still gets a string to show.
    return std::string(key);
}
