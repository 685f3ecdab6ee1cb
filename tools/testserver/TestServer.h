#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testserver/Certificates.h"

namespace httplib {
class SSLServer;
}

namespace testserver {

// One request as it arrived: the route below "/api/", the method, every header (names as sent) and the
// body, byte for byte.
struct RecordedRequest {
    std::string route;
    std::string method;
    std::multimap<std::string, std::string> headers;
    std::string body;

    // The first header of that name, compared without letter case.
    std::optional<std::string> header(const std::string& name) const;
    // The token of an "Authorization: Bearer <token>" header; none without one.
    std::optional<std::string> bearerToken() const;
};

// What a route answers: a status, a body and its media type.
struct Reply {
    int status = 200;
    std::string body;
    std::string contentType = "application/json; charset=utf-8";
};

// How the next requests of one route are answered instead of by its handler.
struct RouteScript {
    enum class Kind {
        ANSWER,     // the script's status and body
        DROP,       // headers, then the connection closes: the client gets no answer
        MALFORMED,  // the handler's status with a body that is not JSON
        TRUNCATED,  // the handler's answer cut to `truncateAt` bytes, sent as a complete answer
    };
    Kind kind = Kind::ANSWER;
    int status = 200;
    std::string body;
    std::string contentType = "application/json; charset=utf-8";
    int delayMs = 0;  // wait before answering (real time)
    int times = -1;   // how many requests it serves; -1: until cleared
    size_t truncateAt = 0;
    bool chunked = false;  // the body in pieces, without announcing its length

    static RouteScript answer(int status, std::string body = "");
    static RouteScript binary(std::string bytes);  // 200, "application/octet-stream"
    static RouteScript drop();
    static RouteScript malformed();
    static RouteScript truncated(size_t bytes);
    static RouteScript slow(int delayMs);  // the handler's answer, later
    RouteScript& after(int ms) {
        delayMs = ms;
        return *this;
    }
    RouteScript& count(int n) {
        times = n;
        return *this;
    }
    RouteScript& inChunks() {
        chunked = true;
        return *this;
    }
};

// A local HTTPS server for the client's tests and its default run: it serves "/api/<route>" on loopback
// with a certificate of the given authority, records every request, and answers each route from its
// handler unless a script says otherwise. Unknown routes answer 404. Handlers and scripts run on the
// server's threads; everything here may be called from any thread.
class TestServer {
public:
    using Handler = std::function<Reply(const RecordedRequest&)>;

    TestServer(std::string name, const Certificates& certs);
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    // Listens on 127.0.0.1 at `port` (0: a free one) and returns the port; throws std::runtime_error
    // when the port cannot be had. After stop() it can start again, on the same port.
    int start(int port = 0);
    void stop();
    bool running() const;
    int port() const { return listenPort; }
    const std::string& name() const { return serverName; }

    void handle(const std::string& route, Handler handler);
    void script(const std::string& route, RouteScript script);  // queued after the route's others
    void clearScripts();

    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requests(const std::string& route) const;
    size_t requestCount(const std::string& route) const;
    void clearRequests();
    // Waits (real time) until `route` has been asked at least `n` times.
    bool waitForRequests(const std::string& route, size_t n, std::chrono::milliseconds timeout) const;

    // Requests being answered now, and the most at once since the last reset.
    int inFlight() const;
    int maxInFlight() const;
    void resetMaxInFlight();

private:
    struct Answer;
    Answer answer(const RecordedRequest& req);

    const std::string serverName;
    std::unique_ptr<httplib::SSLServer> server;
    std::thread listener;
    int listenPort = 0;

    mutable std::mutex mutex;
    mutable std::condition_variable arrived;
    std::map<std::string, Handler> handlers;
    std::map<std::string, std::deque<RouteScript>> scripts;
    std::vector<RecordedRequest> recorded;
    int running_ = 0;
    int maxRunning = 0;
};

}  // namespace testserver
