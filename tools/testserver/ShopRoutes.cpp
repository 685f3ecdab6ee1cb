#include "testserver/ShopRoutes.h"

#include <map>
#include <mutex>
#include <set>

#include <openssl/rand.h>

namespace testserver {

namespace {

using json = nlohmann::json;
constexpr const char* TEXT = "text/plain; charset=utf-8";

std::string randomToken() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return "provider-token";
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

}  // namespace

struct ShopRoutes::State {
    explicit State(AccountRoutes& a) : accounts(a) {}
    AccountRoutes& accounts;
    std::mutex mutex;
    std::map<std::string, Product> products;
    std::set<std::pair<int32_t, std::string>> seen;  // (store type, transaction id)
    std::vector<Purchase> purchases;
};

ShopRoutes::ShopRoutes(AccountRoutes& accounts) : state(std::make_shared<State>(accounts)) {}

void ShopRoutes::addProduct(Product product) {
    std::lock_guard lock(state->mutex);
    std::string id = product.id;
    state->products[id] = std::move(product);
}

std::vector<ShopRoutes::Purchase> ShopRoutes::purchases() const {
    std::lock_guard lock(state->mutex);
    return state->purchases;
}

std::vector<ShopRoutes::Product> ShopRoutes::defaultProducts() {
    constexpr int64_t DAY_MS = 86'400'000;
    auto gems = [](const char* id, int32_t diamonds, const char* price, double value) {
        Product p;
        p.id = id;
        p.diamonds = diamonds;
        p.priceText = price;
        p.price = value;
        return p;
    };
    std::vector<Product> products = {
        gems("gems_t1", 500, "4,99 €", 4.99),
        gems("gems_t2", 1200, "9,99 €", 9.99),
        gems("gems_t3", 2600, "19,99 €", 19.99),
        gems("gems_t4", 7000, "49,99 €", 49.99),
        gems("gems_t5", 15000, "99,99 €", 99.99),
        gems("gems_small", 500, "0,99 €", 0.99),
        gems("timed_offer_halloween_t1", 1500, "4,99 €", 4.99),
        gems("timed_offer_christmas_t1", 1500, "4,99 €", 4.99),
        gems("timed_offer_newyear_t1", 1500, "4,99 €", 4.99),
    };
    for (int tier = 1; tier <= 4; ++tier) {
        Product offer =
            gems(("early_offer_t" + std::to_string(tier)).c_str(), 200 * tier * tier, "1,99 €", 1.99);
        offer.onlyBuyableOnce = true;
        products.push_back(offer);
    }
    Product premium;
    premium.id = "premium";
    premium.premiumMs = 30 * DAY_MS;
    premium.priceText = "7,99 €";
    premium.price = 7.99;
    Product pass;
    pass.id = "goldenpass";
    pass.goldenPassMs = 30 * DAY_MS;
    pass.priceText = "5,99 €";
    pass.price = 5.99;
    Product upgrade;
    upgrade.id = "goldenpass_to_premium_upgrade_1";
    upgrade.premiumMs = 30 * DAY_MS;
    upgrade.priceText = "2,99 €";
    upgrade.price = 2.99;
    Product slot;
    slot.id = "additional_server_slot";
    slot.extraWorldSlots = 1;
    slot.priceText = "2,99 €";
    slot.price = 2.99;
    Product chests;
    chests.id = "starter_chest_pack";
    chests.worldSpecific = true;
    chests.priceText = "1,99 €";
    chests.price = 1.99;
    for (Product p : {premium, pass, upgrade, slot, chests}) products.push_back(std::move(p));
    return products;
}

json ShopRoutes::paymentItems(const std::vector<Product>& products) {
    json list = json::array();
    for (const auto& p : products) {
        json item = {
            {"productID", p.id}, {"type", 0}, {"goldenPass", p.goldenPassMs}, {"premium", p.premiumMs}};
        if (p.diamonds > 0)
            item["globalResources"] = json::array({{{"resourceID", 4}, {"amount", p.diamonds}}});
        if (p.worldSpecific) item["chests"] = json::array({{{"Item1", 0}, {"Item2", 1}}});
        list.push_back(std::move(item));
    }
    return list;
}

void ShopRoutes::install(TestServer& mainServer) const {
    auto s = state;
    mainServer.handle("getXSollaToken", [s](const RecordedRequest& r) {
        if (!s->accounts.callerOf(r)) return Reply{401, "token missing, invalid or expired", TEXT};
        return Reply{200, json{{"token", randomToken()}}.dump()};
    });
    mainServer.handle("purchaseProduct", [s](const RecordedRequest& r) {
        auto id = s->accounts.callerOf(r);
        if (!id) return Reply{401, "token missing, invalid or expired", TEXT};
        const json body = json::parse(r.body, nullptr, false);
        if (r.method != "POST" || !body.is_object() || !body.contains("Item1") ||
            !body["Item1"].is_string() || !body.contains("Item3") || !body["Item3"].is_number_integer() ||
            !body.contains("Item4") || !body["Item4"].is_number_integer() ||
            (body.contains("Item2") && !body["Item2"].is_string()))
            return Reply{
                400, "expected {\"Item1\": product, \"Item2\"?: code, \"Item3\": store, \"Item4\": world}",
                TEXT};
        Purchase p{*id,
                   body["Item1"].get<std::string>(),
                   body.value("Item2", std::string()),
                   body["Item3"].get<int32_t>(),
                   body["Item4"].get<int32_t>(),
                   false};
        std::lock_guard lock(s->mutex);
        auto product = s->products.find(p.productId);
        if (product == s->products.end()) return Reply{404, "unknown product", TEXT};
        if (product->second.worldSpecific && p.worldId < 0) return Reply{400, "product needs a world", TEXT};
        const bool fresh = p.code.empty() || s->seen.insert({p.storeType, p.code}).second;
        if (fresh) {
            auto record = s->accounts.record(*id).value_or(json::object());
            json patch = json::object();
            if (product->second.diamonds)
                patch["diamonds"] = record.value("diamonds", 0) + product->second.diamonds;
            if (product->second.extraWorldSlots)
                patch["maxConcurrentServers"] =
                    record.value("maxConcurrentServers", 0) + product->second.extraWorldSlots;
            if (product->second.onlyBuyableOnce) {
                json once = record.value("onlyBuyableOnce", json::array());
                once.push_back(p.productId);
                patch["onlyBuyableOnce"] = once;
            }
            s->accounts.patchRecord(*id, patch);
        }
        p.credited = fresh;
        s->purchases.push_back(p);
        json chests = nullptr;
        if (!product->second.flagChests.empty()) {
            chests = json::array();
            for (const auto& [kind, flags] : product->second.flagChests) {
                json list = json::array();
                for (const auto& [type, tier] : flags) list.push_back({{"Item1", type}, {"Item2", tier}});
                chests.push_back({{"Item1", kind}, {"Item2", list}});
            }
        }
        return Reply{200, json{{"globalMe", *s->accounts.record(*id)}, {"flagChestsOpened", chests}}.dump()};
    });
}

}  // namespace testserver
