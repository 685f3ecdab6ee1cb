#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace testserver {

// A plain blocking chat client for tests, playing the other players against the chat server:
// connects to 127.0.0.1, sends the token, then messages, and reads the server's lines.
class ChatTestClient {
public:
    // Connects and sends the token; throws std::runtime_error when the connect fails.
    ChatTestClient(int port, std::string_view token);
    ~ChatTestClient();

    void send(const nlohmann::json& message);  // its compact JSON text
    void sendRaw(std::string_view bytes);
    // The next line, parsed; none when no whole line came within the timeout, the connection ended
    // or the line is not JSON.
    std::optional<nlohmann::json> readLine(std::chrono::milliseconds timeout);
    // Whether the server closed the connection (FIN or RST) within the timeout.
    bool closedWithin(std::chrono::milliseconds timeout);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

}  // namespace testserver
