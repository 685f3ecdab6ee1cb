/*
 * Runs a scriptable chat server whose sockets are all handled by one io thread. Bytes go from
 * read() to received(), which checks the token and cuts out JSON objects; relay() stamps each chat
 * message, stores it and hands it to write() and flush() for every recipient. Public methods reach
 * the sockets by running a function on the io thread and waiting for it, while records, history
 * and settings are shared under a mutex. Waiting callers are woken through a condition variable
 * when a connection is accepted, receives bytes or closes.
 */
#include "testserver/ChatServer.h"

#include <asio.hpp>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace testserver {

namespace {

constexpr int64_t GLOBAL_CHAT = -1;
constexpr int64_t ALLIANCE_CHAT = -2;
constexpr int32_t MSG = 0;
constexpr size_t READ_BYTES = 64 * 1024;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

// Finds object boundaries by counting brackets outside strings, without checking the JSON itself.
// The returned views point into `bytes` and die with it. For {"a":1} {"b the result is one object
// and consumed 8: seven bytes of object and one blank, with the unfinished rest left to the
// caller.
ChatServer::Split ChatServer::splitObjects(std::string_view bytes) {
    Split out;
    size_t i = 0;
    while (i < bytes.size()) {
        if (isBlank(bytes[i])) {
            out.consumed = ++i;
            continue;
        }
        // consumed stays at the offending byte, and the objects found before it are still
        // returned.
        if (bytes[i] != '{') {
            out.malformed = true;
            return out;
        }
        const size_t start = i;
        int depth = 0;
        // Brackets inside a string do not count, and an escaped quote does not end it, so
        // {"t":"}"} is one object.
        bool inString = false, escaped = false, complete = false;
        for (; i < bytes.size(); ++i) {
            const char c = bytes[i];
            if (inString) {
                if (escaped)
                    escaped = false;
                else if (c == '\\')
                    escaped = true;
                else if (c == '"')
                    inString = false;
            } else if (c == '"') {
                inString = true;
            } else if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                // Braces and square brackets share one counter, so a mismatched pair such as {]
                // also counts as complete; it is the later parse that rejects it.
                if (--depth == 0) {
                    ++i;
                    complete = true;
                    break;
                }
            }
        }
        // consumed still points before this object, so the next call scans it again from its
        // opening brace once more bytes are there.
        if (!complete) return out;
        out.objects.push_back(bytes.substr(start, i - start));
        out.consumed = i;
    }
    return out;
}

// State falls into two groups: sockets and sessions belong to the io thread and need no lock while
// it runs, and the rest is guarded by the mutex. The verifier, clock and round callbacks are
// copied under the mutex but called without it, so they may use locking methods such as
// allianceOf.
struct ChatServer::Impl {
    struct Session;

    asio::io_context context;
    // Keeps context.run() from returning when no operation is pending, for example with listening
    // off and no client connected.
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    asio::ip::tcp::acceptor acceptor{context};
    std::thread thread;
    int listenPort = 0;
    bool running = false;

    // Io thread only.
    std::map<size_t, std::shared_ptr<Session>> sessions;
    // When false, no new read is started; accepted connections are still registered.
    bool reading = true;
    std::mt19937 segmentRandom;
    size_t segmentMin = 0, segmentMax = 0;

    // Shared with the callers' threads.
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    // Entries stay after their connection closes, so an index remains valid and is not reused.
    std::vector<ChatConnection> records;  // by index - 1
    Verifier verifier;
    std::function<int64_t()> clock;
    std::function<int32_t()> round;
    std::map<int64_t, int64_t> alliances;
    std::vector<nlohmann::json> history;  // every relayed or added message, oldest first

    // Each pending operation holds a shared pointer to its session, so the session and its buffers
    // survive being erased from the map until the last handler has run.
    struct Session : std::enable_shared_from_this<Session> {
        Session(asio::ip::tcp::socket s, size_t index) : socket(std::move(s)), index(index) {}
        asio::ip::tcp::socket socket;
        size_t index;
        std::vector<char> buffer = std::vector<char>(READ_BYTES);
        // At most one read may be pending, since all reads of a session use the same buffer.
        bool readPending = false;
        bool closed = false;
        // Everything received before the player is known; emptied once the token verifies.
        std::string tokenBytes;
        std::optional<int64_t> player;
        // After identification, the bytes not yet cut into objects, usually an unfinished tail.
        std::string messageBytes;
        // Pieces to write, in order; an empty optional stands for a FIN after what is before it.
        std::deque<std::optional<std::string>> writes;
        bool writing = false;
    };

    // ---- io thread
    void accept() {
        // Each accepted connection starts the next accept, so the chain ends when the acceptor is
        // closed and listen() has to begin a new one.
        acceptor.async_accept([this](const asio::error_code& ec, asio::ip::tcp::socket socket) {
            if (ec) return;  // closed: stop listening
            socket.set_option(asio::ip::tcp::no_delay(true));
            size_t index;
            {
                std::lock_guard lock(mutex);
                records.push_back({});
                // The size after the push is the 1-based index: the first connection gets 1 and
                // uses records[0].
                index = records.size();
                records.back().index = index;
            }
            changed.notify_all();
            auto session = std::make_shared<Session>(std::move(socket), index);
            sessions[index] = session;
            if (reading) read(session);
            accept();
        });
    }

    void read(const std::shared_ptr<Session>& s) {
        // Makes the call harmless when setReading(true) reaches a session whose read is still
        // pending.
        if (s->closed || s->readPending) return;
        s->readPending = true;
        s->socket.async_read_some(asio::buffer(s->buffer), [this, s](const asio::error_code& ec, size_t n) {
            s->readPending = false;
            if (s->closed) return;
            // The client's end of stream arrives as an error too, so a client that shuts down its
            // sending side is closed here with RST.
            if (ec) {
                close(*s, Close::RST);
                return;
            }
            received(*s, std::string_view(s->buffer.data(), n));
            // A read already pending when reading is switched off still delivers its bytes; the
            // flag takes effect here. If received() closed the session, read() returns at once.
            if (reading) read(s);
        });
    }

    // Until the player is known the bytes extend the token, and afterwards they extend the message
    // buffer. Neither depends on how TCP cut the stream.
    void received(Session& s, std::string_view bytes) {
        // The bytes and, when they complete the token, the player are recorded together, so that a
        // reader never sees the token's bytes without its verdict.
        bool identifiedNow = false;
        size_t brace = std::string::npos;
        if (!s.player) {
            s.tokenBytes.append(bytes);
            brace = s.tokenBytes.find('{');
            Verifier check;
            {
                std::lock_guard lock(mutex);
                check = verifier;
            }
            // Without a brace, substr takes all bytes so far, so the verifier is asked again at
            // each arrival. For abc{"type":0} it sees only abc.
            s.player = check ? check(std::string_view(s.tokenBytes).substr(0, brace)) : std::nullopt;
            identifiedNow = s.player.has_value();
        }
        {
            std::lock_guard lock(mutex);
            records[s.index - 1].received.append(bytes);
            if (identifiedNow) records[s.index - 1].player = s.player;
        }
        changed.notify_all();
        if (!s.player) {
            // A brace ends the token, so a failed check is final. Without one the client may go
            // on, up to and including MAX_TOKEN_BYTES; the limit is tested after the verifier, so
            // a longer token that verifies in this call is still accepted.
            if (brace != std::string::npos || s.tokenBytes.size() > MAX_TOKEN_BYTES) close(s, Close::RST);
            return;
        }
        if (identifiedNow) {
            // What follows the token in the same bytes is already message data and must not be
            // lost. If no brace was found, the token took everything.
            s.messageBytes = brace == std::string::npos ? std::string() : s.tokenBytes.substr(brace);
            s.tokenBytes.clear();
        } else {
            s.messageBytes.append(bytes);
        }
        std::vector<nlohmann::json> messages;
        for (;;) {
            // The views point into messageBytes, so they are parsed before the erase below.
            // Invalid JSON becomes a discarded value that relay() drops.
            const Split split = splitObjects(s.messageBytes);
            for (std::string_view text : split.objects)
                messages.push_back(nlohmann::json::parse(text, nullptr, false));
            s.messageBytes.erase(0, split.consumed);
            if (!split.malformed) break;
            // Bytes that start no object (recorded above) are skipped up to the next "{".
            const size_t next = s.messageBytes.find('{');
            // This removes at least the offending byte, so the loop makes progress: x{"type":0}
            // first loses the x and is cut as an object in the next round.
            s.messageBytes.erase(0, next == std::string::npos ? s.messageBytes.size() : next);
        }
        for (nlohmann::json& m : messages) relay(s, std::move(m));
    }

    // Needs an identified session, as it dereferences from.player. Messages that are not objects,
    // not of type MSG or without an integer receiver are dropped without an answer.
    void relay(Session& from, nlohmann::json message) {
        if (!message.is_object()) return;
        const auto type = message.find("type");
        // Compared as 64 bits so that a large value such as 4294967296 is not cut down to 0 and
        // taken for MSG.
        if (type == message.end() || !type->is_number_integer() || type->get<int64_t>() != MSG) return;
        const auto receiverIt = message.find("receiver");
        if (receiverIt == message.end() || !receiverIt->is_number_integer()) return;
        const int64_t receiver = receiverIt->get<int64_t>();
        const int64_t sender = *from.player;
        std::optional<int64_t> senderAlliance;
        std::function<int64_t()> clockNow;
        std::function<int32_t()> roundNow;
        // A copy, so that sender and recipients are judged by the same state of the alliances
        // without holding the mutex while sending.
        std::map<int64_t, int64_t> allianceOf;
        {
            std::lock_guard lock(mutex);
            clockNow = clock;
            roundNow = round;
            allianceOf = alliances;
        }
        if (auto a = allianceOf.find(sender); a != allianceOf.end()) senderAlliance = a->second;
        message["sender"] = sender;
        message["timestamp"] = clockNow ? clockNow()
                                        : std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::system_clock::now().time_since_epoch())
                                              .count();
        message["round"] = roundNow ? roundNow() : 0;
        if (auto ping = message.find("ping"); ping != message.end() && ping->is_object()) {
            (*ping)["playerId"] = -2;
            (*ping)["entityType"] = 0;
            (*ping)["entityLevel"] = 0;
        }
        {
            // Stored before it is sent, so a client that has received the line also finds the
            // message in the history.
            std::lock_guard lock(mutex);
            history.push_back(message);
        }
        // Without the replace handler, dump() would throw on invalid UTF-8. Line breaks inside
        // strings are escaped, so the added "\n" is the only one.
        const std::string line =
            message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
        // write() only queues bytes and starts operations; sessions are erased in later handlers,
        // so the map does not change during this loop.
        for (auto& [index, s] : sessions) {
            if (s->closed || !s->player) continue;
            const int64_t p = *s->player;
            bool to = false;
            if (receiver == GLOBAL_CHAT) {
                to = true;
            } else if (receiver == ALLIANCE_CHAT) {
                const auto a = allianceOf.find(p);
                // A sender without an alliance reaches nobody, not even its own connections.
                to = senderAlliance && a != allianceOf.end() && a->second == *senderAlliance;
            } else {
                // The sender's own connections get the message too, including the one it came
                // from, which shows the client the final timestamp and round.
                to = p == receiver || p == sender;
            }
            if (to) write(*s, line);
        }
    }

    void write(Session& s, std::string bytes) {
        if (s.closed) return;
        if (segmentMax == 0) {
            s.writes.push_back(std::move(bytes));
        } else {
            // The distribution requires segmentMin <= segmentMax. With both at 4, ten bytes become
            // pieces of 4, 4 and 2.
            std::uniform_int_distribution<size_t> length(segmentMin, segmentMax);
            for (size_t at = 0; at < bytes.size();) {
                const size_t n = std::min(length(segmentRandom), bytes.size() - at);
                s.writes.push_back(bytes.substr(at, n));
                at += n;
            }
        }
        flush(s.shared_from_this());
    }

    // Sends one queued piece at a time, each with its own async_write, and is called again when
    // that piece is done. A call during a running write returns at once, which keeps the pieces in
    // order.
    void flush(const std::shared_ptr<Session>& s) {
        if (s->writing || s->closed || s->writes.empty()) return;
        if (!s->writes.front()) {
            // Anything queued after the FIN is dropped. Only the sending side is shut down, so
            // bytes from the client are still read and the session stays in the map.
            s->writes.clear();
            asio::error_code ignored;
            s->socket.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
            return;
        }
        s->writing = true;
        // The buffer refers to the front string, which has to stay in the queue until the handler
        // pops it; appending to a deque does not move it.
        asio::async_write(s->socket, asio::buffer(*s->writes.front()),
                          [this, s](const asio::error_code& ec, size_t) {
                              s->writing = false;
                              if (s->closed) return;
                              if (ec) {
                                  close(*s, Close::RST);
                                  return;
                              }
                              s->writes.pop_front();
                              flush(s);
                          });
    }

    // The caller must hold a shared pointer to the session, because the RST path erases the map's
    // own. FIN only joins the write queue: the record stays open until the client ends the
    // connection or an error closes it.
    void close(Session& s, Close how) {
        if (s.closed) return;
        if (how == Close::FIN) {
            s.writes.push_back(std::nullopt);
            flush(s.shared_from_this());
            return;
        }
        s.closed = true;
        asio::error_code ignored;
        // A linger time of zero makes close() discard unsent data and send RST instead of FIN.
        s.socket.set_option(asio::socket_base::linger(true, 0), ignored);
        s.socket.close(ignored);
        {
            std::lock_guard lock(mutex);
            records[s.index - 1].open = false;
        }
        changed.notify_all();
        sessions.erase(s.index);
    }

    void listen(int port) {
        const asio::ip::tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"),
                                               static_cast<asio::ip::port_type>(port));
        acceptor.open(endpoint.protocol());
        // Lets the port be bound again while earlier connections on it are still in TIME_WAIT.
        acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true));
        acceptor.bind(endpoint);
        acceptor.listen();
        // For port 0 this is where the port picked by the system becomes known; setListening(true)
        // later reuses it.
        listenPort = acceptor.local_endpoint().port();
        accept();
    }

    // Runs fn on the io thread and returns its result.
    template <class F>
    auto onIoThread(F fn) -> decltype(fn()) {
        // Without an io thread nothing can run concurrently, so fn runs on the caller's thread.
        // While the server runs, this must not be called from the io thread, and so not from a
        // verifier, clock or round callback: it would wait for a task that only the blocked thread
        // can run.
        if (!running) return fn();
        std::packaged_task<decltype(fn())()> task(std::move(fn));
        auto result = task.get_future();
        asio::post(context, [&task] { task(); });
        // Also rethrows in the caller whatever fn threw.
        return result.get();
    }

    // Returns shared pointers in a separate list, so that callers can close sessions, which erases
    // them from the map, while going through it.
    std::vector<std::shared_ptr<Session>> sessionsWhere(const std::function<bool(const Session&)>& pick) {
        std::vector<std::shared_ptr<Session>> out;
        for (auto& [index, s] : sessions)
            if (!s->closed && pick(*s)) out.push_back(s);
        return out;
    }
};

ChatServer::ChatServer() : impl(std::make_unique<Impl>()) {}

ChatServer::~ChatServer() {
    stop();
}

int ChatServer::start(int port) {
    if (impl->running) return impl->listenPort;
    // After a stop() the context stays stopped, and run() would return at once without this.
    impl->context.restart();
    try {
        // Runs on the caller's thread before the io thread exists, so a bind error can be thrown
        // from here and the port is known on return.
        impl->listen(port);
    } catch (const std::exception& e) {
        asio::error_code ignored;
        impl->acceptor.close(ignored);
        throw std::runtime_error("chat server: cannot listen on port " + std::to_string(port) + ": " +
                                 e.what());
    }
    impl->work.emplace(impl->context.get_executor());
    impl->running = true;
    impl->thread = std::thread([this] { impl->context.run(); });
    return impl->listenPort;
}

void ChatServer::stop() {
    if (!impl->running) return;
    // Sockets are closed on the io thread while it still runs, so no handler is using them at that
    // moment.
    impl->onIoThread([this] {
        asio::error_code ignored;
        impl->acceptor.close(ignored);
        for (auto& s : impl->sessionsWhere([](const Impl::Session&) { return true; }))
            impl->close(*s, Close::RST);
        return 0;
    });
    impl->work.reset();
    impl->context.stop();
    impl->thread.join();
    // Cleared only after the join; from then on onIoThread() calls functions directly.
    impl->running = false;
}

int ChatServer::port() const {
    return impl->listenPort;
}

void ChatServer::setVerifier(Verifier verifier) {
    std::lock_guard lock(impl->mutex);
    impl->verifier = std::move(verifier);
}

void ChatServer::setClock(std::function<int64_t()> unixMs) {
    std::lock_guard lock(impl->mutex);
    impl->clock = std::move(unixMs);
}

void ChatServer::setRound(std::function<int32_t()> round) {
    std::lock_guard lock(impl->mutex);
    impl->round = std::move(round);
}

void ChatServer::setAlliance(int64_t playerId, std::optional<int64_t> allianceId) {
    std::lock_guard lock(impl->mutex);
    if (allianceId)
        impl->alliances[playerId] = *allianceId;
    else
        impl->alliances.erase(playerId);
}

std::optional<int64_t> ChatServer::allianceOf(int64_t playerId) const {
    std::lock_guard lock(impl->mutex);
    const auto it = impl->alliances.find(playerId);
    if (it == impl->alliances.end()) return std::nullopt;
    return it->second;
}

// Stores the message as given: nothing is sent to clients, no field is filled in, and its place
// follows the call, not its timestamp.
void ChatServer::addToHistory(nlohmann::json message) {
    std::lock_guard lock(impl->mutex);
    impl->history.push_back(std::move(message));
}

std::vector<nlohmann::json> ChatServer::history() const {
    std::lock_guard lock(impl->mutex);
    return impl->history;
}

size_t ChatServer::sendTo(int64_t playerId, const nlohmann::json& value) {
    return sendRawTo(playerId, value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}

size_t ChatServer::sendRawTo(int64_t playerId, std::string bytes) {
    return impl->onIoThread([&] {
        // An empty player never equals an id, so connections still sending their token are left
        // out.
        auto to = impl->sessionsWhere([&](const Impl::Session& s) { return s.player == playerId; });
        for (auto& s : to) impl->write(*s, bytes);
        // Counts the connections the bytes were queued for, not completed deliveries.
        return to.size();
    });
}

void ChatServer::segmentWrites(uint32_t seed, size_t minBytes, size_t maxBytes) {
    impl->onIoThread([&] {
        impl->segmentRandom.seed(seed);
        // A piece of length 0 would never advance the cutting loop, so the minimum is raised to 1.
        // Pieces already queued keep their size.
        impl->segmentMin = std::max<size_t>(minBytes, 1);
        impl->segmentMax = maxBytes;
        return 0;
    });
}

size_t ChatServer::closeConnection(size_t index, Close how) {
    return impl->onIoThread([&] {
        auto to = impl->sessionsWhere([&](const Impl::Session& s) { return s.index == index; });
        for (auto& s : to) impl->close(*s, how);
        // With FIN the count includes connections whose queue has yet to drain.
        return to.size();
    });
}

size_t ChatServer::closePlayer(int64_t playerId, Close how) {
    return impl->onIoThread([&] {
        auto to = impl->sessionsWhere([&](const Impl::Session& s) { return s.player == playerId; });
        for (auto& s : to) impl->close(*s, how);
        return to.size();
    });
}

void ChatServer::setReading(bool on) {
    impl->onIoThread([&] {
        impl->reading = on;
        if (on)
            for (auto& s : impl->sessionsWhere([](const Impl::Session&) { return true; })) impl->read(s);
        return 0;
    });
}

void ChatServer::setListening(bool on) {
    impl->onIoThread([&] {
        // An acceptor that is already open must not be opened again. Switching either way leaves
        // established connections alone.
        if (on == impl->acceptor.is_open()) return 0;
        if (on) {
            impl->listen(impl->listenPort);
        } else {
            asio::error_code ignored;
            impl->acceptor.close(ignored);
        }
        return 0;
    });
}

bool ChatServer::waitForConnection(size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl->mutex);
    // Counts every connection ever accepted, closed ones included. The result is false if the
    // timeout passes first.
    return impl->changed.wait_for(lock, timeout, [&] { return impl->records.size() >= n; });
}

bool ChatServer::waitForBytes(size_t index, size_t bytes, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl->mutex);
    return impl->changed.wait_for(lock, timeout, [&] {
        // The size test comes first, so a connection that does not exist yet is waited for too.
        // The index must be at least 1.
        return impl->records.size() >= index && impl->records[index - 1].received.size() >= bytes;
    });
}

std::vector<ChatConnection> ChatServer::connections() const {
    std::lock_guard lock(impl->mutex);
    return impl->records;
}

std::optional<ChatConnection> ChatServer::connection(size_t index) const {
    std::lock_guard lock(impl->mutex);
    // Zero is tested because index - 1 would wrap around to a huge position.
    if (index == 0 || index > impl->records.size()) return std::nullopt;
    return impl->records[index - 1];
}

// Closed connections count as well. Three connections of which two verified as player 7 give "3
// connections, 2 identified (player 7: 2)"; players are listed by ascending id.
std::string ChatServer::summary() const {
    std::lock_guard lock(impl->mutex);
    std::map<int64_t, int> perPlayer;
    size_t identified = 0;
    for (const ChatConnection& c : impl->records) {
        if (!c.player) continue;
        ++identified;
        ++perPlayer[*c.player];
    }
    std::ostringstream out;
    out << impl->records.size() << " connections, " << identified << " identified";
    if (!perPlayer.empty()) {
        out << " (";
        const char* sep = "";
        for (const auto& [player, n] : perPlayer) {
            out << sep << "player " << player << ": " << n;
            sep = ", ";
        }
        out << ")";
    }
    return out.str();
}

}  // namespace testserver
