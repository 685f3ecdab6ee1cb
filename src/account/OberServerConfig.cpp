/*
 * Turns the text of the main server's configuration into an OberServerConfig. fromJson parses the
 * text, reads the product list first and hands it to the constructor, which files the products by
 * id, and then fills in the remaining values. A ReadError raised on the way is caught there and
 * becomes nullopt with a reason.
 */
#include "account/OberServerConfig.h"

#include <stdexcept>

#include "core/net/JsonRecordReader.h"
#include "core/net/MyTaskManager.h"

namespace jsonread {

static void read(const json& j, OberServerConfig::MyBuyableProduct& out, const Path& p) {
    const json* o = objectOrNull(j, p);
    if (!o) return;
    field(*o, "productID", out.productID, p);
    field(*o, "type", out.type, p);
    field(*o, "goldenPass", out.goldenPass, p);
    field(*o, "premium", out.premium, p);
    field(*o, "globalResources", out.globalResources, p);
    field(*o, "localResources", out.localResources, p);
    field(*o, "items", out.items, p);
    field(*o, "chests", out.chests, p);
    field(*o, "flagChests", out.flagChests, p);
}

}  // namespace jsonread

bool OberServerConfig::MyBuyableProduct::containsWorldSpecificItems() const {
    if (items || chests || localResources) return true;
    if (!globalResources) return false;
    // Here the content decides, not the presence: a list holding only diamonds, or an empty one,
    // gives false, while diamonds plus one other resource give true.
    for (const auto& r : *globalResources)
        if (r.resourceID != GlobalResource::DIAMOND) return true;
    return false;
}

OberServerConfig::OberServerConfig(std::vector<MyBuyableProduct> paymentItemsList) {
    for (auto& product : paymentItemsList) {
        // Copied before the move, because the report below still needs the id when product may
        // already have been emptied.
        std::string id = product.productID;
        if (!paymentItems.emplace(id, std::move(product)).second) {
            MyTaskManager::reportException(std::runtime_error("main server configuration: product '" + id +
                                                              "' listed twice; the first entry is kept"));
        }
    }
}

std::optional<OberServerConfig> OberServerConfig::fromJson(std::string_view text, std::string* error) {
    using namespace jsonread;
    // With exceptions switched off, malformed text yields a discarded value, which is tested for
    // instead of caught.
    auto doc = json::parse(text, nullptr, false);
    if (doc.is_discarded()) {
        if (error) *error = "main server configuration: not valid JSON";
        return std::nullopt;
    }
    try {
        const Path root{};
        requireObject(doc, root);
        std::vector<MyBuyableProduct> products;
        field(doc, "paymentItems", products, root);
        OberServerConfig c(std::move(products));
        field(doc, "minimalFrontendVersionGoogle", c.minimalFrontendVersionGoogle, root);
        field(doc, "minimalFrontendVersionApple", c.minimalFrontendVersionApple, root);
        field(doc, "emergencyDataClearCounter", c.emergencyDataClearCounter, root);
        field(doc, "xsollaactive", c.xsollaactive, root);
        return c;
    } catch (const ReadError& e) {
        if (error) *error = std::string("main server configuration: ") + e.what();
        return std::nullopt;
    }
}
