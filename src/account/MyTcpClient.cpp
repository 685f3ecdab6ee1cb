#include "account/MyTcpClient.h"

#include <asio.hpp>
#include <chrono>
#include <exception>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "account/EditorLogin.h"
#include "account/G.h"
#include "core/geometry/Utils.h"
#include "core/net/CallbackQueues.h"
#include "core/net/ChatLineReader.h"
#include "core/net/MyTaskManager.h"
#include "engine/Engine.h"

namespace {

// A connect, or a host name's lookup, that has not completed by then counts as failed.
constexpr std::chrono::seconds CONNECT_TIMEOUT{10};

}  // namespace

struct MyTcpClient::Connection {
    explicit Connection(asio::io_context& context) : socket(context) {}
    asio::ip::tcp::socket socket;
    // The message being written; one write at a time, so messages never interleave.
    std::string writing;
    bool writeUnderWay = false;
    // Why a write failed; the connection ends with it.
    std::optional<std::string> writeFailure;
};

// The socket thread's own event loop: connect, read, write and the waits run on it as asynchronous
// operations, and the shutdown is posted to it, so nothing is ever closed under a blocked call.
struct MyTcpClient::Loop {
    asio::io_context context;
    asio::steady_timer timer{context};
    bool stopped = false;  // set by the shutdown posted to the loop; ends a wait for a lookup

    // Runs handlers until `done` is set, or until `deadline` passed (false then).
    bool run(const bool& done,
             std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max()) {
        return runUntil([&done] { return done; }, deadline);
    }
    template <class Done>
    bool runUntil(Done done, std::chrono::steady_clock::time_point deadline) {
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            if (context.stopped()) context.restart();
            const auto slice = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
            context.run_one_until(std::min(deadline, slice));
        }
        return true;
    }
};

// A host name's lookup, shared by the socket thread and the thread that runs it: that thread may end
// long after the socket thread stopped waiting for it.
struct MyTcpClient::Lookup {
    std::mutex lock;
    std::vector<asio::ip::tcp::endpoint> endpoints;  // under lock
    std::string failure;                             // under lock; empty when it succeeded
    bool arrived = false;  // socket thread only: set by the handler the lookup posts when done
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
    peerSource = g->networkManager->chatPeerSource();
    loop = std::make_shared<Loop>();
    clientReceiveThread = std::thread([this] { keepConnectionToServer(); });
}

void MyTcpClient::onApplicationPause(bool paused) {
    appInBackground = paused;
}

void MyTcpClient::onDestroy() {
    shuttingDown = true;
    closeSends();
    if (!loop) return;
    // The socket thread itself cancels its wait and closes its socket, which ends whatever it is
    // blocked in; then it sees the flag and ends without an announcement.
    asio::post(loop->context, [this] {
        loop->stopped = true;
        loop->timer.cancel();
        closeConnection();
    });
    if (clientReceiveThread.joinable()) clientReceiveThread.join();
    closeConnection();
}

// ---- state and announcements

bool MyTcpClient::isConnected() const {
    std::lock_guard lock(LOCK);
    return connected;
}

void MyTcpClient::setConnected(bool value) {
    std::lock_guard lock(LOCK);
    connected = value;
    // Lines that arrive from now on are delivered after this announcement, which is posted under the
    // inbox's lock too. Lock order: LOCK, then inboxLock, then the main-thread queue's.
    std::lock_guard lines(inboxLock);
    ++stretch;
    deliveryPosted = false;
    if (!shuttingDown) postToMainThread([this, value] { onConnectionStateChange.invoke(value); });
}

void MyTcpClient::postToMainThread(std::function<void()> action) {
    if (!mainQueue) {
        instantCallbackOnMe(std::move(action));
        return;
    }
    mainQueue->addInstant(std::move(action), [token = aliveToken] { return token.alive(); });
}

// ---- received lines

size_t MyTcpClient::droppedLineCount() const {
    std::lock_guard lock(inboxLock);
    return droppedLines;
}

void MyTcpClient::lineReceived(nlohmann::json value) {
    bool report = false;
    {
        std::lock_guard lock(inboxLock);
        if (inbox.size() >= MAX_QUEUED_LINES) {
            inbox.pop_front();
            ++droppedLines;
            ++droppedSinceDelivery;
            report = !floodReported;
            floodReported = true;
        }
        inbox.emplace_back(stretch, std::move(value));
        // Posted under the inbox's lock, so no announcement can come between the stretch and its
        // delivery in the main thread's queue.
        if (!deliveryPosted) {
            deliveryPosted = true;
            postToMainThread([this, current = stretch] { deliverLines(current); });
        }
    }
    if (report)
        MyTaskManager::reportException(
            std::runtime_error("chat: more than " + std::to_string(MAX_QUEUED_LINES) +
                               " received lines waited for the main thread; the oldest are dropped"));
}

void MyTcpClient::deliverLines(uint64_t deliveredStretch) {
    std::vector<nlohmann::json> lines;
    {
        std::lock_guard lock(inboxLock);
        while (!inbox.empty() && inbox.front().first <= deliveredStretch) {
            lines.push_back(std::move(inbox.front().second));
            inbox.pop_front();
        }
        if (stretch == deliveredStretch) deliveryPosted = false;
        // A frame that took its lines with none dropped since the last one ends the flood.
        if (droppedSinceDelivery == 0) floodReported = false;
        droppedSinceDelivery = 0;
    }
    for (const nlohmann::json& value : lines) onMsgReceived.invoke(value);
}

// ---- sending

bool MyTcpClient::sendMessage(const std::string& text) {
    if (!isConnected()) return false;
    std::string bytes = removeLineBreaks(text, inEditor);
    {
        std::lock_guard lock(sendLock);
        if (!sendsOpen || outbox.size() >= MAX_QUEUED_SENDS) return false;
        outbox.push_back(std::move(bytes));
    }
    asio::post(loop->context, [this] { writeNext(); });
    return true;
}

void MyTcpClient::closeSends() {
    std::lock_guard lock(sendLock);
    sendsOpen = false;
    outbox.clear();
}

void MyTcpClient::writeNext() {
    const std::shared_ptr<Connection> c = socketConnection;
    if (!c || c->writeUnderWay || c->writeFailure) return;
    {
        std::lock_guard lock(sendLock);
        if (outbox.empty()) return;
        c->writing = std::move(outbox.front());
        outbox.pop_front();
    }
    c->writeUnderWay = true;
    asio::async_write(c->socket, asio::buffer(c->writing), [this, c](const asio::error_code& e, size_t) {
        c->writeUnderWay = false;
        if (e) {
            // Closing the socket ends its read as well, and with it the connection. The log names
            // the error only, never the bytes.
            if (e != asio::error::operation_aborted && !c->writeFailure) {
                Utils::print("Socket exception: " + e.message());
                c->writeFailure = "write failed: " + e.message();
                asio::error_code ignored;
                c->socket.close(ignored);
            }
            return;
        }
        if (c == socketConnection) writeNext();
    });
}

// ---- the socket thread

void MyTcpClient::closeConnection() {
    std::shared_ptr<Connection> old = std::exchange(socketConnection, nullptr);
    if (!old) return;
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
        closeSends();  // what was queued for this connection is lost with it
        setConnected(false);
        if (shuttingDown) return;
        Utils::print("chat connection ended: " + failure);
        if (!waitMs(reconnectDelayMs)) return;
        if (shuttingDown) return;
    }
}

std::shared_ptr<MyTcpClient::Lookup> MyTcpClient::resolve(const NetworkManager::ChatPeer& peer,
                                                          std::string& failure) {
    auto lookup = std::make_shared<Lookup>();
    const auto port = static_cast<asio::ip::port_type>(peer.chatPort);
    asio::error_code ec;
    const asio::ip::address address = asio::ip::make_address(peer.ip, ec);
    if (!ec) {
        lookup->endpoints.emplace_back(address, port);
        return lookup;
    }
    if (!NetworkManager::isServerHost(peer.ip)) {
        failure = "no chat address of the world";
        return nullptr;
    }
    // The system's lookup blocks and cannot be cancelled, so it runs on a thread of its own, which
    // keeps what it needs alive and wakes the loop when done if the loop still exists.
    std::thread([lookup, host = peer.ip, port, wake = std::weak_ptr<Loop>(loop)] {
        asio::io_context own;
        asio::ip::tcp::resolver resolver(own);
        asio::error_code error;
        const auto results = resolver.resolve(host, std::to_string(port), error);
        {
            std::lock_guard guard(lookup->lock);
            if (error) lookup->failure = "looking up the chat host failed: " + error.message();
            for (const auto& r : results) lookup->endpoints.push_back(r.endpoint());
            if (!error && lookup->endpoints.empty()) lookup->failure = "the chat host has no address";
        }
        if (const std::shared_ptr<Loop> l = wake.lock())
            asio::post(l->context, [lookup] { lookup->arrived = true; });
    }).detach();
    const bool ended = loop->runUntil([&] { return lookup->arrived || loop->stopped; },
                                      std::chrono::steady_clock::now() + CONNECT_TIMEOUT);
    if (shuttingDown) {
        failure = "shutting down";
        return nullptr;
    }
    if (!ended) {
        failure = "looking up the chat host timed out";
        return nullptr;
    }
    std::lock_guard guard(lookup->lock);
    if (!lookup->failure.empty()) {
        failure = lookup->failure;
        return nullptr;
    }
    return lookup;
}

std::string MyTcpClient::runConnection() {
    // Read at every attempt: a rejoin may have renewed the token or moved the world.
    const NetworkManager::ChatPeer peer = peerSource ? peerSource() : NetworkManager::ChatPeer{};
    if (!peer.token) return "no world token";
    if (peer.chatPort <= 0 || peer.chatPort > 65'535) return "no chat address of the world";
    std::string failure;
    const std::shared_ptr<Lookup> lookup = resolve(peer, failure);
    if (!lookup) return failure;
    if (shuttingDown) return "shutting down";

    auto connection = std::make_shared<Connection>(loop->context);
    socketConnection = connection;
    bool done = false;
    asio::error_code ec;
    asio::async_connect(connection->socket, lookup->endpoints,
                        [&](const asio::error_code& e, const asio::ip::tcp::endpoint&) {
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

    // The token is queued before the connection is announced, so it is the first thing written
    // whatever a listener of the announcement sends.
    {
        std::lock_guard lock(sendLock);
        outbox.clear();
        outbox.push_back(*peer.token);
        sendsOpen = true;
    }
    setConnected(true);
    writeNext();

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
        if (connection->writeFailure) return *connection->writeFailure;
        if (ec == asio::error::eof || (!ec && received == 0)) return "closed by the server";
        if (ec) return ec.message();
        ChatLineReader::Result lines = reader.feed({buffer.data(), received});
        for (nlohmann::json& value : lines.values) lineReceived(std::move(value));
        if (lines.failure) return *lines.failure;
    }
}
