#include "account/MyTcpClient.h"

#include <poll.h>
#include <sys/socket.h>

#include <asio.hpp>
#include <cerrno>
#include <chrono>
#include <exception>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "account/EditorLogin.h"
#include "core/app/G.h"
#include "core/geometry/Utils.h"
#include "core/net/CallbackQueues.h"
#include "core/net/ChatLineReader.h"
#include "core/net/MyTaskManager.h"
#include "core/net/NetworkManager.h"
#include "engine/Engine.h"

namespace {

// A connect that has not completed by then counts as failed.
constexpr std::chrono::seconds CONNECT_TIMEOUT{10};
// How often a write waiting for room in the socket's buffer looks whether the connection is closing.
constexpr int WRITE_WAIT_SLICE_MS = 10;

}  // namespace

struct MyTcpClient::Connection {
    explicit Connection(asio::io_context& context) : socket(context) {}
    asio::ip::tcp::socket socket;  // used by the socket thread only
    int fd = -1;                   // under writeLock: the descriptor writers use, -1 once closed
    // Set before the socket thread takes writeLock to close, so a write waiting for room gives up.
    std::atomic<bool> closing{false};
};

// The socket thread's own event loop: connect, read and the waits run on it as asynchronous
// operations, and the shutdown is posted to it, so nothing is ever closed under a blocked call.
struct MyTcpClient::Loop {
    asio::io_context context;
    asio::steady_timer timer{context};

    // Runs handlers until `done` is set, or until `deadline` passed (false then).
    bool run(const bool& done,
             std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max()) {
        while (!done) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            if (context.stopped()) context.restart();
            const auto slice = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
            context.run_one_until(std::min(deadline, slice));
        }
        return true;
    }
};

MyTcpClient::MyTcpClient() = default;
MyTcpClient::~MyTcpClient() = default;

std::string MyTcpClient::removeLineBreaks(std::string_view text, bool inEditor) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (inEditor) {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
                continue;
            }
        } else if (text[i] == '\n') {
            continue;
        }
        out.push_back(text[i]);
    }
    return out;
}

void MyTcpClient::start() {
    if (EditorLogin::dontKickUser) return;
    G* g = G::S;
    if (!g || !g->myTaskManager || !g->networkManager) {
        MyTaskManager::reportException(
            std::logic_error("the chat channel starts before the app-wide services"));
        return;
    }
    inEditor = engine().app().isEditor;
    mainQueue = g->myTaskManager->callbackQueues();
    aliveToken = lifeToken();
    // The joined world stays the same for the whole in-game scene: leaving it destroys this component.
    if (const GameServerInstance* world = g->networkManager->getCurrentGameServerInstance()) {
        peer.ip = world->ip;
        peer.chatPort = world->chatPort;
    }
    peer.token = g->networkManager->getChatBearerToken();
    loop = std::make_unique<Loop>();
    clientReceiveThread = std::thread([this] { keepConnectionToServer(); });
}

void MyTcpClient::onApplicationPause(bool paused) {
    appInBackground = paused;
}

void MyTcpClient::onDestroy() {
    shuttingDown = true;
    if (!loop) return;
    // The socket thread itself cancels its wait and closes its socket, which ends whatever it is
    // blocked in; then it sees the flag and ends without an announcement.
    asio::post(loop->context, [this] {
        loop->timer.cancel();
        closeConnection();
    });
    if (clientReceiveThread.joinable()) clientReceiveThread.join();
    closeConnection();
}

bool MyTcpClient::isConnected() const {
    std::lock_guard lock(LOCK);
    return connected;
}

void MyTcpClient::setConnected(bool value) {
    std::lock_guard lock(LOCK);
    connected = value;
    if (!shuttingDown) postToMainThread([this, value] { onConnectionStateChange.invoke(value); });
}

void MyTcpClient::postToMainThread(std::function<void()> action) {
    if (!mainQueue) {
        instantCallbackOnMe(std::move(action));
        return;
    }
    mainQueue->addInstant(std::move(action), [token = aliveToken] { return token.alive(); });
}

bool MyTcpClient::sendMessage(const std::string& text) {
    if (!isConnected()) return false;
    const std::string bytes = removeLineBreaks(text, inEditor);
    std::lock_guard write(writeLock);
    return writeLocked(bytes);
}

bool MyTcpClient::writeLocked(std::string_view bytes) {
    Connection* c = socketConnection.get();
    if (!c || c->fd < 0) return false;  // not writable
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(c->fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        const int error = n < 0 ? errno : EPIPE;
        if (error == EINTR) continue;
        if (error == EAGAIN || error == EWOULDBLOCK) {
            if (c->closing || shuttingDown) return false;
            pollfd room{c->fd, POLLOUT, 0};
            ::poll(&room, 1, WRITE_WAIT_SLICE_MS);
            continue;
        }
        setConnected(false);
        Utils::print("Socket exception: " + std::system_category().message(error));
        return false;
    }
    return true;
}

void MyTcpClient::closeConnection() {
    // Only the socket thread (or the main thread once it has ended) replaces the connection, so
    // reading it here without the lock races with nothing.
    std::shared_ptr<Connection> old = socketConnection;
    if (!old) return;
    old->closing = true;
    {
        std::lock_guard write(writeLock);
        socketConnection.reset();
        old->fd = -1;
    }
    asio::error_code ignored;
    old->socket.close(ignored);
}

bool MyTcpClient::waitMs(int64_t ms) {
    if (shuttingDown) return false;
    bool done = false;
    loop->timer.expires_after(std::chrono::milliseconds(ms));
    loop->timer.async_wait([&done](const asio::error_code&) { done = true; });
    loop->run(done);
    return !shuttingDown;
}

void MyTcpClient::keepConnectionToServer() {
    for (;;) {
        if (shuttingDown) return;
        closeConnection();
        while (appInBackground) {
            if (!waitMs(BACKGROUND_POLL_MS)) return;
        }
        if (shuttingDown) return;
        std::string failure;
        try {
            failure = runConnection();
        } catch (const std::exception& e) {
            failure = e.what();
        }
        setConnected(false);
        if (shuttingDown) return;
        Utils::print("chat connection ended: " + failure);
        if (!waitMs(reconnectDelayMs)) return;
        if (shuttingDown) return;
    }
}

std::string MyTcpClient::runConnection() {
    if (!peer.token) return "no world token";
    asio::error_code ec;
    const asio::ip::address address = asio::ip::make_address(peer.ip, ec);
    if (ec || peer.chatPort <= 0 || peer.chatPort > 65'535) return "no chat address of the world";

    auto connection = std::make_shared<Connection>(loop->context);
    {
        std::lock_guard write(writeLock);
        socketConnection = connection;
    }
    bool done = false;
    connection->socket.async_connect({address, static_cast<asio::ip::port_type>(peer.chatPort)},
                                     [&](const asio::error_code& e) {
                                         ec = e;
                                         done = true;
                                     });
    if (!loop->run(done, std::chrono::steady_clock::now() + CONNECT_TIMEOUT)) {
        connection->socket.close(ec);
        loop->run(done);
        return "connect timed out";
    }
    if (ec) return ec.message();
    if (shuttingDown) return "shutting down";

    // Announced before the token goes out; a sendMessage racing it waits for writeLock.
    {
        std::lock_guard write(writeLock);
        connection->fd = connection->socket.native_handle();
        setConnected(true);
        writeLocked(*peer.token);
    }

    std::vector<char> buffer(RECEIVE_BUFFER_BYTES);
    ChatLineReader reader;
    for (;;) {
        if (shuttingDown) return "shutting down";
        size_t received = 0;
        done = false;
        connection->socket.async_read_some(asio::buffer(buffer), [&](const asio::error_code& e, size_t n) {
            ec = e;
            received = n;
            done = true;
        });
        loop->run(done);
        if (ec == asio::error::eof || (!ec && received == 0)) return "closed by the server";
        if (ec) return ec.message();
        ChatLineReader::Result lines = reader.feed({buffer.data(), received});
        for (nlohmann::json& value : lines.values)
            postToMainThread([this, value = std::move(value)] { onMsgReceived.invoke(value); });
        if (lines.failure) return *lines.failure;
    }
}
