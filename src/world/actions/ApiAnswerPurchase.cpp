/*
 * Reads the answer to a purchase: the account record, then the flag packs it opened, if there were
 * some.
 */
#include "world/actions/ApiAnswerPurchase.h"

#include "world/actions/ActionJson.h"
#include "world/actions/ApiAnswerFlagPack.h"

void ApiAnswerPurchase::readFields(const nlohmann::json& obj, const jsonread::Path& p) {
    const jsonread::Path meAt{&p, "globalMe", 0};
    std::string error;
    // The account reader reports a bad record through an empty result and a text, so the text is
    // passed on as a failure at globalMe, like those of the other members.
    auto me = GlobalMeManager::GlobalMe::fromJson(jsonread::member(obj, "globalMe", p), &error);
    if (!me) jsonread::fail(meAt, error);
    globalMe = std::move(*me);
    jsonread::field(obj, "flagChestsOpened", flagChestsOpened, p);
    if (flagChestsOpened) {
        const jsonread::Path at{&p, "flagChestsOpened", 0};
        for (size_t i = 0; i < flagChestsOpened->size(); ++i)
            ApiAnswerFlagPack::checkFlags((*flagChestsOpened)[i].second, jsonread::Path{&at, nullptr, i});
    }
}

std::optional<ApiAnswerPurchase> ApiAnswerPurchase::fromJson(const nlohmann::json& j, std::string* error) {
    return actionjson::readAnswer<ApiAnswerPurchase>(j, "purchase answer", error);
}
