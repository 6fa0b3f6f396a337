#include "json_text.h"

#include <cstdint>

namespace tabrino {
namespace {

class Parser {
public:
    explicit Parser(const std::string& s) : s_(s) {}

    bool Whole(JsonValue& v) {
        if (!Parse(v, 0)) return false;
        Space();
        return i_ == s_.size();
    }

private:
    void Space() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r')) ++i_;
    }
    bool Eat(char c) {
        Space();
        if (i_ >= s_.size() || s_[i_] != c) return false;
        ++i_;
        return true;
    }
    bool Word(const char* w) {
        const std::string word(w);
        if (s_.compare(i_, word.size(), word) != 0) return false;
        i_ += word.size();
        return true;
    }
    static void PutUtf8(std::uint32_t c, std::string& out) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    bool Hex4(std::uint32_t& c) {
        if (i_ + 4 > s_.size()) return false;
        c = 0;
        for (int k = 0; k < 4; ++k) {
            const char h = s_[i_++];
            const int d = h >= '0' && h <= '9'   ? h - '0'
                          : h >= 'a' && h <= 'f' ? h - 'a' + 10
                          : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                 : -1;
            if (d < 0) return false;
            c = c * 16 + static_cast<std::uint32_t>(d);
        }
        return true;
    }
    bool String(std::string& out) {
        if (!Eat('"')) return false;
        while (i_ < s_.size() && s_[i_] != '"') {
            if (s_[i_] != '\\') {
                out += s_[i_++];
                continue;
            }
            if (++i_ >= s_.size()) return false;
            const char e = s_[i_++];
            static const std::string kFrom = "\"\\/bfnrt", kTo = "\"\\/\b\f\n\r\t";
            const std::size_t k = kFrom.find(e);
            if (k != std::string::npos) {
                out += kTo[k];
                continue;
            }
            std::uint32_t c = 0;
            if (e != 'u' || !Hex4(c)) return false;
            if (c >= 0xD800 && c < 0xDC00) {
                std::uint32_t low = 0;
                if (!Word("\\u") || !Hex4(low) || low < 0xDC00 || low >= 0xE000) return false;
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            }
            PutUtf8(c, out);
        }
        return Eat('"');
    }
    bool Parse(JsonValue& v, int depth) {
        if (depth > 8) return false;
        Space();
        if (i_ >= s_.size()) return false;
        const char c = s_[i_];
        if (c == '"') {
            v.kind = JsonValue::kString;
            return String(v.text);
        }
        if (c == '[' || c == '{') return Container(v, depth);
        if (Word("true") || Word("false")) {
            v.kind = JsonValue::kBool;
            v.flag = s_[i_ - 1] == 'e' && s_[i_ - 2] == 'u';
            return true;
        }
        if (Word("null")) return true;
        // Whole numbers only: counts and a status.
        const std::size_t from = i_;
        if (s_[i_] == '-') ++i_;
        double n = 0;
        while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9' && i_ - from < 12) {
            n = n * 10 + (s_[i_++] - '0');
        }
        if (i_ == from || s_[i_ - 1] == '-') return false;
        v.kind = JsonValue::kNumber;
        v.number = s_[from] == '-' ? -n : n;
        return true;
    }
    bool Container(JsonValue& v, int depth) {
        const bool object = s_[i_++] == '{';
        v.kind = object ? JsonValue::kObject : JsonValue::kArray;
        const char close = object ? '}' : ']';
        if (Eat(close)) return true;
        do {
            JsonValue item;
            std::string key;
            if (object && (!String(key) || !Eat(':'))) return false;
            if (!Parse(item, depth + 1)) return false;
            if (object) {
                v.members[key] = std::move(item);
            } else {
                v.items.push_back(std::move(item));
            }
        } while (Eat(','));
        return Eat(close);
    }

    const std::string& s_;
    std::size_t i_ = 0;
};

}  // namespace

// JSON string, every character outside ASCII as \u escapes: the same bytes
// whatever the console's code page.
bool ParseJson(const std::string& text, JsonValue& value) {
    return Parser(text).Whole(value);
}

}  // namespace tabrino
