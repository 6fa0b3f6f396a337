// HTTP for the calendar sync, behind one small interface: libcurl natively,
// WinHTTP on Windows. Failures are results, with the reason in English.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tabrino {
namespace sync {

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

struct HttpResponse {
    long status = 0;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
};

struct HttpLogin {
    std::string user;
    std::string password;
    // A request fails when nothing has come or gone for this long; a slow
    // answer that keeps flowing is waited for, however long it takes.
    long idleSeconds = 60;
};

class HttpClient {
public:
    virtual ~HttpClient() = default;
    // One request and its answer (any status); false when there is no
    // answer (no connection, a timeout, an answer too large), with why.
    virtual bool Send(const HttpRequest& request, HttpResponse& response, std::string& why) = 0;
};

// Basic authentication with login on every request; one connection is
// kept open between the requests to a server, so a sync of many writes
// does not connect (over HTTPS: shake hands) for each. Null when this
// build has no HTTP (why says so).
std::unique_ptr<HttpClient> MakeHttpClient(const HttpLogin& login, std::string& why);

// The most bytes of one answer that are taken; more is refused as too
// large rather than kept in memory.
constexpr std::size_t kMaxAnswerBytes = std::size_t{32} << 20;

// A URL split as the sync needs it; false for one that is not http(s).
struct Url {
    std::string scheme, host, port, path;  // scheme and host in lower case
};
bool ParseUrl(const std::string& text, Url& url);
// Whether the password may travel to url: HTTPS, or plain HTTP to this
// computer only (localhost, 127.0.0.1, [::1]) unless insecure is given.
bool UrlAllowed(const std::string& url, bool insecure, std::string& why);
// href (absolute, or a path on base's server) as a whole URL; false when it
// names another server.
bool ResolveOnServer(const std::string& base, const std::string& href, std::string& out);

}  // namespace sync
}  // namespace tabrino
