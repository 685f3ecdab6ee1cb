// The kept provider orders' file reader on arbitrary bytes: it reads the orders it can or none, never
// throws, and what it reads written back in the file's form reads again the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "FuzzHome.h"
#include "account/IAPManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzHome::get();
    const std::string path = IAPManager::savedOrdersPath();
    FuzzHome::put(path, std::string_view(reinterpret_cast<const char*>(data), size));
    const auto orders = IAPManager::readSavedOrders();
    if (orders.empty()) return 0;
    nlohmann::json list = nlohmann::json::array();
    for (const auto& o : orders) list.push_back({{"productId", o.productId}, {"orderId", o.orderId}});
    FuzzHome::put(path, nlohmann::json{{"orders", list}}.dump(2));
    if (IAPManager::readSavedOrders() != orders) std::abort();
    return 0;
}
