/*
 * Shared building blocks for alliance menus: texts and sprites for a record, checks for typed
 * names, reading of server answers and creation of member rows. readClan keeps a broken answer
 * apart from one that says there is no alliance, and its callers rely on that. registerTemplates
 * has to run before addMemberRow can create a row from one of those templates.
 */
#include "menus/social/VellmarkRows.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "account/G.h"
#include "core/app/UiStorage.h"
#include "core/audio/MainSoundSystem.h"
#include "core/audio/SoundStorage.h"
#include "core/geometry/Utils.h"
#include "core/net/JsonRecordReader.h"
#include "core/net/MyTaskManager.h"
#include "core/ui/RichTextEscape.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "menus/city/MenuText.h"
#include "menus/social/PlayerOrVellmarkElement.h"
#include "world/model/Player.h"
#include "world/model/PlayerManager.h"
#include "world/rules/ConfigManager.h"

namespace VellmarkRows {

namespace {

// A fixed list of ASCII blanks, independent of the locale, so bytes of multi-byte UTF-8 characters
// are not taken for blanks.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string spriteAt(const std::vector<std::string>* sprites, int32_t index) {
    // A missing list and an index outside it both give an empty name, so an unknown flag in a
    // record causes no out-of-range access.
    if (!sprites || index < 0 || static_cast<size_t>(index) >= sprites->size()) return "";
    return (*sprites)[static_cast<size_t>(index)];
}

const UiStorage* ui() {
    return G::S ? G::S->uiStorage : nullptr;
}

}  // namespace

// ---- texts

int32_t memberCount(const Clan& clan) {
    // clan.players leaves out the leader, hence the one on top: four entries make five members.
    return static_cast<int32_t>(clan.players.size()) + 1;
}

std::string membersText(const Clan& clan) {
    return std::to_string(memberCount(clan)) + " / " + std::to_string(ConfigManager::tables().maxClanMembers);
}

std::string statusName(Clan::ClanStatus status) {
    switch (status) {
        case Clan::ClanStatus::OPEN:
            return "OPEN";
        case Clan::ClanStatus::INVITE:
            return "INVITE";
    }
    // A value outside the enum comes back as its number, so a status of 7 gives "7" instead of
    // failing.
    return std::to_string(static_cast<int32_t>(status));
}

std::string iconSprite(const Clan& clan) {
    return spriteAt(ui() ? &ui()->vellmarkIcons : nullptr, clan.flag);
}

std::string bannerSprite(const Clan& clan) {
    return spriteAt(ui() ? &ui()->vellmarkBanners : nullptr, clan.flagBackground);
}

// ---- typed names

std::string trimmed(const std::string& text) {
    // For " ab  " begin moves to 1 and end from 5 to 3, which leaves "ab". In a text of blanks
    // alone begin runs up to end, and the result is empty.
    size_t begin = 0, end = text.size();
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

size_t characterCount(const std::string& text) {
    size_t n = 0;
    // Counts UTF-8 characters by skipping continuation bytes, whose top bits are 10. "Zoë" has
    // four bytes but counts as three.
    for (const char ch : text)
        if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++n;
    return n;
}

std::string nameError(const std::string& name) {
    // Expects a name that is already trimmed, as blanks at the ends would count towards the
    // minimum.
    if (characterCount(name) < MIN_NAME_LENGTH)
        return MenuText::get("minimumtextlength", {static_cast<int64_t>(MIN_NAME_LENGTH)});
    // Single spaces inside a name are allowed; two in a row are not.
    if (name.find("  ") != std::string::npos) return MenuText::get("naming-restrictions");
    return "";
}

// ---- answers

std::optional<std::shared_ptr<Clan>> readClan(const std::string& route, const std::string& text) {
    // With exceptions turned off, bad JSON gives a discarded value. The throw below sends it down
    // the same reporting path as a record that fails to read.
    const auto doc = nlohmann::json::parse(text, nullptr, false);
    try {
        if (doc.is_discarded()) throw std::runtime_error("not JSON");
        // Readable JSON without a tag, such as null, means no alliance: the optional is filled but
        // holds a null pointer. An empty optional is kept for answers that could not be read.
        if (!doc.is_object() || !doc.contains("tag")) return std::shared_ptr<Clan>();
        return Clan::fromJson(doc, jsonread::Path{});
    } catch (const std::exception& e) {
        // The route goes in front of the message, so the report shows which request had the bad
        // answer.
        MyTaskManager::reportException(std::runtime_error(route + ": " + e.what()));
        return std::nullopt;
    }
}

void playClanJoin() {
    if (G::S && G::S->mainSoundSystem && G::S->soundStorage)
        G::S->mainSoundSystem->playGlobalSound(G::S->soundStorage->clanJoin);
}

// ---- rows

void registerTemplates(engine::Engine& e) {
    PlayerOrVellmarkElement::registerTemplate(e, VELLMARK_ROW_TEMPLATE);
    PlayerOrVellmarkElement::registerTemplate(e, PLAYER_ROW_TEMPLATE);
}

engine::GameObject* addMemberRow(engine::GameObject& parent, const std::string& prefab, int64_t playerId,
                                 const std::string& roleKey, int64_t lastLogin,
                                 std::function<void()> onTapped) {
    engine::GameObject* row = parent.engine().instantiate(prefab, &parent);
    auto* element = row ? row->getComponent<PlayerOrVellmarkElement>() : nullptr;
    // A row without the expected component is still returned, so the caller can keep track of it
    // and destroy it later.
    if (!element) return row;
    const std::shared_ptr<Player> player = PlayerManager::tryGetPlayer(playerId);
    const std::vector<std::string>* pictures = ui() ? &ui()->playerProfilePictureSprites : nullptr;
    // The name is escaped for the rich text label, and the role arrives as a text key such as
    // "owner" that is looked up here.
    element->setInfo(PlayerOrVellmarkElement::ElementType::VELLMARK_PLAYER,
                     RichTextEscape::escape(player->username),
                     Utils::roundValue(static_cast<float>(player->pointsFromLastRound), false),
                     spriteAt(pictures, player->profilepic), "", "", MenuText::get(roleKey),
                     PlayerOrVellmarkElement::NO_PLACE, nullptr, lastLogin, 0);
    element->setOnTapped(std::move(onTapped));
    return row;
}

}  // namespace VellmarkRows
