// What a raised reminder shows and how often the window checks for one.
#pragma once

#include <cstdint>
#include <string>

namespace tabrino {

// The check timer's periods in milliseconds: the usual one, and the faster
// one the list's context menu leaves behind.
struct CheckPeriod {
    static constexpr int kNormal = 5000;
    static constexpr int kAfterMenu = 1000;
};

// The text colour of a reminder: RGB 128, 0, 0 as a Windows colour value.
constexpr std::uint32_t kReminderColour = 128;
// How long a reminder stays up.
constexpr int kReminderSeconds = 35;

// "你预设的【name】提醒时间已到，要出发咯！"
inline std::string ReminderSentence(const std::string& name) {
    return "你预设的【" + name + "】提醒时间已到，要出发咯！";
}

}  // namespace tabrino
