#include <curl/curl.h>

#include <mutex>

#include "crypto.h"
#include "http_client.h"

namespace tabrino {
namespace sync {
namespace {

struct CurlFree {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListFree {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// Shared by both callbacks; tooLarge lets Send tell the size limit from other failures.
struct Received {
    HttpResponse* response;
    bool tooLarge = false;
};

// Returning fewer bytes than were delivered makes libcurl abort the transfer. An answer of exactly
// kMaxAnswerBytes still passes.
size_t OnBody(char* data, size_t size, size_t n, void* user) {
    auto* r = static_cast<Received*>(user);
    const size_t bytes = size * n;
    if (r->response->body.size() + bytes > kMaxAnswerBytes) {
        r->tooLarge = true;
        return 0;
    }
    r->response->body.append(data, bytes);
    return bytes;
}

// libcurl calls this with one complete header line at a time, not zero-terminated. "ETag: abc"
// with its line end is stored as "etag" with the value "abc".
size_t OnHeader(char* data, size_t size, size_t n, void* user) {
    auto* r = static_cast<Received*>(user);
    const size_t bytes = size * n;
    std::string line(data, bytes);
    if (line.rfind("HTTP/", 0) == 0) r->response->headers.clear();  // a new answer (100, redirect)
    const std::size_t colon = line.find(':');
    // The status line and the blank line behind the headers have no colon; they are reported as
    // taken so that the transfer goes on.
    if (colon == std::string::npos) return bytes;
    std::string name = line.substr(0, colon);
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    std::size_t at = colon + 1;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    std::size_t end = line.size();
    while (end > at && (line[end - 1] == '\r' || line[end - 1] == '\n' || line[end - 1] == ' ')) {
        --end;
    }
    // When a header is repeated, the last value stays.
    r->response->headers[name] = line.substr(at, end - at);
    return bytes;
}

// A failed transfer in this program's words, the library's own after them.
std::string TransportFailure(CURLcode result, const char* detail) {
    const std::string library = *detail ? detail : curl_easy_strerror(result);
    const char* words = "the request to the server failed";
    switch (result) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        words = "the server could not be reached";
        break;
    case CURLE_OPERATION_TIMEDOUT:
        words = "the server did not answer in time";
        break;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
        words = "the server's certificate is not trusted";
        break;
    case CURLE_SSL_CONNECT_ERROR:
        words = "the secure connection to the server could not be made";
        break;
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
        words = "the connection to the server was lost";
        break;
    default:
        break;
    }
    return std::string(words) + " (" + library + ")";
}

class CurlClient final : public HttpClient {
public:
    explicit CurlClient(const HttpLogin& login) : login_(login) {}
    ~CurlClient() override { crypto::Wipe(login_.password); }
    CurlClient(const CurlClient&) = delete;
    CurlClient& operator=(const CurlClient&) = delete;

    bool Send(const HttpRequest& request, HttpResponse& response, std::string& why) override {
        // One handle for every request: it keeps its connection open for
        // the next (a reset clears the options, not the connections).
        if (!curl_) curl_.reset(curl_easy_init());
        if (!curl_) {
            why = "the HTTP library could not start";
            return false;
        }
        CURL* c = curl_.get();
        curl_easy_reset(c);
        response = HttpResponse();
        Received received{&response};
        std::unique_ptr<curl_slist, ListFree> headers;
        for (const auto& [name, value] : request.headers) {
            curl_slist* more = curl_slist_append(headers.get(), (name + ": " + value).c_str());
            if (!more) {
                why = "out of memory";
                return false;
            }
            headers.release();
            headers.reset(more);
        }
        curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        if (!request.body.empty() || request.method == "PUT") {
            curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(request.body.size()));
        } else if (request.method == "HEAD") {
            curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
        }
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt(c, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
        curl_easy_setopt(c, CURLOPT_USERNAME, login_.user.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, login_.password.c_str());
        // Less than a byte a second for the idle time is no answer.
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, login_.idleSeconds);
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 15L);
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);  // the caller decides where to go
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &received);
        curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
        curl_easy_setopt(c, CURLOPT_HEADERDATA, &received);
        char detail[CURL_ERROR_SIZE] = "";
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detail);
        const CURLcode result = curl_easy_perform(c);
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
        if (received.tooLarge) {
            why = "the server's answer is larger than " + std::to_string(kMaxAnswerBytes >> 20) +
                  " MB";
            return false;
        }
        if (result != CURLE_OK) {
            why = TransportFailure(result, detail);
            return false;
        }
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
        return true;
    }

private:
    HttpLogin login_;
    std::unique_ptr<CURL, CurlFree> curl_;
};

}  // namespace

std::unique_ptr<HttpClient> MakeHttpClient(const HttpLogin& login, std::string& why) {
    static std::once_flag once;
    static bool ready = false;
    // The outcome is remembered: after a failed start, later calls return null without another
    // try.
    std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    if (!ready) {
        why = "the HTTP library could not start";
        return nullptr;
    }
    return std::make_unique<CurlClient>(login);
}

}  // namespace sync
}  // namespace tabrino
