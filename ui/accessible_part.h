// What a screen reader is told of a window this program draws itself (the
// pop-up's close button, its link, its texts): the system's own object for
// the window (name, place, state, parent), with the role the window plays and,
// for one that acts, what it does when the reader presses it.
#pragma once

#include <windows.h>

#include <oleacc.h>

namespace tabrino {

struct AccessiblePart {
    long role;  // ROLE_SYSTEM_PUSHBUTTON, ROLE_SYSTEM_LINK, ...; 0: the system's
    // The default action's words ("按下"), or null for a window that does
    // not act. A reader's press sends the window BM_CLICK.
    const char* action;
    // The name read (GBK, kept by the caller for the window's life), or
    // null for the system's.
    const char* name = nullptr;
};

// The answer to WM_GETOBJECT(wp, lp) for hwnd as part; 0 for any object but
// the window's client (or when the system cannot make one): the window
// procedure then passes the message on.
LRESULT AnswerAccessibleObject(HWND hwnd, WPARAM wp, LPARAM lp, const AccessiblePart& part);

// The same for a window procedure: that answer, else the default one.
inline LRESULT AccessibleObjectOrDefault(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp,
                                         const AccessiblePart& part) {
    const LRESULT object = AnswerAccessibleObject(hwnd, wp, lp, part);
    return object != 0 ? object : DefWindowProcW(hwnd, msg, wp, lp);
}

// A standard control read by name (a caption kept for the control's life)
// instead of what the system finds for it: a date picker, a drop-down list
// or a hotkey box takes its own text, or none, for its name, not the caption
// before it. Everything else about it is the system's.
void NameForReaders(HWND control, const char* name);

}  // namespace tabrino
