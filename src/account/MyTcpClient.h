#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/net/ResponsibleBehaviour.h"
#include "engine/Event.h"
#include "engine/LifeToken.h"

class CallbackQueues;

// The chat channel of the world being played, a component of the in-game scene (IG::S->myTcpClient).
// One socket thread of its own keeps a plain TCP connection to the world's chat port: it sends the
// world's bearer token first, reads the server's newline-ended JSON values and raises each on the main
// thread; after any failure it waits and connects again. The chat menu listens and sends.
//
// Wire: client -> server, the token as UTF-8 without terminator, then each message as the bytes of its
// compact JSON with the line breaks removed, nothing between messages; server -> client, one JSON
// value per line ended by "\n".
class MyTcpClient final : public ResponsibleBehaviour {
public:
    static constexpr size_t RECEIVE_BUFFER_BYTES = 8'192;
    static constexpr int64_t BACKGROUND_POLL_MS = 3;
    static constexpr int64_t RECONNECT_DELAY_MS = 3'000;

    MyTcpClient();
    ~MyTcpClient() override;

    // Main thread: every received line, parsed, in arrival order.
    engine::Event<const nlohmann::json&> onMsgReceived;
    // Main thread: true when a connection was just made (before the token is written), false after
    // each failure; never once the component is being destroyed.
    engine::Event<bool> onConnectionStateChange;

    // Any thread. Dropped while not connected; else the text without its line breaks ("\n", or in the
    // editor every "\r\n" pair) is written in one write after the token. A write that fails marks the
    // connection down; the message is lost. True when every byte was written.
    bool sendMessage(const std::string& text);
    bool isConnected() const;
    // Any thread. Stores the state and, unless shutting down, posts its announcement (also when the
    // value did not change), under LOCK so that announcements keep the order of the changes.
    void setConnected(bool value);

    // The wait after a failure before the next attempt. Tests shorten it; set before the scene starts.
    int64_t reconnectDelayMs = RECONNECT_DELAY_MS;

    // The text as it goes on the wire: "\n" removed, or in the editor every "\r\n" pair.
    static std::string removeLineBreaks(std::string_view text, bool inEditor);

    void start() override;
    void onApplicationPause(bool paused) override;
    void onDestroy() override;

private:
    struct Connection;
    struct Loop;
    // Where the socket thread connects to and what it sends first, read on the main thread at start.
    struct Peer {
        std::string ip;
        int32_t chatPort = 0;
        std::optional<std::string> token;
    };

    // The socket thread: connect, token, read, back off, until shutdown.
    void keepConnectionToServer();
    // Socket thread. One connection from connect to its failure; the failure's text.
    std::string runConnection();
    // Socket thread. Closes and releases the current connection, if any.
    void closeConnection();
    // Socket thread. Waits on the loop's timer; false when shutdown ended the wait.
    bool waitMs(int64_t ms);
    // With writeLock held: writes all bytes to the current connection; false when they did not all go
    // out. A failure is announced and logged with the error's text only (never the bytes).
    bool writeLocked(std::string_view bytes);
    void postToMainThread(std::function<void()> action);

    std::shared_ptr<Connection> socketConnection;  // replaced by the socket thread, under writeLock
    std::thread clientReceiveThread;
    std::atomic<bool> shuttingDown{false};
    bool connected = false;  // guarded by LOCK
    std::atomic<bool> appInBackground{false};
    mutable std::mutex LOCK;

    // Held from connect until the token is written, and by every write: the token is the first
    // bytes of each connection and two writes never interleave.
    std::mutex writeLock;
    std::unique_ptr<Loop> loop;  // the socket thread's io_context and timer
    Peer peer;
    bool inEditor = false;
    // The main-thread queue, taken at start: the socket thread never reads the registry.
    std::shared_ptr<CallbackQueues> mainQueue;
    engine::LifeToken aliveToken;  // taken at start, for the checks of what the socket thread posts
};
