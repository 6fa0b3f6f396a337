// The WebDAV answers a calendar sync reads (RFC 4918 multistatus, with the
// CalDAV and sync-collection properties), by the system's XML reader:
// expat natively, XmlLite on Windows.
#pragma once

#include <string>
#include <vector>

namespace tabrino {
namespace sync {

// One <response>: its resource and what was asked of it.
struct DavResource {
    std::string href;  // as the server wrote it (percent-encoded path)
    int status = 0;    // of the resource (404 when gone) or of its found properties
    std::string etag;
    std::string calendarData;
    bool collection = false;
    bool calendar = false;  // a calendar collection
    std::string displayName;
    std::string principal;     // current-user-principal's href
    std::string calendarHome;  // calendar-home-set's href
};

struct Multistatus {
    std::vector<DavResource> resources;
    std::string syncToken;
};

// False with the reason when xml is not a multistatus document.
bool ParseMultistatus(const std::string& xml, Multistatus& out, std::string& why);

}  // namespace sync
}  // namespace tabrino
