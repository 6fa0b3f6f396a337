// What a raised reminder shows and how often the window checks for one.
#pragma once

#include <cstdint>
#include <string>

#include "time_text.h"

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

// What the pop-up is asked to show.
struct ReminderRequest {
    // The schedule: its name ("稍后提醒" adds it again), its stored time
    // text (written back when nobody saw the reminder) and the moment that
    // stands for.
    std::string name;
    std::string timeText;
    DateTime due;
    // Its identity: a snooze or a write-back keeps it where the table no
    // longer holds it, so a synced schedule stays one event.
    std::string uid;
    std::string sentence;
    std::uint32_t colour = 0;
    // What a press on the sentence opens.
    std::string link;
    // Whole seconds of display.
    int seconds = 0;
    // For a late reminder, the line saying when it was due; else empty.
    std::string dueLine;
};

// "你预设的【name】提醒时间已到，要出发咯！"
inline std::string ReminderSentence(const std::string& name) {
    return "你预设的【" + name + "】提醒时间已到，要出发咯！";
}

}  // namespace tabrino
