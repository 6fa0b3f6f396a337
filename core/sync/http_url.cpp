/*
 * Takes server addresses apart and decides which may be used. ParseUrl does the splitting and
 * checking, and the other two functions build on it: UrlAllowed adds the rule on unencrypted
 * connections, and ResolveOnServer turns an href into a full address while refusing one on another
 * server. Nothing is kept between calls.
 */
#include "http_client.h"

namespace tabrino {
namespace sync {
namespace {

// Changes ASCII letters only, whatever the locale, so bytes above 0x7F stay as they are.
std::string Lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

}  // namespace

bool ParseUrl(const std::string& text, Url& url) {
    const std::size_t colon = text.find("://");
    if (colon == std::string::npos) return false;
    Url u;
    u.scheme = Lower(text.substr(0, colon));
    if (u.scheme != "http" && u.scheme != "https") return false;
    const std::size_t hostAt = colon + 3;
    const std::size_t pathAt = text.find('/', hostAt);
    std::string authority =
        text.substr(hostAt, pathAt == std::string::npos ? std::string::npos : pathAt - hostAt);
    u.path = pathAt == std::string::npos ? "/" : text.substr(pathAt);
    // user:password@ in a URL is not taken: the login comes separately.
    if (authority.find('@') != std::string::npos) return false;
    std::size_t portAt = std::string::npos;
    // An IPv6 address has colons of its own, so the port is looked for only behind the closing
    // bracket: "[::1]:8080" gives host "[::1]", brackets kept, and port "8080".
    if (!authority.empty() && authority[0] == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string::npos) return false;
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') return false;
            portAt = close + 1;
        }
    } else {
        portAt = authority.find(':');
    }
    u.host = Lower(portAt == std::string::npos ? authority : authority.substr(0, portAt));
    u.port = portAt == std::string::npos ? (u.scheme == "https" ? "443" : "80")
                                         : authority.substr(portAt + 1);
    if (u.host.empty() || u.port.empty() || u.port.size() > 5) return false;
    for (const char c : u.port) {
        if (c < '0' || c > '9') return false;
    }
    for (const char c : text) {
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
    }
    // Written only once every check has passed, so a refused text leaves the caller's url
    // untouched.
    url = u;
    return true;
}

bool UrlAllowed(const std::string& text, bool insecure, std::string& why) {
    Url u;
    if (!ParseUrl(text, u)) {
        why = text + " is not an http:// or https:// address (a user name goes in --user)";
        return false;
    }
    const bool local = u.host == "localhost" || u.host == "127.0.0.1" || u.host == "[::1]";
    if (u.scheme == "http" && !local && !insecure) {
        why = text + " would send the password unencrypted; use https:// (or --insecure)";
        return false;
    }
    return true;
}

bool ResolveOnServer(const std::string& base, const std::string& href, std::string& out) {
    Url b;
    if (!ParseUrl(base, b)) return false;
    if (href.find("://") != std::string::npos) {
        Url h;
        // A full href must match the base in scheme, host and port.
        if (!ParseUrl(href, h) || h.scheme != b.scheme || h.host != b.host || h.port != b.port) {
            return false;
        }
        out = href;
        return true;
    }
    if (href.empty() || href[0] != '/') {
        // Relative to the base's folder.
        const std::size_t slash = b.path.rfind('/');
        // With base path "/cal/home" and href "x.ics" this passes on "/cal/x.ics". The joined path
        // starts with a slash, so the call does not reach this branch again.
        return ResolveOnServer(base, b.path.substr(0, slash + 1) + href, out);
    }
    out = b.scheme + "://" + (b.host) +
          ((b.scheme == "https" && b.port == "443") || (b.scheme == "http" && b.port == "80")
               ? ""
               : ":" + b.port) +
          href;
    return true;
}

}  // namespace sync
}  // namespace tabrino
