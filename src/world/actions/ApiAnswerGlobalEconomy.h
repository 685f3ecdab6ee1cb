#pragma once

#include <cstdint>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace jsonread {
struct Path;
}

// The part of an action answer that carries my global storages: the moment they were taken and the
// storages by GlobalResource at that moment. Every economy answer derives from it.
struct ApiAnswerGlobalEconomy {
    int64_t updateTimestamp = 0;                   // Unix ms
    std::vector<float> newGlobalResourceStorages;  // by GlobalResource, all of them

    // Both members are required; throws jsonread::ReadError.
    void readFields(const nlohmann::json& obj, const jsonread::Path& p);
};
