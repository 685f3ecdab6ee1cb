#include "account/AccountUi.h"

#include "core/app/G.h"
#include "core/geometry/Utils.h"
#include "core/lang/LanguageStorage.h"

#if __has_include("core/app/ToastManager.h")
#include "core/app/ToastManager.h"
#define ACCOUNT_UI_TOASTS 1
#endif
#if __has_include("core/app/ConfirmPopUp.h")
#include "core/app/ConfirmPopUp.h"
#define ACCOUNT_UI_CONFIRM 1
#endif
#if __has_include("core/audio/MainSoundSystem.h") && __has_include("core/audio/SoundStorage.h")
#include "core/audio/MainSoundSystem.h"
#include "core/audio/SoundStorage.h"
#define ACCOUNT_UI_SOUND 1
#endif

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
    std::string out(key);
    for (const auto& v : values) out += " " + v;
    return out;
}

void warning(std::string_view key) {
#ifdef ACCOUNT_UI_TOASTS
    if (G::S && G::S->toastManager) {
        G::S->toastManager->postWarningMessage(text(key), nullptr);
        return;
    }
#endif
    Utils::print("warning toast", key);
}

void success(std::string_view key) {
#ifdef ACCOUNT_UI_TOASTS
    if (G::S && G::S->toastManager) {
        G::S->toastManager->postSuccessMessage(text(key));
        return;
    }
#endif
    Utils::print("success toast", key);
}

void confirm(const std::string& title, const std::string& description, std::function<void()> onAccept) {
#ifdef ACCOUNT_UI_CONFIRM
    if (G::S && G::S->confirmPopUp) {
        G::S->confirmPopUp->openPopUp_Text(title, description, std::move(onAccept));
        return;
    }
#endif
    // Without the pop-up there is nobody to ask; the question is logged and not answered.
    (void)onAccept;
    Utils::print("confirm", title, description);
}

void purchaseSound() {
#ifdef ACCOUNT_UI_SOUND
    if (G::S && G::S->mainSoundSystem && G::S->soundStorage)
        G::S->mainSoundSystem->playGlobalSound(G::S->soundStorage->inAppPurchase);
#endif
}

void startMenuMusic() {
#ifdef ACCOUNT_UI_SOUND
    if (G::S && G::S->mainSoundSystem) G::S->mainSoundSystem->startMenuMusic();
#endif
}

void stopMenuMusic() {
#ifdef ACCOUNT_UI_SOUND
    if (G::S && G::S->mainSoundSystem) G::S->mainSoundSystem->stopMusic();
#endif
}

}  // namespace AccountUi
