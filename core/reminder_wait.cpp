/*
 * Decides, poll by poll, when a shown reminder falls quiet and when it closes. Input seen during
 * the first display period lets it close when that period ends. Without any, it stops chiming and
 * waits for somebody to return, then stays one more full period.
 */
#include "reminder_wait.h"

namespace tabrino {
namespace {

// Whether tick a comes after tick b, across a wrap of the counter.
bool After(std::uint32_t a, std::uint32_t b) {
    // Right only while the two ticks lie less than 2^31 apart.
    return static_cast<std::int32_t>(a - b) > 0;
}

bool Elapsed(std::uint32_t now, std::uint32_t since, int ms) {
    // Unsigned subtraction survives a wrap: since 0xFFFFFFFB and now 5 give 10.
    return static_cast<std::int64_t>(static_cast<std::uint32_t>(now - since)) >= ms;
}

}  // namespace

ReminderWait::ReminderWait(int displayMs, std::uint32_t shownAt)
    : displayMs_(displayMs), shownAt_(shownAt), since_(shownAt) {}

void ReminderWait::Notice(const PresenceReading& at) {
    if (at.sessionActive && After(at.lastInput, shownAt_)) seen_ = true;
}

ReminderWait::Step ReminderWait::Poll(const PresenceReading& at) {
    Notice(at);
    if (displayMs_ <= 0 || phase_ == Phase::kDone) return Step::kKeep;
    if (phase_ != Phase::kWaiting) wasActive_ = at.sessionActive;
    switch (phase_) {
    case Phase::kFirst:
        if (!Elapsed(at.now, since_, displayMs_)) return Step::kKeep;
        if (seen_) {
            phase_ = Phase::kDone;
            return Step::kClose;
        }
        // Nobody there: it stays, quietly, until somebody is.
        phase_ = Phase::kWaiting;
        since_ = at.now;
        return Step::kStopChime;
    case Phase::kWaiting: {
        // Input, or a session unlocked: somebody is back.
        const bool back = at.sessionActive && (After(at.lastInput, since_) || !wasActive_);
        wasActive_ = at.sessionActive;
        if (back) {
            phase_ = Phase::kAgain;
            since_ = at.now;
        }
        return Step::kKeep;
    }
    case Phase::kAgain:
        if (!Elapsed(at.now, since_, displayMs_)) return Step::kKeep;
        phase_ = Phase::kDone;
        return Step::kClose;
    default:
        return Step::kKeep;
    }
}

}  // namespace tabrino
