#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace bench {

// The world rules the tests read, from the source tree (the build gives its path).
inline nlohmann::json fixtureDocument() {
    const auto path = std::filesystem::path(SOURCE_DIR) / "tests/data/worldconfig/worldconfig.json";
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("fixture document not found: " + path.string());
    std::stringstream ss;
    ss << in.rdbuf();
    return nlohmann::json::parse(ss.str());
}

}  // namespace bench
