/*
 * Runs HTTPS requests to the main server and the joined world through a limited number of slots,
 * repeating those that got no answer. The state lives in a Core that awake creates and that
 * requests hold by shared pointer, so pool threads can finish with it after the component is gone.
 * Core's one mutex and one condition variable join the two sides: update publishes the engine
 * clock and wakes the waiters, and onDestroy sets the stop flag and waits for the calls still
 * inside. Tokens, world changes and notices are set from the main thread and picked up by requests
 * under the same lock.
 */
#include "core/net/NetworkManager.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "core/app/CoreServices.h"
#include "core/geometry/Config.h"
#include "core/net/CallbackQueues.h"
#include "core/net/MyTaskManager.h"
#include "core/net/RequestNotices.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"

namespace {

std::mutex settingsLock;
NetworkManager::Settings buildSettings;  // guarded by settingsLock

// A server address from outside becomes part of a URL only in one of these forms: a host name or IPv4
// address (letters, digits, '.', '-'), or an IPv6 address (hex digits, ':', '.').
std::optional<std::string> urlHost(const std::string& host) {
    // 253 characters is the longest a DNS name can be in text form.
    if (host.empty() || host.size() > 253) return std::nullopt;
    // The lambda takes unsigned char because isalnum and isxdigit are undefined for negative char
    // values.
    const bool name = std::all_of(host.begin(), host.end(),
                                  [](unsigned char c) { return std::isalnum(c) || c == '.' || c == '-'; });
    if (name && host.front() != '-' && host.front() != '.') return host;
    // The colon is required here, so a name refused above for its first character cannot pass as
    // an address merely because its letters are hex digits.
    const bool v6 = host.find(':') != std::string::npos &&
                    std::all_of(host.begin(), host.end(),
                                [](unsigned char c) { return std::isxdigit(c) || c == ':' || c == '.'; });
    if (v6) return "[" + host + "]";
    return std::nullopt;
}

// Gives no address for a refused host or a port outside 1 to 65535, so a caller makes a client
// only from a checked pair. The trailing slash lets a route follow directly.
std::optional<std::string> baseAddress(const std::string& host, int port) {
    auto h = urlHost(host);
    if (!h || port < 1 || port > 65535) return std::nullopt;
    return "https://" + *h + ":" + std::to_string(port) + "/api/";
}

}  // namespace

// What requests share with the component; kept alive by every running request, so the component can
// go while one is still on the wire.
struct NetworkManager::Core {
    // Mutable because noticesOf locks it through a const Core. It guards what changes while
    // requests run; mainThread is read without it, as it stays fixed after awake.
    mutable std::mutex lock;
    std::condition_variable changed;          // a slot freed, the clock moved, or shutting down
    int freeSlots = MAX_CONCURRENT_REQUESTS;  // httpClientSemaphore
    int inside = 0;                           // calls in runWithSlot, for the shutdown wait
    int64_t engineNowMs = 0;                  // the engine clock as of the last frame
    bool stopping = false;
    bool detailedLogs = false;
    std::thread::id mainThread;  // set when the component wakes, before any request
    std::shared_ptr<MyHTTPClient> mainServerClient;
    std::shared_ptr<MyHTTPClient> gameServerClient;
    std::string worldIp;  // of the world the game server client is for
    int32_t worldChatPort = 0;
    std::shared_ptr<CallbackQueues> queues;
    // Not owned. It may be used only on the main thread and while noticesAlive, stored together
    // with it, still reports the object as alive.
    RequestNotices* notices = nullptr;
    engine::LifeToken noticesAlive;
};

void NetworkManager::setSettings(Settings settings) {
    std::lock_guard lock(settingsLock);
    buildSettings = std::move(settings);
}

NetworkManager::Settings NetworkManager::settings() {
    std::lock_guard lock(settingsLock);
    // The copy is made before the guard releases the lock, so a caller never sees half-written
    // settings.
    return buildSettings;
}

// ---- lifecycle

void NetworkManager::awake() {
    // Until this runs there is no Core, and an empty pointer is how requestOnPool and Requests
    // recognise a call that comes too early.
    core = std::make_shared<Core>();
    core->mainThread = std::this_thread::get_id();
    const Settings s = settings();
    core->engineNowMs = engine().nowMs();
    core->detailedLogs = Config::shouldShowDetailedLogs();
    if (auto base = baseAddress(s.mainServerHost, s.mainServerPort)) {
        core->mainServerClient = std::make_shared<MyHTTPClient>(*base, s.client);
    } else {
        // The component stays usable without a main client: world requests can still work, while
        // each main server request throws in runWithSlot.
        MyTaskManager::reportException(std::runtime_error("NetworkManager: the main server host setting '" +
                                                          s.mainServerHost +
                                                          "' is not a host name or address"));
    }
    // Taken once, so the task manager must be registered before this component wakes. Otherwise
    // queues stays null and retries go on without posting the overlay.
    if (CoreServices::S && CoreServices::S->myTaskManager)
        core->queues = CoreServices::S->myTaskManager->callbackQueues();
}

void NetworkManager::update(float) {
    // Both values are read before locking, which keeps the lock short for the pool threads.
    const int64_t now = engine().nowMs();
    const bool detailed = Config::shouldShowDetailedLogs();
    {
        std::lock_guard lock(core->lock);
        core->engineNowMs = now;
        core->detailedLogs = detailed;
    }
    // Retry waits compare their due time with engineNowMs and have no timeout of their own, so
    // without this wake-up in each frame they would not end.
    core->changed.notify_all();
}

void NetworkManager::onDestroy() {
    if (!core) return;
    std::unique_lock lock(core->lock);
    // Set before the clients are disposed, so that a request whose exchange breaks off finds the
    // flag and returns instead of starting a retry.
    core->stopping = true;
    for (auto* c : {core->mainServerClient.get(), core->gameServerClient.get()})
        if (c) c->Dispose();
    core->changed.notify_all();
    // Running exchanges notice the disposal within about a second; wait for them so nothing of this
    // run is still on the wire when the app goes on without it.
    core->changed.wait_for(lock, std::chrono::seconds(5), [&] { return core->inside == 0; });
}

// The cover is created inactive, so it stays hidden until a caller activates it.
engine::GameObject* NetworkManager::buildLongOperationLoadingScreen(engine::GameObject& parent) {
    engine::GameObject* cover = parent.engine().createObject("LongOperationLoadingScreen", &parent);
    cover->setActive(false);
    return cover;
}

// ---- requests

void NetworkManager::runWithSlot(const std::shared_ptr<Core>& core, bool mainServer, const std::string& route,
                                 bool retry, const std::function<Attempt(MyHTTPClient&)>& attempt) {
    // The retry wait needs the frames of the main thread, so a request there would wait forever.
    if (std::this_thread::get_id() == core->mainThread)
        throw std::logic_error("NetworkManager: request of " + route +
                               " on the main thread; start it on the pool");
    {
        std::unique_lock lock(core->lock);
        // Counted before the wait for a slot, so the shutdown wait also covers calls that are
        // still queued.
        ++core->inside;
        core->changed.wait(lock, [&] { return core->stopping || core->freeSlots > 0; });
        // No slot was taken yet and Release does not exist, so only the inside count is undone by
        // hand. The attempt never ran, which leaves the caller its initial -1 answer.
        if (core->stopping) {
            --core->inside;
            core->changed.notify_all();
            return;
        }
        --core->freeSlots;
    }
    // Gives the slot back on return and on exception alike. The notification must reach all
    // waiters, because slot, retry and shutdown waits share one condition variable and a single
    // wake-up could go to one whose condition is still false.
    struct Release {
        Core& c;
        ~Release() {
            {
                std::lock_guard lock(c.lock);
                ++c.freeSlots;
                --c.inside;
            }
            c.changed.notify_all();
        }
    } release{*core};

    for (;;) {
        // Fetched again on each pass, so a retry uses the client of a world joined in the
        // meantime. The local shared pointer keeps the client alive during the exchange even if it
        // is replaced.
        std::shared_ptr<MyHTTPClient> client;
        {
            std::lock_guard lock(core->lock);
            client = mainServer ? core->mainServerClient : core->gameServerClient;
        }
        if (!client) {
            throw std::runtime_error(mainServer ? "NO MAIN SERVER CLIENT for " + route
                                                : "NO WORLD JOINED: world request " + route);
        }
        // Runs without the lock, since the exchange blocks and update needs the lock in every
        // frame.
        const Attempt tried = attempt(*client);
        // Only -1, no answer, leads to a retry. An error status such as 500 is an answer and goes
        // back to the caller.
        if (tried.status != -1 || !retry) return;

        bool detailed;
        std::shared_ptr<CallbackQueues> queues;
        RequestNotices* notices;
        engine::LifeToken noticesAlive;
        {
            // One locked section copies what the notices need, so the pointer matches its life
            // token and nothing is posted once shutdown has begun.
            std::lock_guard lock(core->lock);
            if (core->stopping) return;
            detailed = core->detailedLogs;
            queues = core->queues;
            notices = core->notices;
            noticesAlive = core->noticesAlive;
        }
        if (detailed) {
            // Says why, so a refused certificate does not read like a network that is down.
            const std::string why = tried.failure.empty() ? "" : " (" + tried.failure + ")";
            MyTaskManager::reportException(std::runtime_error("TIMEOUT: " + route + why));
        }
        if (queues && notices) {
            // This is a pool thread, so the overlay call is queued for the main thread. The token
            // is checked there because the notices object may be destroyed before the drain.
            queues->addInstant([notices] { notices->enterNoConnectionMode(); },
                               [noticesAlive] { return noticesAlive.alive(); });
        }
        std::unique_lock lock(core->lock);
        // Counts from the last published frame: with the clock at 10,000 the retry is due at
        // 13,000, so a frame at 12,990 wakes the wait in vain and one at 13,006 ends it. If frames
        // stop, the wait lasts until they resume or shutdown begins.
        const int64_t due = core->engineNowMs + RETRY_DELAY_MS;
        core->changed.wait(lock, [&] { return core->stopping || core->engineNowMs >= due; });
        if (core->stopping) return;
    }
}

WebanswerSmall NetworkManager::requestOn(const std::shared_ptr<Core>& core, bool mainServer,
                                         const std::string& route, const std::optional<std::string>& postBody,
                                         bool retryOnTimeout) {
    // Starts as a no-answer, so a call ended by shutdown before its first attempt returns -1. Each
    // attempt overwrites it, and the last one is what the caller gets.
    WebanswerSmall answer(route, std::nullopt, -1);
    runWithSlot(core, mainServer, route, retryOnTimeout, [&](MyHTTPClient& client) {
        answer = client.request(route, postBody);
        return Attempt{answer.responseCode, answer.failure};
    });
    return answer;
}

WebanswerSmall NetworkManager::request(bool mainServer, const std::string& route,
                                       const std::optional<std::string>& postBody, bool retryOnTimeout) {
    // A copy, so the shared state outlives this manager while the request still releases its slot.
    const std::shared_ptr<Core> keep = core;
    return requestOn(keep, mainServer, route, postBody, retryOnTimeout);
}

NetworkManager::Requests NetworkManager::requests() const {
    Requests r;
    r.core = core;
    return r;
}

WebanswerSmall NetworkManager::Requests::request(bool mainServer, const std::string& route,
                                                 const std::optional<std::string>& postBody,
                                                 bool retryOnTimeout) const {
    if (!core)
        throw std::logic_error("NetworkManager: a request of " + route + " before the request layer woke");
    return requestOn(core, mainServer, route, postBody, retryOnTimeout);
}

std::pair<RequestNotices*, engine::LifeToken> NetworkManager::noticesOf(const Core& core) {
    // Both values are copied under one lock, so a concurrent setNotices cannot pair an old pointer
    // with a new token.
    std::lock_guard lock(core.lock);
    return {core.notices, core.noticesAlive};
}

// ---- clients and tokens

void NetworkManager::setMainServerAuth(std::optional<std::string> token) {
    std::shared_ptr<MyHTTPClient> client;
    {
        std::lock_guard lock(core->lock);
        client = core->mainServerClient;
    }
    if (client) client->setAuth(std::move(token));
    // Comes after the token is set, so requests started from here already carry it. The lock is
    // released by then, because std::mutex cannot be locked twice by one thread and the started
    // code may come back into this class.
    if (CoreServices::S) CoreServices::S->activatePostAuth();
}

void NetworkManager::setGameServer(const GameServerInstance& instance, std::optional<std::string> token) {
    std::shared_ptr<MyHTTPClient> fresh;
    if (auto base = baseAddress(instance.ip, instance.port)) {
        fresh = std::make_shared<MyHTTPClient>(*base, settings().client);
        // The token is set before the client is published below, so no request can pick up the new
        // client without it.
        fresh->setAuth(std::move(token));
    } else {
        MyTaskManager::reportException(std::runtime_error("WORLD ADDRESS REFUSED: world " +
                                                          std::to_string(instance.id) + " port " +
                                                          std::to_string(instance.port)));
    }
    std::shared_ptr<MyHTTPClient> old;
    {
        std::lock_guard lock(core->lock);
        // Client, address and chat port change in one locked section, so chatPeerSource cannot mix
        // two worlds. A refused address, for example one with port 0, stores a null client here,
        // and later world requests throw.
        old = std::exchange(core->gameServerClient, fresh);
        core->worldIp = instance.ip;
        core->worldChatPort = instance.chatPort;
    }
    // Disposed only after the swap: a request cut off by this finds the new client when it
    // retries.
    if (old) old->Dispose();
    gameServerInstance = instance;
    if (gameServerSet) gameServerSet(instance);
}

// Null until the first setGameServer. The pointer leads into this component, and a later
// setGameServer overwrites the instance behind it, so copy what must last.
const GameServerInstance* NetworkManager::getCurrentGameServerInstance() const {
    return gameServerInstance ? &*gameServerInstance : nullptr;
}

std::optional<std::string> NetworkManager::getChatBearerToken() const {
    std::lock_guard lock(core->lock);
    return core->gameServerClient ? core->gameServerClient->bearerToken() : std::nullopt;
}

std::function<NetworkManager::ChatPeer()> NetworkManager::chatPeerSource() const {
    // Captures the Core rather than this component, which is why the reader works after the
    // manager is gone. Before a world is set it gives an empty address, port 0 and no token.
    return [core = core]() {
        std::lock_guard lock(core->lock);
        ChatPeer peer;
        peer.ip = core->worldIp;
        peer.chatPort = core->worldChatPort;
        if (core->gameServerClient) peer.token = core->gameServerClient->bearerToken();
        return peer;
    };
}

bool NetworkManager::isServerHost(const std::string& host) {
    return urlHost(host).has_value();
}

int NetworkManager::getRunningRequestCount() const {
    std::lock_guard lock(core->lock);
    // With one free slot of 4 this gives 3. Calls still waiting for a slot are not included,
    // although Core counts them in inside.
    return MAX_CONCURRENT_REQUESTS - core->freeSlots;
}

void NetworkManager::setNotices(RequestNotices* notices, engine::LifeToken noticesAlive) {
    // Needs the Core, so awake must have run first.
    std::lock_guard lock(core->lock);
    core->notices = notices;
    core->noticesAlive = std::move(noticesAlive);
}
