#include "caldav.h"

#include <algorithm>

#include "dav_xml.h"

namespace tabrino {

struct DavAnswer {
    sync::Multistatus m;
};
namespace {

std::string XmlEscape(const std::string& s) {
    std::string out;
    for (const char c : s) {
        if (c == '&') {
            out += "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::string DecodedPath(const std::string& path) {
    std::string out;
    for (std::size_t i = 0; i < path.size(); ++i) {
        auto hex = [](char c) {
            return c >= '0' && c <= '9'   ? c - '0'
                   : c >= 'a' && c <= 'f' ? c - 'a' + 10
                   : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                          : -1;
        };
        if (path[i] == '%' && i + 2 < path.size() && hex(path[i + 1]) >= 0 &&
            hex(path[i + 2]) >= 0) {
            out += static_cast<char>(hex(path[i + 1]) * 16 + hex(path[i + 2]));
            i += 2;
        } else {
            out += path[i];
        }
    }
    return out;
}

namespace {

std::string Decoded(const std::string& path) {
    return DecodedPath(path);
}

// The path part of an href (absolute URL or path).
std::string PathPart(const std::string& href) {
    const std::size_t scheme = href.find("://");
    if (scheme == std::string::npos) return href;
    const std::size_t slash = href.find('/', scheme + 3);
    return slash == std::string::npos ? "/" : href.substr(slash);
}

}  // namespace

bool SameCalendar(const std::string& a, const std::string& b) {
    sync::Url ua, ub;
    return sync::ParseUrl(a, ua) && sync::ParseUrl(b, ub) && Decoded(ua.path) == Decoded(ub.path);
}

bool CalDavCollection::Holds(const std::string& path) const {
    const std::string decoded = Decoded(path);
    const std::string self = Decoded(path_);
    if (decoded.size() <= self.size() || decoded.compare(0, self.size(), self) != 0) return false;
    // Right inside it as written: no further slash. A UID with a slash is
    // written escaped (%2F), so its decoded name may hold one; but no step
    // of it, escaped or not, may walk back out.
    const auto slashes = [](const std::string& t) { return std::count(t.begin(), t.end(), '/'); };
    if (slashes(path) != slashes(path_)) return false;
    const std::string name = decoded.substr(self.size());
    std::size_t at = 0;
    for (;;) {
        const std::size_t end = name.find_first_of("/\\", at);
        const std::string step = name.substr(at, end == std::string::npos ? end : end - at);
        if (step == "." || step == "..") return false;
        if (end == std::string::npos) return true;
        at = end + 1;
    }
}

namespace {

std::string OutsideWhy(const std::string& href, const std::string& self) {
    return "the server listed " + href + ", which is not in the calendar " + self +
           "; nothing was changed";
}

}  // namespace

CalDavCollection::CalDavCollection(sync::HttpClient& http, const std::string& url)
    : http_(http), url_(url) {
    if (url_.empty() || url_.back() != '/') url_ += '/';
    sync::Url u;
    path_ = sync::ParseUrl(url_, u) ? u.path : "/";
}

std::string CalDavCollection::PathOf(const std::string& resourceName) const {
    return path_ + resourceName;
}

bool CalDavCollection::Send(sync::HttpRequest request, sync::HttpResponse& response,
                            std::string& why) {
    for (int hop = 0; hop < 6; ++hop) {
        if (!http_.Send(request, response, why)) return false;
        const long s = response.status;
        if (s != 301 && s != 302 && s != 307 && s != 308) return true;
        const auto location = response.headers.find("location");
        std::string next;
        if (location == response.headers.end() ||
            !sync::ResolveOnServer(request.url, location->second, next)) {
            why = "the server sent the request to another server, which is not followed";
            return false;
        }
        request.url = next;
    }
    why = "the server redirected the request too many times";
    return false;
}

bool CalDavCollection::SendXml(const char* method, const std::string& url, const char* depth,
                               const std::string& body, sync::HttpResponse& response,
                               std::string& why) {
    sync::HttpRequest r;
    r.method = method;
    r.url = url;
    r.headers = {{"Depth", depth}, {"Content-Type", "application/xml; charset=utf-8"}};
    r.body = body;
    return Send(r, response, why);
}

bool CalDavCollection::Propfind(const std::string& url, const char* depth, const std::string& props,
                                DavAnswer& answer, std::string& why) {
    const std::string body =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
        "<d:propfind xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\"><d:prop>" +
        props + "</d:prop></d:propfind>";
    sync::HttpResponse a;
    if (!SendXml("PROPFIND", url, depth, body, a, why)) return false;
    if (a.status != 207) {
        why = "the server answered with HTTP " + std::to_string(a.status);
        return false;
    }
    return sync::ParseMultistatus(a.body, answer.m, why);
}

bool CalDavCollection::List(std::map<std::string, std::string>& etags, bool& isCalendar,
                            bool& offersChanges, std::string& why) {
    DavAnswer a;
    if (!Propfind(url_, "1", "<d:getetag/><d:resourcetype/><d:sync-token/>", a, why)) {
        return false;
    }
    etags.clear();
    isCalendar = false;
    offersChanges = false;
    const std::string self = Decoded(path_);
    for (const sync::DavResource& res : a.m.resources) {
        const std::string path = PathPart(res.href);
        if (Decoded(path) == self) {
            isCalendar = res.calendar;
            offersChanges = !res.syncToken.empty();
            continue;
        }
        if (res.collection || res.status == 404) continue;
        if (!Holds(path)) {
            why = OutsideWhy(res.href, path_);
            return false;
        }
        etags[path] = res.etag;
    }
    return true;
}

bool CalDavCollection::Changes(const std::string& token,
                               std::map<std::string, std::string>& changed,
                               std::vector<std::string>& removed, std::string& newToken,
                               bool& offered, std::string& why) {
    changed.clear();
    removed.clear();
    offered = true;
    std::string from = token;
    const std::string self = Decoded(path_);
    // A server may answer in parts (507 on the collection itself): each
    // part's token asks for the rest.
    for (int part = 0; part < 100; ++part) {
        const std::string body =
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
            "<d:sync-collection xmlns:d=\"DAV:\"><d:sync-token>" +
            XmlEscape(from) +
            "</d:sync-token><d:sync-level>1</d:sync-level>"
            "<d:prop><d:getetag/></d:prop></d:sync-collection>";
        sync::HttpResponse a;
        if (!SendXml("REPORT", url_, "0", body, a, why)) return false;
        if (a.status == 401) {
            why = "the server answered with HTTP 401";
            return false;
        }
        if (a.status != 207) {
            offered = false;
            return true;
        }
        sync::Multistatus m;
        if (!sync::ParseMultistatus(a.body, m, why)) return false;
        if (m.syncToken.empty()) {
            offered = false;
            return true;
        }
        bool more = false;
        for (const sync::DavResource& res : m.resources) {
            const std::string path = PathPart(res.href);
            if (Decoded(path) == self) {
                more = more || res.status == 507;
                continue;
            }
            if (!res.collection && !Holds(path)) {
                why = OutsideWhy(res.href, path_);
                return false;
            }
            if (res.status == 404) {
                changed.erase(path);
                removed.push_back(path);
            } else if (res.status / 100 == 2 && !res.collection) {
                changed[path] = res.etag;
            }
        }
        newToken = m.syncToken;
        if (!more) return true;
        from = newToken;
    }
    why = "the server's list of changes did not end";
    return false;
}

bool CalDavCollection::Discover(std::vector<std::pair<std::string, std::string>>& calendars,
                                std::string& why) {
    calendars.clear();
    const auto first = [](const DavAnswer& a, std::string sync::DavResource::*field) {
        for (const sync::DavResource& r : a.m.resources) {
            if (!(r.*field).empty()) return r.*field;
        }
        return std::string();
    };
    DavAnswer a;
    std::string principal;
    if (Propfind(url_, "0", "<d:current-user-principal/>", a, why)) {
        principal = first(a, &sync::DavResource::principal);
    }
    if (principal.empty()) {
        std::string wellKnown;
        if (!sync::ResolveOnServer(url_, "/.well-known/caldav", wellKnown)) return false;
        DavAnswer w;
        if (!Propfind(wellKnown, "0", "<d:current-user-principal/>", w, why)) return false;
        principal = first(w, &sync::DavResource::principal);
    }
    std::string principalUrl, homeUrl;
    if (principal.empty() || !sync::ResolveOnServer(url_, principal, principalUrl)) {
        why = "the server names no calendars for this user at this address";
        return false;
    }
    DavAnswer p;
    if (!Propfind(principalUrl, "0", "<c:calendar-home-set/>", p, why)) return false;
    const std::string home = first(p, &sync::DavResource::calendarHome);
    if (home.empty() || !sync::ResolveOnServer(url_, home, homeUrl)) {
        why = "the server names no calendar home for this user";
        return false;
    }
    DavAnswer h;
    if (!Propfind(homeUrl, "1", "<d:resourcetype/><d:displayname/>", h, why)) return false;
    for (const sync::DavResource& r : h.m.resources) {
        std::string url;
        if (r.calendar && sync::ResolveOnServer(url_, PathPart(r.href), url)) {
            calendars.push_back({url, r.displayName});
        }
    }
    return true;
}

bool CalDavCollection::Fetch(const std::vector<std::string>& paths,
                             std::map<std::string, std::pair<std::string, std::string>>& found,
                             std::string& why) {
    found.clear();
    // In batches, so that no answer grows too large.
    for (std::size_t at = 0; at < paths.size(); at += 200) {
        std::string body =
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
            "<c:calendar-multiget xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\">"
            "<d:prop><d:getetag/><c:calendar-data/></d:prop>";
        for (std::size_t i = at; i < paths.size() && i < at + 200; ++i) {
            body += "<d:href>" + XmlEscape(paths[i]) + "</d:href>";
        }
        body += "</c:calendar-multiget>";
        sync::HttpResponse a;
        if (!SendXml("REPORT", url_, "1", body, a, why)) return false;
        if (a.status != 207) {
            why = "the server answered the fetch with HTTP " + std::to_string(a.status);
            return false;
        }
        sync::Multistatus m;
        if (!sync::ParseMultistatus(a.body, m, why)) return false;
        for (const sync::DavResource& res : m.resources) {
            if (res.status / 100 != 2) continue;
            // Under the path it was asked by.
            const std::string decoded = Decoded(PathPart(res.href));
            for (std::size_t i = at; i < paths.size() && i < at + 200; ++i) {
                if (Decoded(paths[i]) == decoded) found[paths[i]] = {res.etag, res.calendarData};
            }
        }
    }
    return true;
}

bool CalDavCollection::ResourceUrl(const std::string& path, std::string& url,
                                   std::string& why) const {
    if (!Holds(path)) {
        why = "the resource " + path + " is not in the calendar " + path_;
        return false;
    }
    if (!sync::ResolveOnServer(url_, path, url)) {
        why = "the resource is on another server";
        return false;
    }
    return true;
}

long CalDavCollection::Put(const std::string& path, const std::string& text,
                           const std::string& ifMatch, std::string& etag, std::string& why) {
    sync::HttpRequest r;
    r.method = "PUT";
    if (!ResourceUrl(path, r.url, why)) return 0;
    r.headers = {{"Content-Type", "text/calendar; charset=utf-8"}};
    r.headers.push_back(ifMatch.empty()
                            ? std::make_pair(std::string("If-None-Match"), std::string("*"))
                            : std::make_pair(std::string("If-Match"), ifMatch));
    r.body = text;
    sync::HttpResponse a;
    if (!Send(r, a, why)) return 0;
    etag.clear();
    const auto given = a.headers.find("etag");
    if (given != a.headers.end()) etag = given->second;
    return a.status;
}

long CalDavCollection::Delete(const std::string& path, const std::string& ifMatch,
                              std::string& why) {
    sync::HttpRequest r;
    r.method = "DELETE";
    if (!ResourceUrl(path, r.url, why)) return 0;
    if (!ifMatch.empty()) r.headers = {{"If-Match", ifMatch}};
    sync::HttpResponse a;
    if (!Send(r, a, why)) return 0;
    return a.status;
}

}  // namespace tabrino
