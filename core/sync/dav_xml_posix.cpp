#include <expat.h>

#include <memory>

#include "dav_xml.h"

namespace tabrino {
namespace sync {
namespace {

// Element names as expat gives them with namespaces: "URI|local".
constexpr char kDav[] = "DAV:|";
constexpr char kCalDav[] = "urn:ietf:params:xml:ns:caldav|";

struct Reader {
    Multistatus out;
    std::vector<std::string> path;  // open elements
    std::string text;
    bool sawRoot = false;
    bool inPropstat = false;
    int propstatStatus = 0;
    DavResource current;
    DavResource found;  // properties of the current propstat

    bool Is(const std::string& name, const char* ns, const char* local) const {
        return name == std::string(ns) + local;
    }
    bool Inside(const char* ns, const char* local) const {
        for (const std::string& p : path) {
            if (Is(p, ns, local)) return true;
        }
        return false;
    }
};

int StatusOf(const std::string& line) {
    // "HTTP/1.1 200 OK"
    const std::size_t space = line.find(' ');
    if (space == std::string::npos) return 0;
    int code = 0;
    for (std::size_t i = space + 1; i < line.size() && i < space + 4; ++i) {
        if (line[i] < '0' || line[i] > '9') return 0;
        code = code * 10 + (line[i] - '0');
    }
    return code;
}

std::string Trim(const std::string& s) {
    std::size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\n' || s[a] == '\r' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\n' || s[b - 1] == '\r' || s[b - 1] == '\t')) {
        --b;
    }
    return s.substr(a, b - a);
}

void XMLCALL OnStart(void* user, const XML_Char* name, const XML_Char**) {
    auto* r = static_cast<Reader*>(user);
    const std::string n = name;
    if (r->path.empty()) r->sawRoot = r->Is(n, kDav, "multistatus");
    if (r->Is(n, kDav, "response")) r->current = DavResource();
    if (r->Is(n, kDav, "propstat")) {
        r->inPropstat = true;
        r->propstatStatus = 0;
        r->found = DavResource();
    }
    if (r->Is(n, kDav, "collection") && r->Inside(kDav, "resourcetype")) r->found.collection = true;
    if (r->Is(n, kCalDav, "calendar") && r->Inside(kDav, "resourcetype")) r->found.calendar = true;
    r->path.push_back(n);
    r->text.clear();
}

void XMLCALL OnEnd(void* user, const XML_Char* name) {
    auto* r = static_cast<Reader*>(user);
    const std::string n = name;
    if (!r->path.empty()) r->path.pop_back();
    const std::string text = r->text;
    r->text.clear();
    if (r->Is(n, kDav, "href")) {
        if (r->Inside(kDav, "current-user-principal")) {
            r->found.principal = Trim(text);
        } else if (r->Inside(kCalDav, "calendar-home-set")) {
            r->found.calendarHome = Trim(text);
        } else if (!r->inPropstat && !r->path.empty() && r->Is(r->path.back(), kDav, "response")) {
            r->current.href = Trim(text);
        }
    } else if (r->Is(n, kDav, "status")) {
        if (r->inPropstat) {
            r->propstatStatus = StatusOf(Trim(text));
        } else {
            r->current.status = StatusOf(Trim(text));
        }
    } else if (r->Is(n, kDav, "getetag")) {
        r->found.etag = Trim(text);
    } else if (r->Is(n, kCalDav, "calendar-data")) {
        r->found.calendarData = text;
    } else if (r->Is(n, kDav, "displayname")) {
        r->found.displayName = Trim(text);
    } else if (r->Is(n, kDav, "sync-token") && r->path.size() == 1) {
        r->out.syncToken = Trim(text);
    } else if (r->Is(n, kDav, "propstat")) {
        r->inPropstat = false;
        // Only the properties the server found count.
        if (r->propstatStatus / 100 == 2) {
            DavResource& c = r->current;
            const DavResource& f = r->found;
            if (c.status == 0) c.status = r->propstatStatus;
            if (!f.etag.empty()) c.etag = f.etag;
            if (!f.calendarData.empty()) c.calendarData = f.calendarData;
            c.collection = c.collection || f.collection;
            c.calendar = c.calendar || f.calendar;
            if (!f.displayName.empty()) c.displayName = f.displayName;
            if (!f.principal.empty()) c.principal = f.principal;
            if (!f.calendarHome.empty()) c.calendarHome = f.calendarHome;
        }
    } else if (r->Is(n, kDav, "response")) {
        r->out.resources.push_back(r->current);
    }
}

void XMLCALL OnText(void* user, const XML_Char* s, int len) {
    auto* r = static_cast<Reader*>(user);
    r->text.append(s, static_cast<std::size_t>(len));
}

struct ParserFree {
    void operator()(XML_Parser p) const { XML_ParserFree(p); }
};

}  // namespace

bool ParseMultistatus(const std::string& xml, Multistatus& out, std::string& why) {
    std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreateNS("UTF-8", '|'));
    if (!parser) {
        why = "out of memory";
        return false;
    }
    Reader reader;
    XML_SetUserData(parser.get(), &reader);
    XML_SetElementHandler(parser.get(), OnStart, OnEnd);
    XML_SetCharacterDataHandler(parser.get(), OnText);
    if (XML_Parse(parser.get(), xml.data(), static_cast<int>(xml.size()), XML_TRUE) !=
        XML_STATUS_OK) {
        why = std::string("the server's answer is not XML (") +
              XML_ErrorString(XML_GetErrorCode(parser.get())) + " at line " +
              std::to_string(XML_GetCurrentLineNumber(parser.get())) + ")";
        return false;
    }
    if (!reader.sawRoot) {
        why = "the server's answer is not a WebDAV multistatus";
        return false;
    }
    out = std::move(reader.out);
    return true;
}

}  // namespace sync
}  // namespace tabrino
