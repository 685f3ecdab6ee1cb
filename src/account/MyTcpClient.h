#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/net/NetworkManager.h"
#include "core/net/ResponsibleBehaviour.h"
#include "engine/Event.h"
#include "engine/LifeToken.h"

class CallbackQueues;

// The chat channel of the world being played, a component of the in-game scene (IG::S->myTcpClient).
// One socket thread of its own keeps a plain TCP connection to the world's chat port: it sends the
// world's bearer token first, writes the messages queued by sendMessage, reads the server's
// newline-ended JSON values and hands them to the main thread; after any failure it waits and
// connects again. The chat menu listens and sends. No call of another thread ever waits on the
// network: sends are queued, host names are looked up off the socket thread's loop.
//
// Wire: client -> server, the token as UTF-8 without terminator, then each message as the bytes of its
// compact JSON with the line breaks removed, nothing between messages; server -> client, one JSON
// value per line ended by "\n".
class MyTcpClient final : public ResponsibleBehaviour {
public:
    static constexpr size_t RECEIVE_BUFFER_BYTES = 8'192;
    static constexpr int64_t BACKGROUND_POLL_MS = 3;
    static constexpr int64_t RECONNECT_DELAY_MS = 3'000;
    // Messages waiting for the socket thread to write them; a send beyond this is refused.
    static constexpr size_t MAX_QUEUED_SENDS = 64;
    // Received lines waiting for the main thread; when more arrive before a frame takes them, the
    // oldest are dropped, and the first drop of a flood is reported.
    static constexpr size_t MAX_QUEUED_LINES = 500;

    MyTcpClient();
    ~MyTcpClient() override;

    // Main thread: every received line, parsed, in arrival order (less what a flood dropped).
    engine::Event<const nlohmann::json&> onMsgReceived;
    // Main thread: true when a connection was just made (before the token is written), false after
    // each failure; never once the component is being destroyed.
    engine::Event<bool> onConnectionStateChange;

    // Any thread; never waits. Refused (false) while not connected and while MAX_QUEUED_SENDS
    // messages wait to be written; else the text without its line breaks ("\n", or in the editor
    // every "\r\n" pair) is queued for the socket thread, which writes it after the token (true). A
    // message still queued when the connection fails is lost.
    bool sendMessage(const std::string& text);
    bool isConnected() const;
    // Any thread. Stores the state and, unless shutting down, posts its announcement (also when the
    // value did not change), under LOCK so that announcements keep the order of the changes. Lines
    // received before the change reach the listeners before it, lines after it after it.
    void setConnected(bool value);

    // Received lines dropped so far because the main thread did not take them in time. Any thread.
    size_t droppedLineCount() const;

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
    struct Lookup;

    // The socket thread: connect, token, read, back off, until shutdown.
    void keepConnectionToServer();
    // Socket thread. One connection from connect to its failure; the failure's text.
    std::string runConnection();
    // Socket thread. Where the peer's address points: an IP address at once, a host name through a
    // lookup on a thread of its own that the loop waits for (a shutdown ends the wait at once).
    // None, with the reason in `failure`, when there is no such address.
    std::shared_ptr<Lookup> resolve(const NetworkManager::ChatPeer& peer, std::string& failure);
    // Socket thread. Closes and releases the current connection, if any.
    void closeConnection();
    // Socket thread. Waits on the loop's timer; false when shutdown ended the wait.
    bool waitMs(int64_t ms);
    // Socket thread. Starts writing the next queued message unless a write is under way.
    void writeNext();
    // Any thread. From now on sends are refused; what was queued is dropped.
    void closeSends();
    // Socket thread. Hands a received line to the main thread through the bounded inbox.
    void lineReceived(nlohmann::json value);
    // Main thread. Raises onMsgReceived for the waiting lines of one stretch between announcements.
    void deliverLines(uint64_t stretch);
    void postToMainThread(std::function<void()> action);

    // Declared before the connection: the socket is released before its io_context.
    std::shared_ptr<Loop> loop;                    // the socket thread's io_context and timer
    std::shared_ptr<Connection> socketConnection;  // socket thread only (the main thread once it ended)
    std::thread clientReceiveThread;
    std::atomic<bool> shuttingDown{false};
    bool connected = false;  // guarded by LOCK
    std::atomic<bool> appInBackground{false};
    mutable std::mutex LOCK;

    // Messages for the socket thread, and whether the connection takes any (from its token on).
    std::mutex sendLock;
    std::deque<std::string> outbox;  // guarded by sendLock
    bool sendsOpen = false;          // guarded by sendLock

    // Lines for the main thread. Each belongs to the stretch between two announcements it arrived
    // in, so a delivery never runs ahead of an announcement posted after its lines.
    mutable std::mutex inboxLock;
    std::deque<std::pair<uint64_t, nlohmann::json>> inbox;  // guarded by inboxLock, oldest first
    uint64_t stretch = 0;                                   // guarded by inboxLock
    bool deliveryPosted = false;                            // for the current stretch; inboxLock
    size_t droppedLines = 0;                                // inboxLock
    size_t droppedSinceDelivery = 0;                        // inboxLock
    bool floodReported = false;  // inboxLock: the current flood's first drop was reported

    std::function<NetworkManager::ChatPeer()> peerSource;  // read at every connection attempt
    bool inEditor = false;
    // The main-thread queue, taken at start: the socket thread never reads the registry.
    std::shared_ptr<CallbackQueues> mainQueue;
    engine::LifeToken aliveToken;  // taken at start, for the checks of what the socket thread posts
};
