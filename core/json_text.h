// JSON as the companion writes it for scripts and for the window: strings
// with every character outside ASCII escaped (the same bytes whatever the
// console's code page), and a reader of such text. Texts are UTF-8.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace tabrino {

// utf8 as a JSON string, quotes included.
std::string JsonString(const std::string& utf8);

// A JSON value; members of an object by name (the last of equal names).
struct JsonValue {
    enum Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = kNull;
    bool flag = false;
    double number = 0;
    std::string text;  // UTF-8
    std::vector<JsonValue> items;
    std::map<std::string, JsonValue> members;

    const JsonValue& operator[](const std::string& key) const {
        static const JsonValue none;
        const auto it = members.find(key);
        return it == members.end() ? none : it->second;
    }
};

// The whole of text as one JSON value (nesting at most 8 deep, whole numbers
// only); false when it is not one.
bool ParseJson(const std::string& text, JsonValue& value);

}  // namespace tabrino
