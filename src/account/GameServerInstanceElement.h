#pragma once

#include <cstdint>
#include <string>

#include "engine/Component.h"

// One row of the world list. For now only the record of one world as the main server lists it, with
// the fields the request layer reads; the list row, the remaining fields and the record's reader come
// with the world selection.
class GameServerInstanceElement : public engine::Component {
public:
    struct GameServerInstance {
        int32_t id = 0;
        int64_t startedAt = 0;  // Unix ms
        std::string ip;         // the world server's address
        std::string name;
        int32_t emergencyDataClearCounter = 0;
        int32_t port = 0;      // HTTPS port of the world server's API
        int32_t chatPort = 0;  // TCP port of the world's chat channel
    };
};
