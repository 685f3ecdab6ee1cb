/*
 * Stateless helpers that turn a list index, the joined world or a text into something a menu can
 * show, with an empty or false result when the input is missing.
 */
#include "menus/social/SocialDisplay.h"

#include <algorithm>
#include <cctype>

#include "account/G.h"
#include "core/net/GameServerInstance.h"
#include "core/net/NetworkManager.h"

namespace SocialDisplay {

// With three names, index 2 gives the last one, while 3 and -1 both give an empty string.
std::string spriteAt(const std::vector<std::string>& list, int64_t index) {
    return index >= 0 && static_cast<uint64_t>(index) < list.size() ? list[static_cast<size_t>(index)]
                                                                    : std::string();
}

bool inCasualWorld() {
    // Without a session, a network manager or a joined world the answer is false.
    const NetworkManager* net = G::S ? G::S->networkManager : nullptr;
    const GameServerInstance* world = net ? net->getCurrentGameServerInstance() : nullptr;
    return world && world->gameServerType == GameServerInstance::GameServerType::CASUAL;
}

std::string upper(const std::string& text) {
    std::string out = text;
    // std::toupper is undefined for negative values, so each char passes through unsigned char
    // first.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}

}  // namespace SocialDisplay
