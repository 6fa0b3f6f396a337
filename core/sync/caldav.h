// A CalDAV calendar collection (RFC 4791) as a sync uses it: list its
// events' ETags, fetch some of them, and write or delete one, every write
// conditional on what was read.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "http_client.h"

namespace tabrino {

// A path with its %XX escapes decoded: servers spell the same resource's
// path with more or fewer of them.
std::string DecodedPath(const std::string& path);

// Whether two collection addresses are the same calendar: the same path,
// decoded. The same calendar reached by another name of its server or
// through a proxy keeps its sync state; another path is another calendar.
bool SameCalendar(const std::string& a, const std::string& b);

class CalDavCollection {
public:
    // url: the collection's address (ending in "/").
    CalDavCollection(sync::HttpClient& http, const std::string& url);

    const std::string& url() const { return url_; }
    // The path a resource of the collection has ("/cal/user/x.ics").
    std::string PathOf(const std::string& resourceName) const;

    // Whether path names a resource of this collection itself: right inside
    // its path, with no "." or ".." step, escaped or not, so that nothing a
    // server lists can send a write or a delete into another collection.
    bool Holds(const std::string& path) const;

    // Every resource but the collection itself: path -> ETag; isCalendar
    // says whether the address is a calendar collection at all, and
    // offersChanges whether it can tell what changed (a sync token).
    bool List(std::map<std::string, std::string>& etags, bool& isCalendar, bool& offersChanges,
              std::string& why);
    // What changed since token (everything, for an empty one), by the
    // sync-collection report: path -> ETag of what is there now, the paths
    // removed, and the token to ask from next time. offered is false when
    // the server does not do it or no longer knows the token (the caller
    // lists the collection instead); false only when there was no answer
    // or the login was refused.
    bool Changes(const std::string& token, std::map<std::string, std::string>& changed,
                 std::vector<std::string>& removed, std::string& newToken, bool& offered,
                 std::string& why);
    // The given resources' ETags and iCalendar texts (path -> {etag, text}).
    bool Fetch(const std::vector<std::string>& paths,
               std::map<std::string, std::pair<std::string, std::string>>& found, std::string& why);
    // Writes text at path: created only if there is nothing there (ifMatch
    // empty), else only over that ETag. The HTTP status, 0 with why when
    // there was no answer or the path is not the collection's; the new
    // ETag when the server gives one.
    long Put(const std::string& path, const std::string& text, const std::string& ifMatch,
             std::string& etag, std::string& why);
    long Delete(const std::string& path, const std::string& ifMatch, std::string& why);

    // The calendars found from the address (a server's root, a user's
    // principal or calendar home): through /.well-known/caldav,
    // current-user-principal and calendar-home-set. Each as {URL, name}.
    bool Discover(std::vector<std::pair<std::string, std::string>>& calendars, std::string& why);

private:
    // PROPFIND of props (inner XML) at url with depth.
    bool Propfind(const std::string& url, const char* depth, const std::string& props,
                  struct DavAnswer& answer, std::string& why);
    // The whole URL of a resource the collection holds; false with why for
    // any other path.
    bool ResourceUrl(const std::string& path, std::string& url, std::string& why) const;
    // A request to the collection's server, following redirects that stay
    // on it (up to five).
    bool Send(sync::HttpRequest request, sync::HttpResponse& response, std::string& why);
    // A WebDAV request with an XML body, through Send.
    bool SendXml(const char* method, const std::string& url, const char* depth,
                 const std::string& body, sync::HttpResponse& response, std::string& why);

    sync::HttpClient& http_;
    std::string url_;
    std::string path_;
};

}  // namespace tabrino
