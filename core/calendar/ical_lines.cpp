#include "ical_lines.h"

#include <cstdio>

#include "recurrence.h"

namespace tabrino {
namespace ical {

std::string DateTimeValue(DateTime t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d%02dT%02d%02d%02d", t.Year(), t.Month(), t.Day(),
                  t.Hour(), t.Minute(), t.Second());
    return buf;
}

// The length of the UTF-8 sequence starting with b, 0 for a byte that cannot
// start one.
int Utf8Length(unsigned char b) {
    if (b < 0x80) return 1;
    if (b >= 0xC2 && b <= 0xDF) return 2;
    if (b >= 0xE0 && b <= 0xEF) return 3;
    if (b >= 0xF0 && b <= 0xF4) return 4;
    return 0;
}

bool ValidUtf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const int n = Utf8Length(static_cast<unsigned char>(s[i]));
        if (n == 0 || i + n > s.size()) return false;
        for (int k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        }
        i += static_cast<std::size_t>(n);
    }
    return true;
}

std::string Upper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

std::string UnescapeText(const std::string& v) {
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '\\' && i + 1 < v.size()) {
            const char c = v[++i];
            out += (c == 'n' || c == 'N') ? '\n' : c;
        } else {
            out += v[i];
        }
    }
    return out;
}

// DATE (YYYYMMDD) or DATE-TIME (YYYYMMDDTHHMMSS[Z]).
bool ParseValue(const std::string& v, DateTime& t, bool& isDate, bool& utc) {
    return recurrence::ParseDateValue(v, t, isDate, utc);
}

bool SplitProperty(const std::string& line, Property& p) {
    // name *(";" param) ":" value; a parameter value may be quoted.
    std::size_t i = 0;
    while (i < line.size() && line[i] != ';' && line[i] != ':') ++i;
    if (i == 0 || i == line.size()) return false;
    p.name = Upper(line.substr(0, i));
    while (line[i] == ';') {
        const std::size_t start = ++i;
        while (i < line.size() && line[i] != '=' && line[i] != ';' && line[i] != ':') ++i;
        if (i == line.size() || line[i] != '=') return false;
        const std::string key = Upper(line.substr(start, i - start));
        std::string value;
        ++i;
        for (;;) {
            if (i < line.size() && line[i] == '"') {
                const std::size_t close = line.find('"', i + 1);
                if (close == std::string::npos) return false;
                value += line.substr(i + 1, close - i - 1);
                i = close + 1;
            }
            while (i < line.size() && line[i] != ';' && line[i] != ':' && line[i] != ',' &&
                   line[i] != '"') {
                value += line[i++];
            }
            if (i < line.size() && line[i] == ',') {
                value += line[i++];
                continue;
            }
            break;
        }
        if (i == line.size()) return false;
        p.params[key] = value;
    }
    if (line[i] != ':') return false;
    p.value = line.substr(i + 1);
    return true;
}

std::string EscapeText(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' || c == ';' || c == ',') {
            out += '\\';
            out += c;
        } else if (c == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += "\\n";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

std::string FoldLine(const std::string& line) {
    // At most 75 octets a line, never inside a UTF-8 sequence; a continuation
    // line's leading space counts.
    std::string out;
    std::size_t used = 0;
    for (std::size_t i = 0; i < line.size();) {
        std::size_t n = static_cast<std::size_t>(Utf8Length(static_cast<unsigned char>(line[i])));
        if (n == 0) n = 1;
        if (used + n > 75) {
            out += "\r\n ";
            used = 1;
        }
        out.append(line, i, n);
        used += n;
        i += n;
    }
    return out + "\r\n";
}

std::vector<std::pair<int, std::string>> UnfoldLines(const std::string& text) {
    std::vector<std::pair<int, std::string>> lines;
    int number = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t end = text.find_first_of("\r\n", i);
        if (end == std::string::npos) end = text.size();
        std::string l = text.substr(i, end - i);
        if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') ++end;
        ++number;
        if (!l.empty() && (l[0] == ' ' || l[0] == '\t') && !lines.empty()) {
            lines.back().second += l.substr(1);
        } else if (!l.empty()) {
            lines.emplace_back(number, l);
        }
        i = end + 1;
    }
    return lines;
}

}  // namespace ical
}  // namespace tabrino
