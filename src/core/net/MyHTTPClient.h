#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/net/TypedWebanswerSmall.h"
#include "core/net/WebanswerSmall.h"

// One HTTPS client bound to one base address ("https://host:port/api/") and one bearer token. Turns one
// request into one answer record and never throws: every transport failure (name, connection,
// certificate, time limit, reading the body, a body over the size limit) is the no-answer -1, with the
// transfer library's error text in `failure`. The server certificate is always validated (chain to a
// trusted root, host name, dates); `caFile` only chooses which roots are trusted. A refused certificate
// or trust store and an answer over the limit are reported each time they happen, since retrying does
// not mend them. Requests block their thread: call them on pool threads, never on the main thread.
class MyHTTPClient {
public:
    struct Options {
        std::string caFile;                 // PEM bundle of trusted roots; empty: the system's store
        int64_t connectTimeoutMs = 10'000;  // 0: the library's own limit
        int64_t totalTimeoutMs = 30'000;    // whole exchange; 0: none
        // Largest body kept; a larger answer is dropped as it arrives; 0: none. Far above the largest
        // real answer (a whole world's configuration or tile delta is a few MiB).
        int64_t maxAnswerBytes = 64LL << 20;
    };

    MyHTTPClient(std::string baseAddress, Options options);
    ~MyHTTPClient();
    MyHTTPClient(const MyHTTPClient&) = delete;
    MyHTTPClient& operator=(const MyHTTPClient&) = delete;

    // Every later request carries "Authorization: Bearer <token>" ("Bearer" alone for no token). Before
    // the first call requests carry no such header. Safe while requests run: each sends the value
    // current when it started.
    void setAuth(std::optional<std::string> token);
    std::optional<std::string> bearerToken() const;

    // GET without a body, or POST of the body as UTF-8 "application/json".
    WebanswerSmall request(const std::string& route, const std::optional<std::string>& postBody);

    // The same exchange; a 200 body is read into a new T. A body that ends early, leaves bytes behind
    // or does not fit T is reported and answered as a no-answer (-1, no content).
    template <class T>
    TypedWebanswerSmall<T> requestBinary(const std::string& route,
                                         const std::optional<std::string>& postBody) {
        Exchange ex = exchange(route, postBody);
        TypedWebanswerSmall<T> out(route, nullptr, ex.answered ? ex.status : -1);
        if (!ex.answered) {
            out.failure = std::move(ex.failure);
        } else if (ex.status == 200) {
            auto record = std::make_shared<T>();
            if (decodeBinary(route, ex.body, *record, out.failure)) {
                out.content = std::move(record);
            } else {
                out.responseCode = -1;
            }
        }
        return out;
    }

    // Ends the client: running requests end as no-answers, later ones answer -1 at once.
    void Dispose();
    bool disposed() const { return isDisposed.load(); }

    const std::string& baseAddress() const { return base; }

private:
    struct Exchange {
        bool answered = false;
        int32_t status = -1;
        std::string body;
        std::string contentType;
        std::string failure;  // when not answered
    };
    struct Share;

    Exchange exchange(const std::string& route, const std::optional<std::string>& postBody);
    // Reads the body into the record; false with the reason in `failure` (reported) when it does not fit.
    static bool decodeBinary(const std::string& route, std::string_view body, IBinarySerializable& record,
                             std::string& failure);

    const std::string base;
    const Options options;
    std::unique_ptr<Share> client;  // the connection, TLS-session and name caches shared by requests

    mutable std::mutex authMutex;
    bool authSet = false;
    std::optional<std::string> bearerTokenValue;
    std::atomic<bool> isDisposed{false};
};
