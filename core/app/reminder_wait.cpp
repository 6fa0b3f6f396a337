#include "reminder_wait.h"

namespace tabrino {
namespace {

// Whether tick a comes after tick b, across a wrap of the counter.
bool After(std::uint32_t a, std::uint32_t b) {
    return static_cast<std::int32_t>(a - b) > 0;
}

bool Elapsed(std::uint32_t now, std::uint32_t since, int ms) {
    return static_cast<std::int64_t>(static_cast<std::uint32_t>(now - since)) >= ms;
}

}  // namespace

ReminderWait::ReminderWait(int displayMs, std::uint32_t shownAt, bool activeAtStart)
    : displayMs_(displayMs), shownAt_(shownAt), since_(shownAt), lastActive_(activeAtStart) {}

void ReminderWait::Notice(const PresenceReading& at) {
    // An unlock counts as much as a touch: a face or a fingerprint signs
    // in without either.
    if (at.sessionActive && !lastActive_) ++returns_;
    lastActive_ = at.sessionActive;
    if (at.sessionActive && (After(at.lastInput, shownAt_) || returns_ > 0)) seen_ = true;
}

ReminderWait::Step ReminderWait::Poll(const PresenceReading& at) {
    Notice(at);
    if (displayMs_ <= 0 || phase_ == Phase::kDone) return Step::kKeep;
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
        returnsWhenWaiting_ = returns_;
        return Step::kStopChime;
    case Phase::kWaiting: {
        // Input, or a session unlocked: somebody is back, and has seen it.
        const bool back =
            at.sessionActive && (After(at.lastInput, since_) || returns_ != returnsWhenWaiting_);
        if (back) {
            seen_ = true;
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
