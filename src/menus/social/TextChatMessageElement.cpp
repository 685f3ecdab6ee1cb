/*
 * Fills a chat row with a message and runs its two server actions, translating and reporting.
 * Translations live in ChatMenu::translationCache, keyed by the original text and shared between
 * rows, so setInfo can show a known translation at once and translateText asks the server only for
 * a text not found there. Both actions work on myMsg, so setInfo has to come before them.
 */
#include "menus/social/TextChatMessageElement.h"

#include "core/app/ConfirmPopUp.h"
#include "account/G.h"
#include "core/app/ToastManager.h"
#include "core/ui/RichTextEscape.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/RectTransform.h"
#include "menus/city/MenuText.h"
#include "world/model/PlayerManager.h"

void TextChatMessageElement::showText(const std::string& text) {
    setLabel(msgText, RichTextEscape::escape(text));
}

bool TextChatMessageElement::fromOtherPlayer() const {
    return myMsg.sender != PlayerManager::myPlayerId();
}

// The base call goes first because fromOtherPlayer, used at the end, reads myMsg, which this
// override does not set itself.
void TextChatMessageElement::setInfo(const ChatMessage& message) {
    ChatMessageElement::setInfo(message);
    // A message without text is treated as an empty one.
    const std::string text = message.text.value_or("");
    const auto cached = ChatMenu::translationCache.find(text);
    if (cached != ChatMenu::translationCache.end()) {
        showText(cached->second);
        if (translateButton) translateButton->setInteractable(false);
    } else {
        showText(text);
    }
    if (translateButton) translateButton->gameObject().setActive(fromOtherPlayer());
}

void TextChatMessageElement::translateText() {
    // Switched off before the request goes out, so a second click cannot send the same text again.
    if (translateButton) translateButton->setInteractable(false);
    const std::string text = myMsg.text.value_or("");
    // Looked up again because another row with the same text may have filled the cache since
    // setInfo ran.
    if (auto it = ChatMenu::translationCache.find(text); it != ChatMenu::translationCache.end()) {
        showText(it->second);
        return;
    }
    // The text "Hallo" is sent as {"Item1":"Hallo"}.
    const nlohmann::json body = {{"Item1", text}};
    requestWithCallbackOnMe(
        false, "translateMessage",
        [this, text](const WebanswerSmall& answer) {
            if (!answer.asExpected()) return;
            try {
                const nlohmann::json j = answer.parse();
                const auto it = j.find("result");
                // For JSON that is not an object, find gives end(), so testing the type after the
                // lookup is fine. The original text stays on screen in these cases.
                if (!j.is_object() || it == j.end() || !it->is_string()) return;
                const std::string translated = it->get<std::string>();
                // The key is the text captured when the request was sent. emplace keeps an entry
                // that another row's answer has stored in the meantime.
                ChatMenu::translationCache.emplace(text, translated);
                showText(translated);
            } catch (const std::exception&) {
                // Not the answer asked for: the text stays.
            }
        },
        body.dump());
}

void TextChatMessageElement::toggleOptions() {
    if (!fromOtherPlayer() || !optionsParent) return;
    optionsParent->setActive(!optionsParent->activeSelf());
}

void TextChatMessageElement::reportMessage() {
    // The report button sits inside optionsParent, so the options are open when it is clicked and
    // this toggle closes them.
    toggleOptions();
    if (!G::S || !G::S->confirmPopUp) return;
    G::S->confirmPopUp->openPopUp("report_chat_confirmation", "report_chat_confirmation_desc", [this] {
        // The receiver tells the channels apart: the two ChatMenu constants stand for the shared
        // chats, and any other value counts as a private chat.
        const ReportType type = myMsg.receiver == ChatMenu::GLOBAL     ? ReportType::GLOBALCHAT
                                : myMsg.receiver == ChatMenu::VELLMARK ? ReportType::VELLMARKCHAT
                                                                       : ReportType::PRIVATECHAT;
        // The message text is not sent; sender and timestamp point to the message.
        const nlohmann::json body = {
            {"Item1", static_cast<int32_t>(type)}, {"Item2", myMsg.sender}, {"Item3", myMsg.timestamp}};
        // This callback captures nothing and reaches the toasts through G::S, so it does not
        // depend on the row when the answer arrives.
        requestWithCallbackOnMe(
            false, "reportPlayer",
            [](const WebanswerSmall& answer) {
                if (!G::S || !G::S->toastManager) return;
                // A refusal (429) is an expected answer, but no success.
                if (answer.responseCode == 200)
                    G::S->toastManager->postSuccessMessage(MenuText::get("report-success"));
                else
                    G::S->toastManager->postWarningMessage(MenuText::get("report-failed"));
            },
            body.dump(), true, std::vector<int32_t>{WebanswerSmall::PRECONFAILED});
    });
}

TextChatMessageElement* TextChatMessageElement::build(engine::GameObject& parent) {
    engine::GameObject* root = parent.engine().createObject("TextRow", &parent);
    root->addComponent<engine::RectTransform>();
    auto* row = root->addComponent<TextChatMessageElement>();
    buildBase(*root, *row);
    row->translateButton = SmartButton::build(*root, "Translate");
    row->translateButton->addOnClickListener([row] { row->translateText(); });
    SmartButton* options = SmartButton::build(*root, "Options");
    options->addOnClickListener([row] { row->toggleOptions(); });
    // Created before the report button, which needs it as its parent, and hidden once that button
    // is in place.
    row->optionsParent = parent.engine().createObject("OptionsParent", root);
    row->optionsParent->addComponent<engine::RectTransform>();
    row->reportButton = SmartButton::build(*row->optionsParent, "Report");
    row->reportButton->addOnClickListener([row] { row->reportMessage(); });
    row->optionsParent->setActive(false);
    UiBuild::listRow(*root);
    return row;
}
