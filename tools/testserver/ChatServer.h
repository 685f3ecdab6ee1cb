#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace testserver {

// One connection as the chat server saw it.
struct ChatConnection {
    size_t index = 0;               // 1 for the first connection accepted
    std::string received;           // every byte the client sent, in order, the token first
    std::optional<int64_t> player;  // set once the token verified
    bool open = true;
};

// The local chat server of a world, on loopback (plain TCP). A client sends its token (the world
// server's bearer token) first, then chat messages as JSON objects one after the other with nothing
// between them; the server sends one JSON value per line ended by "\n". The token ends at the first
// "{" or as soon as the bytes so far verify; one that does not verify closes the connection. Bytes that
// start no object are skipped up to the next "{". From an identified client only chat messages (type 0) are
// relayed, with the sender taken from the token (a forged one replaced), the server's own timestamp and
// round, and a ping's owner, entity type and level set to -2, 0, 0 (this server does not know what stands
// on a tile, so it names nothing): receiver -1 to everyone, -2 to the sender's alliance, any other id to that
// player and back to the sender. Tests script the rest: values or raw bytes to a player, writes cut into
// seeded pieces, FIN or RST, a server that stops reading or listening. Every call may come from any thread
// while the server runs.
class ChatServer {
public:
    using Verifier = std::function<std::optional<int64_t>(std::string_view token)>;
    enum class Close { FIN, RST };

    // A token that has neither verified nor ended at a "{" after this many bytes closes the connection.
    static constexpr size_t MAX_TOKEN_BYTES = 4'096;

    ChatServer();
    ~ChatServer();
    ChatServer(const ChatServer&) = delete;
    ChatServer& operator=(const ChatServer&) = delete;

    // Listens on 127.0.0.1 at `port` (0: a free one) and returns the port; throws std::runtime_error
    // when it cannot be had.
    int start(int port = 0);
    void stop();
    int port() const;

    // Without a verifier no token verifies.
    void setVerifier(Verifier verifier);
    void setClock(std::function<int64_t()> unixMs);  // empty: the system clock
    void setRound(std::function<int32_t()> round);   // empty: 0
    void setAlliance(int64_t playerId, std::optional<int64_t> allianceId);
    std::optional<int64_t> allianceOf(int64_t playerId) const;

    // ---- the history: every relayed message as it went out, and what a test or the seed adds
    void addToHistory(nlohmann::json message);
    std::vector<nlohmann::json> history() const;

    // ---- controls; each returns the number of open connections it reached
    // The value as one line ("\n" appended), or the bytes as they are, to every identified open
    // connection of the player.
    size_t sendTo(int64_t playerId, const nlohmann::json& value);
    size_t sendRawTo(int64_t playerId, std::string bytes);
    // From now on every write goes out in pieces of minBytes..maxBytes, drawn from this seed;
    // maxBytes 0: whole.
    void segmentWrites(uint32_t seed, size_t minBytes, size_t maxBytes);
    // FIN after what was queued before; RST at once.
    size_t closeConnection(size_t index, Close how);
    size_t closePlayer(int64_t playerId, Close how);
    // Off: nothing more is read, so a client's writes fill the buffers. On: reading goes on.
    void setReading(bool on);
    // Off: the port is closed and connects are refused. On: it listens on the same port again.
    void setListening(bool on);

    // Waits (real time) until the n-th connection was accepted.
    bool waitForConnection(size_t n, std::chrono::milliseconds timeout) const;
    // Waits until the n-th connection's received bytes hold at least `bytes` bytes.
    bool waitForBytes(size_t index, size_t bytes, std::chrono::milliseconds timeout) const;
    std::vector<ChatConnection> connections() const;
    std::optional<ChatConnection> connection(size_t index) const;
    // "<n> connections, <m> identified" and per identified player its connections, e.g.
    // "1 connections, 1 identified (player 7: 1)".
    std::string summary() const;

    // Cuts concatenated JSON objects (white space between them allowed): the text of each complete
    // object in order, how many bytes they took, and whether something other than an object stands
    // at the top level.
    struct Split {
        std::vector<std::string_view> objects;
        size_t consumed = 0;
        bool malformed = false;
    };
    static Split splitObjects(std::string_view bytes);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

}  // namespace testserver
