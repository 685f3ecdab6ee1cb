/*
 * Looks up its service through G::S afresh on each call, so the functions can be called before
 * that registry has woken or after it is gone. Toast keys pass through text() before they are
 * posted, while confirm() takes ready texts. With a service missing, texts fall back to the bare
 * key, messages go to the log and sounds are skipped.
 */
#include "account/AccountUi.h"

#include "core/app/ConfirmPopUp.h"
#include "account/G.h"
#include "core/app/ToastManager.h"
#include "core/audio/MainSoundSystem.h"
#include "core/audio/SoundStorage.h"
#include "core/geometry/Utils.h"
#include "core/lang/LanguageStorage.h"

namespace AccountUi {

std::string text(std::string_view key) {
    if (G::S && G::S->languageStorage) return G::S->languageStorage->getText(key);
    return std::string(key);
}

std::string text(std::string_view key, const std::vector<std::string>& values) {
    if (G::S && G::S->languageStorage) {
        std::vector<LanguageStorage::Arg> args(values.begin(), values.end());
        return G::S->languageStorage->getText(key, args);
    }
    // Keeps the values readable without a language storage: "startsin" with the value "5" becomes
    // "startsin 5".
    std::string out(key);
    for (const auto& v : values) out += " " + v;
    return out;
}

void warning(std::string_view key) {
    if (G::S && G::S->toastManager) {
        G::S->toastManager->postWarningMessage(text(key), nullptr);
        return;
    }
    // The log gets the untranslated key, which is easier to search for in the code.
    Utils::print("warning toast (no toast manager)", key);
}

void success(std::string_view key) {
    if (G::S && G::S->toastManager) {
        G::S->toastManager->postSuccessMessage(text(key));
        return;
    }
    Utils::print("success toast (no toast manager)", key);
}

// onAccept moves into the pop-up; without one it is dropped unrun, so the action that needed
// consent does not happen.
void confirm(const std::string& title, const std::string& description, std::function<void()> onAccept) {
    if (G::S && G::S->confirmPopUp) {
        G::S->confirmPopUp->openPopUp_Text(title, description, std::move(onAccept));
        return;
    }
    // Without the pop-up there is nobody to ask; the question is logged and not answered.
    Utils::print("confirm", title, description);
}

void purchaseSound() {
    if (G::S && G::S->mainSoundSystem && G::S->soundStorage)
        G::S->mainSoundSystem->playGlobalSound(G::S->soundStorage->inAppPurchase);
}

void startMenuMusic() {
    if (G::S && G::S->mainSoundSystem) G::S->mainSoundSystem->startMenuMusic();
}

void stopMenuMusic() {
    if (G::S && G::S->mainSoundSystem) G::S->mainSoundSystem->stopMusic();
}

}  // namespace AccountUi
