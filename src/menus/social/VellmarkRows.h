#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "world/model/Clan.h"

class SmartText;
namespace engine {
class Engine;
class GameObject;
}  // namespace engine

// What the two alliance menus share: the texts of an alliance, the checks of a typed alliance name,
// the reading of the server's alliance answers, and the list rows (alliance rows and member rows),
// which are the rankings' player-or-alliance rows.
namespace VellmarkRows {

constexpr const char* VELLMARK_ROW_TEMPLATE = "VellmarkListElement";
constexpr const char* PLAYER_ROW_TEMPLATE = "VellmarkMemberElement";
constexpr size_t MIN_NAME_LENGTH = 3;  // characters

// ---- texts
// Members with the leader.
int32_t memberCount(const Clan& clan);
// members + " / " + the world's maximum.
std::string membersText(const Clan& clan);
// "OPEN" or "INVITE"; the number for a value without a member.
std::string statusName(Clan::ClanStatus status);
std::string iconSprite(const Clan& clan);
std::string bannerSprite(const Clan& clan);

// ---- typed names
// Without the blanks at both ends.
std::string trimmed(const std::string& text);
// Code points of a UTF-8 text.
size_t characterCount(const std::string& text);
// The error text of a trimmed alliance name, "" when it is fine: fewer than 3 characters, or two
// blanks in a row.
std::string nameError(const std::string& name);

// ---- answers
// A "Clan" answer of route: the record, null for a JSON null or an object without "tag" (no
// alliance), nothing (reported) for a body that does not read.
std::optional<std::shared_ptr<Clan>> readClan(const std::string& route, const std::string& text);
// The join sound.
void playClanJoin();

// ---- rows
// The alliance-row and member-row templates (player-or-alliance rows), once per engine.
void registerTemplates(engine::Engine& e);
// A member row of that player from the member-row template under parent: user name (escaped), rounded
// points, profile picture, the role text ("owner" or "member", translated) and the last login (below
// 1: none); a tap runs onTapped.
engine::GameObject* addMemberRow(engine::GameObject& parent, const std::string& prefab, int64_t playerId,
                                 const std::string& roleKey, int64_t lastLogin,
                                 std::function<void()> onTapped);

}  // namespace VellmarkRows
