/*
 * Hands out the server's newline-ended JSON lines from one blocking socket, with a deadline on
 * each wait for input. Received bytes gather in pending, where readLine cuts lines off and
 * closedWithin leaves them, so watching for the close loses no message. Once a read fails, ended
 * stays set and neither method touches the socket again.
 */
#include "testserver/ChatTestClient.h"

#include <poll.h>

#include <asio.hpp>
#include <stdexcept>

namespace testserver {

struct ChatTestClient::Impl {
    asio::io_context context;
    asio::ip::tcp::socket socket{context};
    std::string pending;
    bool ended = false;

    // Waits until the socket is readable; false on the timeout.
    bool readable(std::chrono::steady_clock::time_point deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // A deadline already reached counts as a timeout even when bytes wait, and so does less
        // than a whole millisecond, which the cast cuts to 0.
        if (left.count() <= 0) return false;
        pollfd p{socket.native_handle(), POLLIN, 0};
        return ::poll(&p, 1, static_cast<int>(left.count())) > 0;
    }

    // Reads what is there into pending; false once the connection ended.
    bool readSome() {
        char buffer[4096];
        asio::error_code ec;
        const size_t n = socket.read_some(asio::buffer(buffer), ec);
        if (ec) {
            ended = true;
            return false;
        }
        pending.append(buffer, n);
        return true;
    }
};

ChatTestClient::ChatTestClient(int port, std::string_view token) : impl(std::make_unique<Impl>()) {
    asio::error_code ec;
    impl->socket.connect({asio::ip::make_address("127.0.0.1"), static_cast<asio::ip::port_type>(port)}, ec);
    if (ec) throw std::runtime_error("chat test client: connect failed: " + ec.message());
    impl->socket.set_option(asio::ip::tcp::no_delay(true));
    sendRaw(token);
}

// Defined here because unique_ptr can delete Impl only where the type is complete.
ChatTestClient::~ChatTestClient() = default;

void ChatTestClient::send(const nlohmann::json& message) {
    sendRaw(message.dump());
}

void ChatTestClient::sendRaw(std::string_view bytes) {
    asio::error_code ec;
    asio::write(impl->socket, asio::buffer(bytes.data(), bytes.size()), ec);
}

std::optional<nlohmann::json> ChatTestClient::readLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The buffer comes before the socket, so lines received earlier are still given after the
        // connection ended or with a timeout of 0. With one and a half lines pending, the first is
        // returned and the half waits for the next call.
        if (const size_t end = impl->pending.find('\n'); end != std::string::npos) {
            const std::string line = impl->pending.substr(0, end);
            impl->pending.erase(0, end + 1);
            nlohmann::json value = nlohmann::json::parse(line, nullptr, false);
            if (value.is_discarded()) return std::nullopt;
            return value;
        }
        if (impl->ended || !impl->readable(deadline) || !impl->readSome()) return std::nullopt;
    }
}

bool ChatTestClient::closedWithin(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!impl->ended) {
        if (!impl->readable(deadline)) return false;
        impl->readSome();
    }
    return true;
}

}  // namespace testserver
