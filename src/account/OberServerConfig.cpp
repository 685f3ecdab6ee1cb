#include "account/OberServerConfig.h"

#include "world/rules/JsonRecordReader.h"
#include "world/rules/ResourceAmountJson.h"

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

std::optional<OberServerConfig> OberServerConfig::fromJson(std::string_view text, std::string* error) {
    using namespace jsonread;
    auto doc = json::parse(text, nullptr, false);
    if (doc.is_discarded()) {
        if (error) *error = "main server configuration: not valid JSON";
        return std::nullopt;
    }
    try {
        const Path root{};
        requireObject(doc, root);
        OberServerConfig c;
        field(doc, "minimalFrontendVersionGoogle", c.minimalFrontendVersionGoogle, root);
        field(doc, "minimalFrontendVersionApple", c.minimalFrontendVersionApple, root);
        field(doc, "emergencyDataClearCounter", c.emergencyDataClearCounter, root);
        field(doc, "xsollaactive", c.xsollaactive, root);
        std::vector<MyBuyableProduct> products;
        field(doc, "paymentItems", products, root);
        for (auto& product : products) {
            std::string id = product.productID;
            if (!c.paymentItems.emplace(id, std::move(product)).second)
                fail(Path{&root, "paymentItems", 0}, "product " + id + " listed twice");
        }
        return c;
    } catch (const ReadError& e) {
        if (error) *error = std::string("main server configuration: ") + e.what();
        return std::nullopt;
    }
}
