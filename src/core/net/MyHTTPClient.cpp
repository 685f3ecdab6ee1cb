/*
 * Runs blocking HTTPS exchanges over libcurl and turns each into an answer record, as text or as a
 * decoded binary record. Both forms go through exchange, which builds a fresh easy handle per
 * request, streams the body into a size-limited sink and sorts the outcome into a status or a
 * failure text. request then converts the text to UTF-8, while decodeBinary fills a record and
 * insists that the whole body was used. Requests of one client share a curl share handle, the
 * token under a mutex, and an atomic disposed flag that the progress callback polls.
 */
#include "core/net/MyHTTPClient.h"

#include <curl/curl.h>
#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <mutex>
#include <stdexcept>

#include "core/net/MyTaskManager.h"
#include "platform/CrashReporter.h"

namespace {

// curl_global_init has to run before other curl calls; call_once also makes clients constructed at
// the same time wait until it is done.
void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Where a body arrives: kept up to the limit; one byte more ends the transfer.
struct BodySink {
    std::string& body;
    const size_t limit;
    bool overLimit = false;
};

size_t collectBody(char* data, size_t size, size_t n, void* user) {
    auto* sink = static_cast<BodySink*>(user);
    const size_t bytes = size * n;
    // The body never grows past the limit, so the subtraction cannot wrap, whereas adding bytes to
    // the size could. With a limit of 10 and 8 bytes held, a chunk of 2 is kept and a chunk of 3
    // stops the transfer.
    if (bytes > sink->limit - sink->body.size()) {
        sink->overLimit = true;
        return 0;  // fewer bytes taken than given: the transfer stops with a write error
    }
    sink->body.append(data, bytes);
    return bytes;
}

// Failures that no retry mends: the server's certificate was refused, or the trust store is unusable.
bool certificateFailure(CURLcode rc) {
    switch (rc) {
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return true;
        default:
            return false;
    }
}

// The transfer library's words for a failure, cut short: they name hosts, ports, files and reasons,
// never a header or a body.
constexpr size_t MAX_FAILURE_BYTES = 256;

void report(const std::string& message) {
    MyTaskManager::reportException(std::runtime_error(message));
}

// Ends a running transfer once its client was disposed.
int abortWhenDisposed(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A nonzero result makes curl abort the transfer, and exchange then finds the flag set and
    // names the disposal as the reason.
    return static_cast<const std::atomic<bool>*>(user)->load() ? 1 : 0;
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The charset parameter of a media type, lower case; empty when there is none.
std::string charsetOf(const std::string& contentType) {
    const std::string ct = lower(contentType);
    auto at = ct.find("charset=");
    if (at == std::string::npos) return {};
    // 8 is the length of "charset=". For text/html; charset="ISO-8859-1"; x=y the steps give
    // "iso-8859-1" with its quotes, then iso-8859-1.
    std::string cs = ct.substr(at + 8);
    cs = cs.substr(0, cs.find_first_of("; \t"));
    if (cs.size() >= 2 && cs.front() == '"' && cs.back() == '"') cs = cs.substr(1, cs.size() - 2);
    return cs;
}

// The body as UTF-8: converted from the character set the answer declares, else taken as UTF-8. A set
// the system cannot convert, or bytes that do not fit it, leave the body as it came; a reader of the
// text then rejects what it cannot read.
std::string decodeText(std::string body, const std::string& contentType) {
    const std::string cs = charsetOf(contentType);
    if (cs.empty() || cs == "utf-8" || cs == "utf8" || cs == "us-ascii" || body.empty()) return body;
    iconv_t cd = iconv_open("UTF-8", cs.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return body;
    // A UTF-8 character takes at most four bytes, hence the factor. Should a conversion still need
    // more room, iconv fails and the body is returned unconverted.
    std::string out(body.size() * 4, '\0');
    char* in = body.data();
    size_t inLeft = body.size();
    char* dst = out.data();
    size_t outLeft = out.size();
    const size_t rc = iconv(cd, &in, &inLeft, &dst, &outLeft);
    iconv_close(cd);
    // Only a complete conversion counts. iconv advances in and inLeft but does not change the
    // input bytes, so body is still whole here.
    if (rc == static_cast<size_t>(-1) || inLeft != 0) return body;
    // Cuts the unused tail: three ISO-8859-1 bytes with one accented letter get a 12-byte buffer,
    // fill 4 and leave outLeft at 8.
    out.resize(out.size() - outLeft);
    return out;
}

}  // namespace

// Owns the curl share handle that exchange attaches to every request. Curl calls back with this
// object as user data, so it must stay at one address, which the unique_ptr holding it ensures.
struct MyHTTPClient::Share {
    CURLSH* handle = nullptr;
    // One mutex per kind of shared data, indexed by curl's own constant, so work on the name cache
    // does not block the TLS sessions.
    std::mutex locks[CURL_LOCK_DATA_LAST];

    Share() {
        handle = curl_share_init();
        if (!handle) throw std::runtime_error("HTTPS client: no share handle");
        curl_share_setopt(
            handle, CURLSHOPT_LOCKFUNC, +[](CURL*, curl_lock_data d, curl_lock_access, void* u) {
                static_cast<Share*>(u)->locks[d].lock();
            });
        curl_share_setopt(
            handle, CURLSHOPT_UNLOCKFUNC,
            +[](CURL*, curl_lock_data d, void* u) { static_cast<Share*>(u)->locks[d].unlock(); });
        curl_share_setopt(handle, CURLSHOPT_USERDATA, this);
        curl_share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        curl_share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    }
    ~Share() { curl_share_cleanup(handle); }
};

MyHTTPClient::MyHTTPClient(std::string baseAddress, Options options)
    : base(std::move(baseAddress)), options(std::move(options)) {
    // Must come before Share is built, because its constructor already calls curl.
    initCurlOnce();
    client = std::make_unique<Share>();
}

MyHTTPClient::~MyHTTPClient() {
    Dispose();
}

void MyHTTPClient::setAuth(std::optional<std::string> token) {
    std::lock_guard lock(authMutex);
    // Stays true even when the token is empty: that is how exchange tells "Bearer" alone from no
    // header at all.
    authSet = true;
    bearerTokenValue = std::move(token);
}

std::optional<std::string> MyHTTPClient::bearerToken() const {
    std::lock_guard lock(authMutex);
    return bearerTokenValue;
}

void MyHTTPClient::Dispose() {
    // Only raises the flag and does not wait; a running transfer ends when curl next calls the
    // progress callback.
    isDisposed.store(true);
}

WebanswerSmall MyHTTPClient::request(const std::string& route, const std::optional<std::string>& postBody) {
    Exchange ex = exchange(route, postBody);
    // Any HTTP status, 404 or 500 included, counts as answered and keeps its body; only a failed
    // exchange takes this branch.
    if (!ex.answered) {
        WebanswerSmall none(route, std::nullopt, -1);
        none.failure = std::move(ex.failure);
        return none;
    }
    return WebanswerSmall(route, decodeText(std::move(ex.body), ex.contentType), ex.status);
}

MyHTTPClient::Exchange MyHTTPClient::exchange(const std::string& route,
                                              const std::optional<std::string>& postBody) {
    Exchange ex;
    if (isDisposed.load()) {
        ex.failure = "the client was disposed";
        return ex;
    }
    CURL* curl = curl_easy_init();
    if (!curl) {
        ex.failure = "no transfer handle";
        return ex;
    }

    curl_slist* headers = nullptr;
    {
        // The lock covers only the building of the header, so setAuth never waits for a transfer.
        // curl_slist_append copies the text, so the temporary string may go.
        std::lock_guard lock(authMutex);
        if (authSet) {
            const std::string value = bearerTokenValue ? "Bearer " + *bearerTokenValue : "Bearer";
            headers = curl_slist_append(headers, ("Authorization: " + value).c_str());
        }
    }
    // Only the headers the exchange needs: no "Accept", no "Expect: 100-continue".
    headers = curl_slist_append(headers, "Accept:");
    headers = curl_slist_append(headers, "Expect:");
    if (postBody) headers = curl_slist_append(headers, "Content-Type: application/json; charset=utf-8");

    const std::string url = base + route;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_SHARE, client->handle);
    // Keeps curl from using signals for its time limits, which matters as requests run on several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, options.caFile.c_str());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(options.totalTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    if (postBody) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postBody->size()));
        // Curl does not copy this data, so postBody must outlive the transfer. The explicit size
        // lets a body with zero bytes go out whole.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, postBody->data());
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    const size_t limit = options.maxAnswerBytes > 0 ? static_cast<size_t>(options.maxAnswerBytes)
                                                    : std::numeric_limits<size_t>::max();
    // The sink writes straight into ex.body, so ex must stay in place until the transfer is over.
    BodySink sink{ex.body, limit};
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collectBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    // An announced length over the limit ends the exchange before any of the body is read.
    if (options.maxAnswerBytes > 0)
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxAnswerBytes));
    // Without this curl leaves progress reporting off and would not call abortWhenDisposed.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, abortWhenDisposed);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &isDisposed);
    char errorText[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);

    const CURLcode rc = curl_easy_perform(curl);
    // The order of these branches matters: an abort by disposal and an overrun both arrive as
    // plain curl errors, so the flags are asked before the general error text. An answer completed
    // after disposal is dropped too.
    if (rc == CURLE_OK && !isDisposed.load()) {
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        char* ct = nullptr;
        curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &ct);
        ex.answered = status > 0;
        ex.status = ex.answered ? static_cast<int32_t>(status) : -1;
        // The pointer belongs to the curl handle, so the text is copied before cleanup.
        if (ct) ex.contentType = ct;
        if (!ex.answered) ex.failure = "an answer without a status";
    } else if (isDisposed.load()) {
        ex.failure = "the client was disposed";
    } else if (sink.overLimit || rc == CURLE_FILESIZE_EXCEEDED) {
        ex.failure = "the answer is larger than " + std::to_string(limit) + " bytes";
        report("ANSWER TOO LARGE <" + route + ">: " + ex.failure);
    } else {
        ex.failure = platform::CrashReporter::scrub(*errorText ? errorText : curl_easy_strerror(rc),
                                                    MAX_FAILURE_BYTES);
        if (certificateFailure(rc)) report("CERTIFICATE CHECK FAILED <" + route + ">: " + ex.failure);
    }
    // A transfer that broke off may have left part of a body.
    if (!ex.answered) ex.body = std::string();
    curl_easy_cleanup(curl);
    // The handle refers to this list without copying it, so it is freed after the handle.
    curl_slist_free_all(headers);
    return ex;
}

// A false result can leave the record half filled; requestBinary then discards it and answers -1.
bool MyHTTPClient::decodeBinary(const std::string& route, std::string_view body, IBinarySerializable& record,
                                std::string& failure) {
    try {
        BinaryReader reader(body);
        record.readFromBinary(reader);
        // Leftover bytes mean the format did not match, even though every read succeeded: a
        // 12-byte body whose record ends at 8 fails with 4 bytes left.
        if (!reader.atEnd())
            throw BinaryReader::FormatError(std::to_string(body.size() - reader.position()) +
                                            " bytes left after the record");
        return true;
    } catch (const std::exception& e) {
        // Reported every time, so an answer that keeps failing behind the retry is seen.
        failure = std::string("binary answer unreadable: ") + e.what();
        report("BINARY ANSWER UNREADABLE <" + route + ">: " + e.what());
        return false;
    }
}
