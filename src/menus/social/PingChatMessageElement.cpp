/*
 * Fills a chat row for a map ping with the unit's name, its owner and the owner's clan tag, and
 * takes the player there on a click. build makes the row and its button; setInfo then takes a
 * message, sets the text and hooks the button up; a click ends in goToCoordinates, which reads the
 * ping from myMsg. A unit the rules don't know costs only its name, not the row.
 */
#include "menus/social/PingChatMessageElement.h"

#include <stdexcept>

#include "account/G.h"
#include "core/app/UiStorage.h"
#include "core/geometry/Utils.h"
#include "core/net/MyTaskManager.h"
#include "core/ui/RichTextEscape.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "map/views/CameraController.h"
#include "menus/social/InGameSocial.h"
#include "map/views/MapView.h"
#include "world/model/PlayerManager.h"
#include "world/rules/ConfigManager.h"

namespace {

// The translated name of what the ping names; empty (reported) when the rules know no such unit.
std::string entityName(const ChatMenu::ChatMessage::Ping& ping) {
    try {
        const auto& series =
            ConfigManager::getUnitSeriesConfig(static_cast<PlayerEntityType>(ping.entityType));
        // The returned level is not used; the call is there so that a level the series can't
        // supply may throw here and end in the catch below.
        series.levelAt(ping.entityLevel);
        return series.getTranslatedName(ping.entityLevel);
    } catch (const std::exception& e) {
        MyTaskManager::reportException(
            std::runtime_error("chat ping of an unknown unit " + std::to_string(ping.entityType) + " level " +
                               std::to_string(ping.entityLevel) + ": " + e.what()));
        return "";
    }
}

}  // namespace

void PingChatMessageElement::setInfo(const ChatMessage& message) {
    ChatMessageElement::setInfo(message);
    if (msgButtonToCoordinates) {
        // setInfo can run more than once on a row; without the reset each run would add a
        // listener, and one click would call goToCoordinates several times.
        msgButtonToCoordinates->resetOnClickListeners();
        msgButtonToCoordinates->addOnClickListener([this] { goToCoordinates(); });
    }
    // Leaves before the owner is looked up. The button stays hooked up, and goToCoordinates itself
    // ignores a message without a ping.
    if (!message.ping || message.ping->playerId == -2) {
        setLabel(msgText, "");
        return;
    }
    const ChatMessage::Ping& ping = *message.ping;
    const auto owner = PlayerManager::tryGetPlayer(ping.playerId);
    // Gives for example "Archer - Ann [ABC]", or "Ann [ABC]" when the unit's name is empty. The
    // parts are escaped one by one, so rich text tags inside a name show as plain characters.
    std::string text = RichTextEscape::escape(entityName(ping));
    if (!text.empty()) text += " - ";
    text += RichTextEscape::escape(owner->username);
    if (owner->clan) text += " [" + RichTextEscape::escape(*owner->clan) + "]";
    setLabel(msgText, text);

    const UiStorage* ui = G::S ? G::S->uiStorage : nullptr;
    engine::RichText* label = msgText ? msgText->label() : nullptr;
    if (!ui || !label) return;
    switch (PlayerManager::getUserStatus(ping.playerId, PlayerManager::ME)) {
        case DiplomacyStatus::MINE:
            label->color = ui->myColor;
            break;
        case DiplomacyStatus::ALLY:
            label->color = ui->allyColor;
            break;
        case DiplomacyStatus::ENEMY:
            label->color = ui->enemyColor;
            break;
        default:
            break;
    }
}

void PingChatMessageElement::goToCoordinates() {
    if (!myMsg.ping) return;
    if (InGameSocial::S && InGameSocial::S->mapView && InGameSocial::S->mapView->cameraController)
        InGameSocial::S->mapView->cameraController->focusOn(Utils::coordToVec(myMsg.ping->pos, 0.0f),
                                                            CameraController::TransitionMode::SMOOTH, -1.0f);
    if (InGameSocial::S && InGameSocial::S->chatMenu) InGameSocial::S->chatMenu->close();
}

PingChatMessageElement* PingChatMessageElement::build(engine::GameObject& parent) {
    engine::GameObject* root = parent.engine().createObject("PingRow", &parent);
    root->addComponent<engine::RectTransform>();
    auto* row = root->addComponent<PingChatMessageElement>();
    buildBase(*root, *row);
    row->msgButtonToCoordinates = SmartButton::build(*root, "ToCoordinates");
    return row;
}
