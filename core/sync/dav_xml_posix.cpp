/*
 * Runs expat over a whole answer and passes its events to a MultistatusBuilder. The callbacks
 * reach the builder through the Parse given as user data. ParseMultistatus then tests for a
 * document type, for malformed XML and for a wrong root, in that order, and fills out only when
 * all three pass.
 */
#include <expat.h>

#include <memory>

#include "dav_xml.h"

namespace tabrino {
namespace sync {
namespace {

struct Parse {
    MultistatusBuilder builder;
    XML_Parser parser = nullptr;
    bool doctype = false;
};

void XMLCALL OnStart(void* user, const XML_Char* name, const XML_Char**) {
    static_cast<Parse*>(user)->builder.Start(name);
}

void XMLCALL OnEnd(void* user, const XML_Char* name) {
    static_cast<Parse*>(user)->builder.End(name);
}

// Expat may deliver one run of text in several pieces, not zero-terminated; the builder joins
// them.
void XMLCALL OnText(void* user, const XML_Char* s, int len) {
    static_cast<Parse*>(user)->builder.Text(std::string(s, static_cast<std::size_t>(len)));
}

// No answer of a calendar server has a document type: one that does is
// stopped before any entity of it is expanded.
void XMLCALL OnDoctype(void* user, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    auto* p = static_cast<Parse*>(user);
    p->doctype = true;
    // XML_FALSE makes the stop final, so XML_Parse reports an error. The doctype flag is therefore
    // tested before the parse result, or the reason would be a misleading one.
    XML_StopParser(p->parser, XML_FALSE);
}

struct ParserFree {
    void operator()(XML_Parser p) const { XML_ParserFree(p); }
};

}  // namespace

bool ParseMultistatus(const std::string& xml, Multistatus& out, std::string& why) {
    // The separator makes expat report names as "DAV:|href", the form the builder compares with.
    std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreateNS("UTF-8", '|'));
    if (!parser) {
        why = "out of memory";
        return false;
    }
    Parse parse;
    parse.parser = parser.get();
    XML_SetUserData(parser.get(), &parse);
    XML_SetElementHandler(parser.get(), OnStart, OnEnd);
    XML_SetCharacterDataHandler(parser.get(), OnText);
    XML_SetStartDoctypeDeclHandler(parser.get(), OnDoctype);
    const bool parsed = XML_Parse(parser.get(), xml.data(), static_cast<int>(xml.size()),
                                  XML_TRUE) == XML_STATUS_OK;
    if (parse.doctype) {
        why = "the server's answer declares a document type, which no WebDAV answer does";
        return false;
    }
    if (!parsed) {
        why = std::string("the server's answer is not XML (") +
              XML_ErrorString(XML_GetErrorCode(parser.get())) + " at line " +
              std::to_string(XML_GetCurrentLineNumber(parser.get())) + ")";
        return false;
    }
    if (!parse.builder.sawRoot()) {
        why = "the server's answer is not a WebDAV multistatus";
        return false;
    }
    out = std::move(parse.builder.result());
    return true;
}

}  // namespace sync
}  // namespace tabrino
