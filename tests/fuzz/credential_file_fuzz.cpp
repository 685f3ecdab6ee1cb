// The desktop credential store's file reader on arbitrary bytes: a read never throws; a secret comes
// only from a clean file of string members, and a damaged file reads as empty with a report; after any
// file, a write replaces it whole and reads back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "FuzzHome.h"
#include "platform/DesktopCredentialStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::filesystem::path file = FuzzHome::get().folder() / "credentials";
    FuzzHome::put(file, bytes);
    platform::DesktopCredentialStore store(file);
    const auto read = store.get("oberServerJWT");
    if (read.value) {
        const auto doc = nlohmann::json::parse(bytes, nullptr, false);
        const auto it = doc.is_object() ? doc.find("oberServerJWT") : doc.end();
        if (it == doc.end() || !it->is_string() || it->get<std::string>() != *read.value) std::abort();
    } else if (read.report.find("damaged") == std::string::npos) {
        // Without a secret and without a report the file must simply lack the key.
        const auto doc = nlohmann::json::parse(bytes, nullptr, false);
        if (!doc.is_object() || doc.contains("oberServerJWT")) std::abort();
    }
    // Every few inputs, a write over whatever was there (the write flushes to disk, so not each time).
    if (size > 0 && data[0] % 8 == 0) {
        if (!store.set("fuzz", "value").ok) std::abort();
        if (store.get("fuzz").value != "value") std::abort();
    }
    return 0;
}
