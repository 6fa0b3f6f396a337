// How long a raised reminder stays up. Its display time runs from the
// moment it appears; when it ends and nobody has touched the keyboard or
// the mouse since then (or the session is locked), the reminder waits for
// the user instead of going. Once input comes back, the full display time
// starts again, and then it goes. The chime stops at the end of the first
// display time in every case. Times are milliseconds of a 32-bit tick that
// may wrap (GetTickCount's).
#pragma once

#include <cstdint>

namespace tabrino {

// What the system says about the user at one moment.
struct PresenceReading {
    std::uint32_t now = 0;        // the tick now
    std::uint32_t lastInput = 0;  // the tick of the last keyboard or mouse input
    bool sessionActive = true;    // not locked, not disconnected
};

class ReminderWait {
public:
    enum class Step { kKeep, kStopChime, kClose };

    // displayMs <= 0: never goes by itself (and the chime runs on).
    // activeAtStart: whether the session was active as it appeared.
    ReminderWait(int displayMs, std::uint32_t shownAt, bool activeAtStart = true);

    // Called on every tick of the pop-up's clock.
    Step Poll(const PresenceReading& at);

    // Takes in a reading for Seen alone, without moving the display time on
    // (Poll does both).
    void Notice(const PresenceReading& at);
    // Whether the user has been at the machine since the reminder appeared:
    // input after it appeared, with the session active, or the session
    // unlocked since.
    bool Seen() const { return seen_; }
    bool Waiting() const { return phase_ == Phase::kWaiting; }

private:
    enum class Phase { kFirst, kWaiting, kAgain, kDone };

    int displayMs_;
    std::uint32_t shownAt_;
    std::uint32_t since_;  // start of the display time running now
    Phase phase_ = Phase::kFirst;
    bool seen_ = false;
    // The session as last read, and how often it has come back (unlocked,
    // reconnected) since the reminder appeared.
    bool lastActive_;
    int returns_ = 0;
    int returnsWhenWaiting_ = 0;
};

}  // namespace tabrino
