#include "session_presence.h"

#include <wtsapi32.h>

namespace tabrino {

// Whether the session is unlocked now. While it is locked the input
// desktop is the sign-in screen's, which a program of the session cannot
// open for switching.
bool SessionUnlockedNow() {
    const HDESK input = OpenInputDesktop(0, FALSE, DESKTOP_SWITCHDESKTOP);
    if (input == nullptr) return false;
    CloseDesktop(input);
    return true;
}

void SessionPresence::Watch(HWND hwnd) {
    hwnd_ = hwnd;
    // Changes are told from now on; what it is now must be asked.
    active_ = SessionUnlockedNow();
    // Should the notifications be refused, the session counts as active
    // throughout. (wtsapi32 loads here, at the first wait, not at the start.)
    WTSRegisterSessionNotification(hwnd, NOTIFY_FOR_THIS_SESSION);
}

void SessionPresence::Forget() {
    if (hwnd_ != nullptr) WTSUnRegisterSessionNotification(hwnd_);
    hwnd_ = nullptr;
}

bool SessionPresence::OnMessage(UINT msg, WPARAM wp) {
    if (msg != WM_WTSSESSION_CHANGE) return false;
    switch (wp) {
    case WTS_SESSION_LOCK:
    case WTS_CONSOLE_DISCONNECT:
    case WTS_REMOTE_DISCONNECT:
        active_ = false;
        break;
    case WTS_SESSION_UNLOCK:
    case WTS_CONSOLE_CONNECT:
    case WTS_REMOTE_CONNECT:
        active_ = true;
        break;
    default:
        break;
    }
    return true;
}

PresenceReading SessionPresence::Read() const {
    PresenceReading r;
    r.now = GetTickCount();
    LASTINPUTINFO input = {sizeof input, 0};
    // Without an answer the input counts as now: a reminder never waits for
    // a user the system cannot tell about.
    r.lastInput = GetLastInputInfo(&input) ? input.dwTime : r.now;
    r.sessionActive = active_;
    return r;
}

}  // namespace tabrino
