// Whether the user is at the machine, as a window can tell: the last
// keyboard or mouse input, and whether its session is locked or
// disconnected (told to the window by the session notifications).
#pragma once

#include <windows.h>

#include "reminder_wait.h"

namespace tabrino {

// Whether the session is unlocked (its input desktop can be switched to).
bool SessionUnlockedNow();

class SessionPresence {
public:
    // Asks for the session notifications on hwnd; Forget before it goes.
    void Watch(HWND hwnd);
    void Forget();
    // A message of the watched window; true when it was a session change.
    bool OnMessage(UINT msg, WPARAM wp);
    PresenceReading Read() const;

private:
    HWND hwnd_ = nullptr;
    bool active_ = true;
};

}  // namespace tabrino
