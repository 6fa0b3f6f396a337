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
    std::string syncToken;     // a collection's sync-token property
};

struct Multistatus {
    std::vector<DavResource> resources;
    std::string syncToken;
};

// False with the reason when xml is not a multistatus document. A document
// type declaration is refused (no entity of an answer is expanded).
bool ParseMultistatus(const std::string& xml, Multistatus& out, std::string& why);

// What the system's XML reader reports, turned into a Multistatus: element
// names as "namespace|local", text in UTF-8. The platforms' readers drive it.
class MultistatusBuilder {
public:
    void Start(const std::string& name);
    void End(const std::string& name);
    void Text(const std::string& text) { text_ += text; }
    bool sawRoot() const { return sawRoot_; }
    Multistatus& result() { return out_; }

private:
    bool Inside(const char* name) const;

    Multistatus out_;
    std::vector<std::string> path_;
    std::string text_;
    bool sawRoot_ = false;
    bool inPropstat_ = false;
    int propstatStatus_ = 0;
    DavResource current_;
    DavResource found_;  // the properties of the propstat being read
};

}  // namespace sync
}  // namespace tabrino
