/*
 * Looks up texts and posts toasts through the app registry G::S, which may be absent. Lookups then
 * fall back to the key, and toasts are dropped.
 */
#include "interaction/MapText.h"

#include "account/G.h"
#include "core/app/ToastManager.h"

namespace MapText {

std::string get(std::string_view key) {
    const LanguageStorage* lang = G::S ? G::S->languageStorage : nullptr;
    return lang ? lang->getText(key) : std::string(key);
}

std::string get(std::string_view key, const std::vector<LanguageStorage::Arg>& values) {
    const LanguageStorage* lang = G::S ? G::S->languageStorage : nullptr;
    if (lang) return lang->getText(key, values);
    // With no storage the key itself serves as the pattern for the values; format's misfit result
    // is not passed on.
    bool misfit = false;
    return LanguageStorage::format(key, values, misfit);
}

void warn(const std::string& text) {
    if (G::S && G::S->toastManager) G::S->toastManager->postWarningMessage(text);
}

void success(const std::string& text) {
    if (G::S && G::S->toastManager) G::S->toastManager->postSuccessMessage(text);
}

}  // namespace MapText
