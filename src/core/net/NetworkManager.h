#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/net/GameServerInstance.h"
#include "core/net/MyHTTPClient.h"
#include "core/net/ResponsibleBehaviour.h"
#include "core/net/TypedWebanswerSmall.h"
#include "core/net/WebanswerSmall.h"
#include "engine/LifeToken.h"

class RequestNotices;
namespace engine {
class GameObject;
}

// The app-wide gate of every request (held by the registry G): one HTTPS client for the main server and
// one for the joined world, at most MAX_CONCURRENT_REQUESTS requests at a time, and a request that got
// no answer repeated every RETRY_DELAY_MS of engine time while the no-connection overlay shows.
// request/requestBinary block their thread: call them on pool threads (startAsync), never on the main
// thread. They report nothing themselves; requestWithCallbackOnMe of ResponsibleBehaviour does.
class NetworkManager final : public ResponsibleBehaviour {
    struct Core;  // what requests share with the component; below

public:
    static constexpr int MAX_CONCURRENT_REQUESTS = 4;
    static constexpr int64_t RETRY_DELAY_MS = 3'000;

    // Settings of the build, read when the component wakes and when a world client is made.
    struct Settings {
        std::string mainServerHost;  // host name or address; empty: not set
        int mainServerPort = 8090;
        MyHTTPClient::Options client;  // trusted roots and time limits of both clients
    };
    static void setSettings(Settings settings);
    static Settings settings();

    // Full-screen cover shown by the purchase flow and the platform sign-in while they wait; the
    // request layer itself does not use it. Built by buildLongOperationLoadingScreen.
    engine::GameObject* longOperationLoadingScreen = nullptr;

    // Pool thread. One request with a slot and retries; the answer, never an exception for a server
    // failure. Throws only when a world request is made before any world was joined.
    WebanswerSmall request(bool mainServer, const std::string& route,
                           const std::optional<std::string>& postBody = std::nullopt,
                           bool retryOnTimeout = true);
    template <class T>
    TypedWebanswerSmall<T> requestBinary(bool mainServer, const std::string& route,
                                         const std::optional<std::string>& postBody = std::nullopt,
                                         bool retryOnTimeout = true) {
        TypedWebanswerSmall<T> answer(route, nullptr, -1);
        const std::shared_ptr<Core> keep = core;  // outlives this manager while the slot is released
        runWithSlot(keep, mainServer, route, retryOnTimeout, [&](MyHTTPClient& client) {
            answer = client.template requestBinary<T>(route, postBody);
            return Attempt{answer.responseCode, answer.failure};
        });
        return answer;
    }

    // A pool task's way to the servers, taken on the main thread: the slots and clients of this
    // manager, also after it is gone (its requests then end at once as no-answers), so the task never
    // reads the registry. An empty one (made before the manager woke) throws as a world request
    // without a world does.
    class Requests {
    public:
        // Pool thread. As NetworkManager::request.
        WebanswerSmall request(bool mainServer, const std::string& route,
                               const std::optional<std::string>& postBody = std::nullopt,
                               bool retryOnTimeout = true) const;
        explicit operator bool() const { return core != nullptr; }

    private:
        friend class NetworkManager;
        std::shared_ptr<Core> core;
    };
    Requests requests() const;

    // Main thread. Sets the main client's bearer token, then lets the registry start what needs a
    // signed-in player.
    void setMainServerAuth(std::optional<std::string> token);
    // Main thread. Replaces the world client (the old one is disposed: its running requests end as
    // no-answers and a waiting retry goes to the new world) and keeps the instance. An address or port
    // that cannot be a server's leaves no world client and is reported.
    void setGameServer(const GameServerInstance& instance, std::optional<std::string> token);
    // Told at the end of every setGameServer (the crash reporting keys its reports with the world);
    // the crash reporting, which itself uses this component, installs it at start-up
    // (ReportingSetup::installHooks). Main thread.
    static inline std::function<void(const GameServerInstance&)> gameServerSet;
    const GameServerInstance* getCurrentGameServerInstance() const;
    std::optional<std::string> getChatBearerToken() const;

    // Where the joined world's chat channel is and the token it takes first, as they are now.
    struct ChatPeer {
        std::string ip;  // an address or a host name, as the world record gives it
        int32_t chatPort = 0;
        std::optional<std::string> token;  // the world client's bearer token
    };
    // Main thread: a reader of the chat peer that any thread may call at any time, also after this
    // manager is gone (it then gives what was last set), so the chat's socket thread reads the
    // address, the port and a renewed token at every connection attempt.
    std::function<ChatPeer()> chatPeerSource() const;
    // Whether a server's address from outside may be used: a host name or an IPv4 address (letters,
    // digits, '.', '-'), or an IPv6 address.
    static bool isServerHost(const std::string& host);
    // Requests that hold a slot, including those waiting to retry. Any thread.
    int getRunningRequestCount() const;

    // Main thread. Where the error toast and the no-connection overlay go (the toast manager), with
    // the lifetime of that object. Without it they are not shown.
    void setNotices(RequestNotices* notices, engine::LifeToken noticesAlive);

    static engine::GameObject* buildLongOperationLoadingScreen(engine::GameObject& parent);

    void awake() override;
    void update(float dt) override;
    void onDestroy() override;

private:
    friend class ResponsibleBehaviour;
    // How one exchange ended: its status, and for -1 why.
    struct Attempt {
        int32_t status = -1;
        std::string failure;
    };

    // Waits for a slot, runs `attempt` on the current client of the server and repeats it while it
    // answers -1 and `retry` holds; the slot is released on every way out.
    static void runWithSlot(const std::shared_ptr<Core>& core, bool mainServer, const std::string& route,
                            bool retry, const std::function<Attempt(MyHTTPClient&)>& attempt);
    static WebanswerSmall requestOn(const std::shared_ptr<Core>& core, bool mainServer,
                                    const std::string& route, const std::optional<std::string>& postBody,
                                    bool retryOnTimeout);
    // The toast manager as last set, for posting the error toast of a request.
    static std::pair<RequestNotices*, engine::LifeToken> noticesOf(const Core& core);

    std::shared_ptr<Core> core;
    std::optional<GameServerInstance> gameServerInstance;
};
