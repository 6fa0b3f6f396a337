/*
 * Builds a Multistatus from a stream of element starts, ends and text. Start empties text_, so at
 * End it holds what came since the last tag. Properties gather in found_ while a propstat is open
 * and are merged into current_ at its end; the end of a response appends current_ to the result.
 */
#include "dav_xml.h"

namespace tabrino {
namespace sync {
namespace {

constexpr char kMultistatus[] = "DAV:|multistatus";
constexpr char kResponse[] = "DAV:|response";
constexpr char kPropstat[] = "DAV:|propstat";
constexpr char kHref[] = "DAV:|href";
constexpr char kStatus[] = "DAV:|status";
constexpr char kResourceType[] = "DAV:|resourcetype";

// Reads the three characters behind the first space as digits; anything else gives 0, meaning no
// status. In "HTTP/1.1 404 Not Found" the space is at 8, so positions 9 to 11 give 404.
int StatusOf(const std::string& line) {
    // "HTTP/1.1 200 OK"
    const std::size_t space = line.find(' ');
    if (space == std::string::npos || space + 4 > line.size()) return 0;
    int code = 0;
    for (std::size_t i = space + 1; i < space + 4; ++i) {
        if (line[i] < '0' || line[i] > '9') return 0;
        code = code * 10 + (line[i] - '0');
    }
    return code;
}

std::string Trim(const std::string& s) {
    const auto space = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
    std::size_t a = 0, b = s.size();
    while (a < b && space(s[a])) ++a;
    while (b > a && space(s[b - 1])) --b;
    return s.substr(a, b - a);
}

}  // namespace

bool MultistatusBuilder::Inside(const char* name) const {
    for (const std::string& p : path_) {
        if (p == name) return true;
    }
    return false;
}

void MultistatusBuilder::Start(const std::string& name) {
    if (path_.empty()) sawRoot_ = name == kMultistatus;
    if (name == kResponse) current_ = DavResource();
    if (name == kPropstat) {
        inPropstat_ = true;
        propstatStatus_ = 0;
        found_ = DavResource();
    }
    // The name is not yet on path_, so this holds for elements below resourcetype, not for
    // resourcetype itself.
    if (Inside(kResourceType)) {
        if (name == "DAV:|collection") found_.collection = true;
        if (name == "urn:ietf:params:xml:ns:caldav|calendar") found_.calendar = true;
    }
    path_.push_back(name);
    text_.clear();
}

void MultistatusBuilder::End(const std::string& name) {
    // Popped first, so that the tests below see only the ancestors of the element that ends.
    if (!path_.empty()) path_.pop_back();
    const std::string text = text_;
    text_.clear();
    // An href's meaning depends on where it stands: inside a property it is that property's value,
    // and only directly under response does it name the resource.
    if (name == kHref) {
        if (Inside("DAV:|current-user-principal")) {
            found_.principal = Trim(text);
        } else if (Inside("urn:ietf:params:xml:ns:caldav|calendar-home-set")) {
            found_.calendarHome = Trim(text);
        } else if (!inPropstat_ && !path_.empty() && path_.back() == kResponse) {
            current_.href = Trim(text);
        }
    } else if (name == kStatus) {
        (inPropstat_ ? propstatStatus_ : current_.status) = StatusOf(Trim(text));
    } else if (name == "DAV:|getetag") {
        found_.etag = Trim(text);
    } else if (name == "urn:ietf:params:xml:ns:caldav|calendar-data") {
        found_.calendarData = text;
    } else if (name == "DAV:|displayname") {
        // With the name popped, a depth of 1 means a direct child of the root: the token of the
        // whole answer.
        found_.displayName = Trim(text);
    } else if (name == "DAV:|sync-token" && path_.size() == 1) {
        out_.syncToken = Trim(text);
    } else if (name == "DAV:|sync-token" && inPropstat_) {
        found_.syncToken = Trim(text);
    } else if (name == kPropstat) {
        inPropstat_ = false;
        // Only the properties the server found count.
        if (propstatStatus_ / 100 == 2) {
            DavResource& c = current_;
            // A status the response gave itself, or an earlier propstat's, is kept.
            if (c.status == 0) c.status = propstatStatus_;
            // Empty values are skipped so that a second propstat does not wipe what the first one
            // brought.
            if (!found_.etag.empty()) c.etag = found_.etag;
            if (!found_.calendarData.empty()) c.calendarData = found_.calendarData;
            c.collection = c.collection || found_.collection;
            c.calendar = c.calendar || found_.calendar;
            if (!found_.displayName.empty()) c.displayName = found_.displayName;
            if (!found_.principal.empty()) c.principal = found_.principal;
            if (!found_.calendarHome.empty()) c.calendarHome = found_.calendarHome;
            if (!found_.syncToken.empty()) c.syncToken = found_.syncToken;
        }
    } else if (name == kResponse) {
        out_.resources.push_back(current_);
    }
}

}  // namespace sync
}  // namespace tabrino
