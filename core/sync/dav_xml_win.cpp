#include <objbase.h>
#include <shlwapi.h>
#include <windows.h>
#include <xmllite.h>

#include "dav_xml.h"
#include "late_function_win.h"

namespace tabrino {
namespace sync {
namespace {

// Owns one COM reference and releases it on every return path; &p can be handed to a function that
// fills it.
template <typename T>
struct Released {
    T* p = nullptr;
    ~Released() {
        if (p) p->Release();
    }
};

// The first call measures and the second converts. Lengths are explicit, so no terminator is
// needed or added; a failed measurement gives the empty text.
std::string Utf8(const wchar_t* s, UINT n) {
    if (n == 0) return std::string();
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, s, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0) {
        WideCharToMultiByte(CP_UTF8, 0, s, static_cast<int>(n), &out[0], bytes, nullptr, nullptr);
    }
    return out;
}

// The element's name as the builder knows it: "namespace|local".
std::string NameOf(IXmlReader* r) {
    const wchar_t *ns = nullptr, *local = nullptr;
    UINT nsLen = 0, localLen = 0;
    // An empty name matches no element the builder looks for, but is still pushed and popped, so
    // the depth stays right.
    if (FAILED(r->GetNamespaceUri(&ns, &nsLen)) || FAILED(r->GetLocalName(&local, &localLen))) {
        return std::string();
    }
    return Utf8(ns, nsLen) + "|" + Utf8(local, localLen);
}

// XmlLite is loaded from the system folder at the first answer read.
decltype(CreateXmlReader)* ReaderFactory() {
    static const auto create =
        LateFunction<decltype(CreateXmlReader)>("xmllite.dll", "CreateXmlReader");
    return create;
}

}  // namespace

bool ParseMultistatus(const std::string& xml, Multistatus& out, std::string& why) {
    const auto create = ReaderFactory();
    if (!create) {
        why = "the system's XML reader (xmllite.dll) could not be loaded";
        return false;
    }
    Released<IStream> stream;
    stream.p =
        SHCreateMemStream(reinterpret_cast<const BYTE*>(xml.data()), static_cast<UINT>(xml.size()));
    Released<IXmlReader> reader;
    if (!stream.p ||
        FAILED(create(__uuidof(IXmlReader), reinterpret_cast<void**>(&reader.p), nullptr))) {
        why = "out of memory";
        return false;
    }
    // No answer of a calendar server has a document type: none is read.
    reader.p->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Prohibit);
    if (FAILED(reader.p->SetInput(stream.p))) {
        why = "out of memory";
        return false;
    }
    MultistatusBuilder builder;
    XmlNodeType type;
    HRESULT hr;
    while ((hr = reader.p->Read(&type)) == S_OK) {
        if (type == XmlNodeType_Element) {
            const std::string name = NameOf(reader.p);
            builder.Start(name);
            if (reader.p->IsEmptyElement()) builder.End(name);
        } else if (type == XmlNodeType_EndElement) {
            builder.End(NameOf(reader.p));
        } else if (type == XmlNodeType_Text || type == XmlNodeType_CDATA ||
                   type == XmlNodeType_Whitespace) {
            const wchar_t* value = nullptr;
            UINT n = 0;
            if (SUCCEEDED(reader.p->GetValue(&value, &n))) builder.Text(Utf8(value, n));
        } else if (type == XmlNodeType_DocumentType) {
            hr = E_FAIL;
            break;
        }
    }
    if (hr != S_FALSE) {
        why =
            "the server's answer is not XML, or declares a document type, which no WebDAV "
            "answer does";
        return false;
    }
    if (!builder.sawRoot()) {
        why = "the server's answer is not a WebDAV multistatus";
        return false;
    }
    out = std::move(builder.result());
    return true;
}

}  // namespace sync
}  // namespace tabrino
