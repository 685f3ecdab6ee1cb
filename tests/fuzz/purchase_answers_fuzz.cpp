// The readers of the main server's purchase answers on arbitrary text ("purchaseProduct" as the
// purchase manager and the action records read it, "getXSollaToken"): each reads or refuses with a
// reason, never throws.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "account/IAPManager.h"
#include "core/net/WebanswerSmall.h"
#include "world/actions/ApiAnswerPurchase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const WebanswerSmall purchase("purchaseProduct", text, 200);
    if (!IAPManager::readPurchaseAnswer(purchase, error) && error.empty()) std::abort();

    const auto doc = nlohmann::json::parse(text, nullptr, false);
    if (!doc.is_discarded()) {
        error.clear();
        if (!ApiAnswerPurchase::fromJson(doc, &error) && error.empty()) std::abort();
    }

    const auto token = IAPManager::readProviderToken(WebanswerSmall("getXSollaToken", text, 200));
    if (token && (!doc.is_object() || doc.value("token", std::string()) != *token)) std::abort();
    return 0;
}
