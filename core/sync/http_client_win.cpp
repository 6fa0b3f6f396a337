#include <windows.h>
#include <winhttp.h>

#include <utility>

#include "crypto.h"
#include "http_client.h"
#include "wide_text.h"

namespace tabrino {
namespace sync {
namespace {

struct InternetHandle {
    HINTERNET h = nullptr;
    ~InternetHandle() {
        if (h) WinHttpCloseHandle(h);
    }
};

// Measures first, then converts by explicit length, so the result carries no terminator. Empty
// input returns early because the conversion call treats a length of 0 as an error.
std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) return std::wstring();
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) {
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &out[0], n);
    }
    return out;
}

std::string Narrow(const std::wstring& s) {
    if (s.empty()) return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) {
        WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), &out[0], n, nullptr,
                            nullptr);
    }
    return out;
}

std::string Base64(const std::string& in) {
    static const char k[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Its room taken at once: a credential grown step by step would leave
    // copies of its beginning behind in memory given back.
    out.reserve((in.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(in[i]) << 16) |
                           (static_cast<unsigned char>(in[i + 1]) << 8) |
                           static_cast<unsigned char>(in[i + 2]);
        out += k[v >> 18];
        out += k[(v >> 12) & 63];
        out += k[(v >> 6) & 63];
        out += k[v & 63];
    }
    if (i < in.size()) {
        const unsigned v = (static_cast<unsigned char>(in[i]) << 16) |
                           (i + 1 < in.size() ? static_cast<unsigned char>(in[i + 1]) << 8 : 0);
        out += k[v >> 18];
        out += k[(v >> 12) & 63];
        out += i + 1 < in.size() ? k[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// A failed step in this program's words, the system's own text after them.
std::string Failure(const char* what) {
    const DWORD e = GetLastError();
    std::string words = std::string(what) + " failed";
    if (e == ERROR_WINHTTP_TIMEOUT) words = "the server did not answer in time";
    if (e == ERROR_WINHTTP_CANNOT_CONNECT || e == ERROR_WINHTTP_NAME_NOT_RESOLVED) {
        words = "the server could not be reached";
    }
    if (e == ERROR_WINHTTP_CONNECTION_ERROR) words = "the connection to the server was lost";
    if (e == ERROR_WINHTTP_SECURE_FAILURE || e == ERROR_WINHTTP_SECURE_INVALID_CA ||
        e == ERROR_WINHTTP_SECURE_CERT_CN_INVALID || e == ERROR_WINHTTP_SECURE_CERT_DATE_INVALID) {
        words = "the server's certificate is not trusted";
    }
    if (e == ERROR_WINHTTP_SECURE_CHANNEL_ERROR) {
        words = "the secure connection to the server could not be made";
    }
    wchar_t text[256] = L"";
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   GetModuleHandleW(L"winhttp.dll"), e, 0, text, 256, nullptr);
    std::string system = NarrowShown(WideText(text, n));
    while (!system.empty() && (system.back() == '\n' || system.back() == '\r' ||
                               system.back() == ' ' || system.back() == '.')) {
        system.pop_back();
    }
    return words + " (" + (system.empty() ? "" : system + ", ") + "error " + std::to_string(e) +
           ")";
}

class WinHttpClient final : public HttpClient {
public:
    explicit WinHttpClient(const HttpLogin& login) : login_(login) {}
    ~WinHttpClient() override { crypto::Wipe(login_.password); }
    WinHttpClient(const WinHttpClient&) = delete;
    WinHttpClient& operator=(const WinHttpClient&) = delete;

    bool Send(const HttpRequest& request, HttpResponse& response, std::string& why) override {
        response = HttpResponse();
        Url url;
        if (!ParseUrl(request.url, url)) {
            why = request.url + " is not an http:// or https:// address";
            return false;
        }
        if (!session_.h) {
            // The system's proxy settings, as the browser has them.
            session_.h = WinHttpOpen(L"Tabrino", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                     WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
            if (!session_.h) {
                why = Failure("starting HTTP");
                return false;
            }
            // The send and receive times are each step's: an answer that
            // keeps flowing is waited for however long it takes.
            const int ms = static_cast<int>(login_.idleSeconds * 1000);
            WinHttpSetTimeouts(session_.h, ms, 15000, ms, ms);
        }
        std::wstring host = Wide(url.host);
        if (host.size() > 2 && host.front() == L'[') host = host.substr(1, host.size() - 2);
        unsigned port = 0;  // ParseUrl gave one to five digits
        for (const char c : url.port) port = port * 10 + static_cast<unsigned>(c - '0');
        if (port == 0 || port > 65535) {
            why = request.url + " has no valid port";
            return false;
        }
        // One connection handle per server for the whole sync: the session
        // keeps its connection alive between the requests.
        if (!connection_.h || host != host_ || port != port_) {
            InternetHandle fresh;
            fresh.h = WinHttpConnect(session_.h, host.c_str(), static_cast<INTERNET_PORT>(port), 0);
            if (!fresh.h) {
                why = Failure("connecting");
                return false;
            }
            std::swap(connection_.h, fresh.h);
            host_ = host;
            port_ = port;
        }
        InternetHandle req;
        req.h =
            WinHttpOpenRequest(connection_.h, Wide(request.method).c_str(), Wide(url.path).c_str(),
                               nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                               url.scheme == "https" ? WINHTTP_FLAG_SECURE : 0);
        if (!req.h) {
            why = Failure("opening the request");
            return false;
        }
        // Where a redirect leads is the caller's decision.
        DWORD noRedirects = WINHTTP_DISABLE_REDIRECTS;
        WinHttpSetOption(req.h, WINHTTP_OPTION_DISABLE_FEATURE, &noRedirects, sizeof noRedirects);
        std::wstring headers;
        for (const auto& [name, value] : request.headers)
            headers += Wide(name + ": " + value) + L"\r\n";
        // Every buffer that holds the credential is wiped once it is sent.
        struct WipedHeaders {
            std::wstring& text;
            ~WipedHeaders() { SecureZeroMemory(&text[0], text.size() * sizeof(wchar_t)); }
        } wipedHeaders{headers};
        if (!login_.user.empty()) AddAuthorization(headers);
        if (!WinHttpSendRequest(req.h, headers.c_str(), static_cast<DWORD>(headers.size()),
                                const_cast<char*>(request.body.data()),
                                static_cast<DWORD>(request.body.size()),
                                static_cast<DWORD>(request.body.size()), 0) ||
            !WinHttpReceiveResponse(req.h, nullptr)) {
            why = Failure("the request");
            return false;
        }
        DWORD status = 0, size = sizeof status;
        if (!WinHttpQueryHeaders(req.h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                 WINHTTP_HEADER_NAME_BY_INDEX, &status, &size,
                                 WINHTTP_NO_HEADER_INDEX)) {
            why = Failure("reading the answer");
            return false;
        }
        response.status = static_cast<long>(status);
        ReadHeaders(req.h, response);
        for (;;) {
            DWORD available = 0;
            if (!WinHttpQueryDataAvailable(req.h, &available)) {
                why = Failure("reading the answer");
                return false;
            }
            if (available == 0) break;
            if (response.body.size() + available > kMaxAnswerBytes) {
                why = "the server's answer is larger than " +
                      std::to_string(kMaxAnswerBytes >> 20) + " MB";
                return false;
            }
            const std::size_t at = response.body.size();
            response.body.resize(at + available);
            DWORD read = 0;
            if (!WinHttpReadData(req.h, &response.body[at], available, &read)) {
                why = Failure("reading the answer");
                return false;
            }
            response.body.resize(at + read);
        }
        return true;
    }

private:
    // "Authorization: Basic ..." and its line end behind headers, with no
    // copy of the credential left in memory but headers' own.
    void AddAuthorization(std::wstring& headers) const {
        std::string pair;
        pair.reserve(login_.user.size() + 1 + login_.password.size());
        pair.append(login_.user).append(":").append(login_.password);
        std::string encoded = Base64(pair);
        crypto::Wipe(pair);
        headers.reserve(headers.size() + 32 + encoded.size());
        headers += L"Authorization: Basic ";
        for (const char c : encoded) headers += static_cast<wchar_t>(c);  // ASCII
        headers += L"\r\n";
        crypto::Wipe(encoded);
    }

    // Fetches all headers as one text and splits it into lines. If they can't be fetched, the map
    // stays empty and the request still counts as answered.
    static void ReadHeaders(HINTERNET req, HttpResponse& response) {
        DWORD bytes = 0;
        // This call is meant to fail: without a buffer it only stores the needed size, in bytes,
        // terminator included.
        WinHttpQueryHeaders(req, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                            nullptr, &bytes, WINHTTP_NO_HEADER_INDEX);
        if (bytes == 0) return;
        std::wstring raw(bytes / sizeof(wchar_t), L'\0');
        if (!WinHttpQueryHeaders(req, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                                 &raw[0], &bytes, WINHTTP_NO_HEADER_INDEX)) {
            return;
        }
        // On success bytes holds the length without the terminator, so the cut drops the surplus
        // character.
        const std::string text = Narrow(raw.substr(0, bytes / sizeof(wchar_t)));
        std::size_t at = 0;
        while (at < text.size()) {
            std::size_t end = text.find("\r\n", at);
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(at, end - at);
            // Steps over the line end. After a last line without one, at lies beyond the text and
            // the loop stops.
            at = end + 2;
            const std::size_t colon = line.find(':');
            // Skips the status line and blank lines.
            if (colon == std::string::npos) continue;
            std::string name = line.substr(0, colon);
            for (char& c : name) {
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            }
            std::size_t v = colon + 1;
            while (v < line.size() && line[v] == ' ') ++v;
            // A repeated header overwrites the earlier value, as in the libcurl client.
            response.headers[name] = line.substr(v);
        }
    }

    HttpLogin login_;
    InternetHandle session_;
    InternetHandle connection_;  // closed before the session
    std::wstring host_;
    unsigned port_ = 0;
};

}  // namespace

// Nothing is started here, so this does not return null; trouble with WinHTTP shows up as a failed
// Send.
std::unique_ptr<HttpClient> MakeHttpClient(const HttpLogin& login, std::string&) {
    return std::make_unique<WinHttpClient>(login);
}

}  // namespace sync
}  // namespace tabrino
