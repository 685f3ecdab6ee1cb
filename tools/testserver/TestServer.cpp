#include "testserver/TestServer.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace testserver {

namespace {

bool sameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The server library files the peer's address under these names; no client sent them.
bool addedByServer(const std::string& name) {
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

}  // namespace

std::optional<std::string> RecordedRequest::header(const std::string& name) const {
    for (const auto& [k, v] : headers)
        if (sameName(k, name)) return v;
    return std::nullopt;
}

std::optional<std::string> RecordedRequest::bearerToken() const {
    auto auth = header("Authorization");
    constexpr std::string_view scheme = "Bearer ";
    if (!auth || auth->compare(0, scheme.size(), scheme) != 0) return std::nullopt;
    return auth->substr(scheme.size());
}

RouteScript RouteScript::answer(int status, std::string body) {
    RouteScript s;
    s.status = status;
    s.body = std::move(body);
    return s;
}

RouteScript RouteScript::binary(std::string bytes) {
    RouteScript s = answer(200, std::move(bytes));
    s.contentType = "application/octet-stream";
    return s;
}

RouteScript RouteScript::drop() {
    RouteScript s;
    s.kind = Kind::DROP;
    return s;
}

RouteScript RouteScript::malformed() {
    RouteScript s;
    s.kind = Kind::MALFORMED;
    return s;
}

RouteScript RouteScript::truncated(size_t bytes) {
    RouteScript s;
    s.kind = Kind::TRUNCATED;
    s.truncateAt = bytes;
    return s;
}

RouteScript RouteScript::slow(int delayMs) {
    RouteScript s;
    s.kind = Kind::TRUNCATED;
    s.truncateAt = std::string::npos;  // the handler's whole answer
    s.delayMs = delayMs;
    return s;
}

struct TestServer::Answer {
    Reply reply;
    bool drop = false;
    bool chunked = false;
    int delayMs = 0;
};

TestServer::TestServer(std::string name, const Certificates& certs) : serverName(std::move(name)) {
    server = std::make_unique<httplib::SSLServer>(certs.serverCertificate(), certs.serverKey());
    // Small answers would otherwise wait for the peer's delayed acknowledgement (about 40 ms each).
    server->set_tcp_nodelay(true);
    if (!server->is_valid()) throw std::runtime_error("test server " + serverName + ": TLS set-up failed");
    auto dispatch = [this](const httplib::Request& req, httplib::Response& res) {
        RecordedRequest r;
        r.route = req.matches[1];
        r.method = req.method;
        for (const auto& [k, v] : req.headers)
            if (!addedByServer(k)) r.headers.emplace(k, v);
        r.body = req.body;
        {
            std::lock_guard lock(mutex);
            recorded.push_back(r);
            maxRunning = std::max(maxRunning, ++running_);
        }
        arrived.notify_all();
        Answer a = answer(r);
        if (a.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(a.delayMs));
        {
            std::lock_guard lock(mutex);
            --running_;
        }
        if (a.drop) {
            // The status line and headers go out, then the connection closes before the body.
            res.set_content_provider(1, "application/json",
                                     [](size_t, size_t, httplib::DataSink&) { return false; });
            return;
        }
        res.status = a.reply.status;
        if (a.chunked) {
            auto body = std::make_shared<std::string>(std::move(a.reply.body));
            res.set_chunked_content_provider(
                a.reply.contentType, [body](size_t offset, httplib::DataSink& sink) {
                    constexpr size_t piece = 65'536;
                    if (offset < body->size()) {
                        if (!sink.write(body->data() + offset, std::min(piece, body->size() - offset)))
                            return false;
                    } else {
                        sink.done();
                    }
                    return true;
                });
            return;
        }
        res.set_content(a.reply.body, a.reply.contentType);
    };
    server->Get("/api/(.*)", dispatch);
    server->Post("/api/(.*)", dispatch);
    server->set_keep_alive_timeout(2);
}

TestServer::~TestServer() {
    stop();
}

int TestServer::start(int port) {
    if (listener.joinable()) return listenPort;
    if (port == 0) {
        listenPort = server->bind_to_any_port("127.0.0.1");
        if (listenPort < 0) throw std::runtime_error("test server " + serverName + ": no free port");
    } else {
        if (!server->bind_to_port("127.0.0.1", port))
            throw std::runtime_error("test server " + serverName + ": port " + std::to_string(port) +
                                     " taken");
        listenPort = port;
    }
    listener = std::thread([this] { server->listen_after_bind(); });
    // stop() only reaches a server that is already listening.
    while (!server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return listenPort;
}

void TestServer::stop() {
    if (!listener.joinable()) return;
    server->stop();
    listener.join();
}

bool TestServer::running() const {
    return listener.joinable();
}

void TestServer::handle(const std::string& route, Handler handler) {
    std::lock_guard lock(mutex);
    handlers[route] = std::move(handler);
}

void TestServer::script(const std::string& route, RouteScript s) {
    std::lock_guard lock(mutex);
    scripts[route].push_back(std::move(s));
}

void TestServer::clearScripts() {
    std::lock_guard lock(mutex);
    scripts.clear();
}

TestServer::Answer TestServer::answer(const RecordedRequest& req) {
    std::optional<RouteScript> s;
    Handler handler;
    {
        std::lock_guard lock(mutex);
        if (auto it = scripts.find(req.route); it != scripts.end() && !it->second.empty()) {
            s = it->second.front();
            if (it->second.front().times > 0 && --it->second.front().times == 0) it->second.pop_front();
        }
        if (auto it = handlers.find(req.route); it != handlers.end()) handler = it->second;
    }
    auto handled = [&] {
        if (!handler) return Reply{404, "unknown route " + req.route, "text/plain; charset=utf-8"};
        try {
            return handler(req);
        } catch (const std::exception& e) {
            return Reply{500, std::string("handler failed: ") + e.what(), "text/plain; charset=utf-8"};
        }
    };
    Answer a;
    if (!s) {
        a.reply = handled();
        return a;
    }
    a.delayMs = s->delayMs;
    a.chunked = s->chunked;
    switch (s->kind) {
        case RouteScript::Kind::ANSWER:
            a.reply = Reply{s->status, s->body, s->contentType};
            break;
        case RouteScript::Kind::DROP:
            a.drop = true;
            break;
        case RouteScript::Kind::MALFORMED:
            a.reply = handled();
            a.reply.body = "{\"Item1\": [1, 2,";
            break;
        case RouteScript::Kind::TRUNCATED:
            a.reply = handled();
            if (s->truncateAt < a.reply.body.size()) a.reply.body.resize(s->truncateAt);
            break;
    }
    return a;
}

std::vector<RecordedRequest> TestServer::requests() const {
    std::lock_guard lock(mutex);
    return recorded;
}

std::vector<RecordedRequest> TestServer::requests(const std::string& route) const {
    std::lock_guard lock(mutex);
    std::vector<RecordedRequest> out;
    for (const auto& r : recorded)
        if (r.route == route) out.push_back(r);
    return out;
}

size_t TestServer::requestCount(const std::string& route) const {
    std::lock_guard lock(mutex);
    return static_cast<size_t>(std::count_if(recorded.begin(), recorded.end(),
                                             [&](const RecordedRequest& r) { return r.route == route; }));
}

void TestServer::clearRequests() {
    std::lock_guard lock(mutex);
    recorded.clear();
}

bool TestServer::waitForRequests(const std::string& route, size_t n,
                                 std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex);
    return arrived.wait_for(lock, timeout, [&] {
        return static_cast<size_t>(
                   std::count_if(recorded.begin(), recorded.end(),
                                 [&](const RecordedRequest& r) { return r.route == route; })) >= n;
    });
}

int TestServer::inFlight() const {
    std::lock_guard lock(mutex);
    return running_;
}

int TestServer::maxInFlight() const {
    std::lock_guard lock(mutex);
    return maxRunning;
}

void TestServer::resetMaxInFlight() {
    std::lock_guard lock(mutex);
    maxRunning = running_;
}

}  // namespace testserver
